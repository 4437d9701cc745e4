// Takes over the page's one theme (the one the start code bootstrapped; never a second):
// registers the platform elements' tables, hooks the override language to the current mode,
// installs the static sheets, and provides THEME_ENGINE@1.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { tolvaThemeOf } from '../../tolva/tokens/index.ts';
import { THEME_ENGINE } from './api.ts';
import { PLATFORM_STYLE_TABLES } from './platform-styles.ts';
import { ThemeEngineService } from './theme-engine.ts';

export default class ThemeEnginePlugin implements Plugin {
  private logger: PluginLogger | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    const theme = tolvaThemeOf(document);
    for (const table of PLATFORM_STYLE_TABLES) theme.registerStructureTokens(table.pluginId, table.styles);
    theme.overrides.setOverrideResolver(theme.resolveInCurrentMode);
    theme.installZIndexSheet();
    theme.installRootTokenSheet();
    let service: ThemeEngineService | null = null;
    registry.provide(THEME_ENGINE, () => (service ??= new ThemeEngineService(theme, (message) => logger.log(message))));
    logger.log('activated');
  }

  deactivate(): void {
    this.context.registry.unprovide(THEME_ENGINE);
    this.logger?.log('deactivated');
  }
}
