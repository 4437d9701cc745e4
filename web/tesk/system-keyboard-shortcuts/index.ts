// Provides KEYBOARD_SHORTCUTS@1 (created on first use): bindings follow the shortcut catalog and
// every input:key:down is matched against them.
import { SHORTCUTS_CATALOG } from '../kernel/catalogs.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { EVENTS } from '../system-events/api.ts';
import { INPUT_KEY_DOWN } from '../system-input-manager/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { KEYBOARD_SHORTCUTS } from './api.ts';
import { ShortcutService } from './shortcut-service.ts';

export default class SystemKeyboardShortcutsPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private cleanups: Array<() => void> = [];

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    registry.provide(KEYBOARD_SHORTCUTS, () => {
      const commands = registry.consume(SYSTEM_COMMANDS);
      const catalog = registry.consume(SHORTCUTS_CATALOG);
      const service = new ShortcutService({
        isMac: navigator.platform.includes('Mac'),
        isEnabled: (id) => commands.getState(id).isEnabled,
        execute: (id) => commands.executeCommand(id),
        log: (message) => logger.log(message),
        warn: (message) => logger.warn(message),
        error: (message, error) => logger.error(message, error),
        document,
      });
      service.load(catalog.list());
      this.cleanups.push(
        catalog.subscribe(() => service.load(catalog.list())),
        registry.consume(EVENTS).subscribe(INPUT_KEY_DOWN, (payload) => service.handleKeyDown(payload)),
      );
      return service;
    });
    logger.log('activated');
  }

  deactivate(): void {
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    this.context.registry.unprovide(KEYBOARD_SHORTCUTS);
    this.logger?.log('deactivated');
  }
}
