// The view commands plug-in: registers the tesk.view.* commands.
import { appSettings } from '../app-storage/api.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { storeSymbolStyle } from '../stitch-symbols/api.ts';
import { TESK_USER_PREFS } from '../store-user-prefs/api.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { dispatchWindowEvent } from '../system-events/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { THEME_ENGINE } from '../theme-engine/api.ts';
import { viewCommandDefs } from './view-commands.ts';

export default class ActionTeskViewPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private unregister: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    const commands = registry.consume(SYSTEM_COMMANDS);
    const theme = registry.consume(THEME_ENGINE);
    const settings = appSettings();
    this.unregister = commands.registerCommandDefs(
      viewCommandDefs({
        settings,
        dispatch: (event, payload) => dispatchWindowEvent(window, event, payload),
        prefs: registry.consume(TESK_USER_PREFS),
        setThemeMode: (mode) => theme.setMode(mode),
        storeSymbolStyle: (style) => storeSymbolStyle(style, settings, window),
        ping: () => commands.ping(),
      }),
    );
    this.logger.log('activated');
  }

  deactivate(): void {
    this.unregister?.();
    this.unregister = null;
    this.logger?.log('deactivated');
  }
}
