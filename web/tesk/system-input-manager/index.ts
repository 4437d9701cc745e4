// Provides INPUT_MANAGER@1; its window listeners are attached as soon as the plug-in activates.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { EVENTS } from '../system-events/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { ACTIVE_TOOL_STATE } from '../system-tesk-infrastructure/api.ts';
import { INPUT_MANAGER } from './api.ts';
import { InputManagerImpl } from './input-manager.ts';

export default class SystemInputManagerPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private manager: InputManagerImpl | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    const manager = new InputManagerImpl(window, registry.consume(EVENTS), registry.consume(ACTIVE_TOOL_STATE));
    this.manager = manager;
    registry.provide(INPUT_MANAGER, () => manager);
    this.logger.log('activated');
  }

  deactivate(): void {
    this.manager?.destroy();
    this.manager = null;
    this.context.registry.unprovide(INPUT_MANAGER);
    this.logger?.log('deactivated');
  }
}
