// Provides UI_REGISTRY@1 and takes the manifests' overlays. Pane styles come from the theme
// engine when the page has one; a change of them restyles the mounted pane wrappers.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { EVENTS } from '../system-events/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { THEME_ENGINE, declarationsText } from '../theme-engine/api.ts';
import { UI_REGISTRY } from './api.ts';
import { overlaysPoint } from './overlays-point.ts';
import { UiRegistryImpl } from './ui-registry.ts';

export default class SystemUiRegistryPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private cleanups: Array<() => void> = [];

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    const ui = new UiRegistryImpl({
      events: registry.consume(EVENTS),
      warn: (message) => logger.warn(message),
      paneStyles: (tag) => declarationsText(registry.tryConsume(THEME_ENGINE)?.getPaneStylesForComponent(tag)),
    });
    registry.provide(UI_REGISTRY, () => ui);
    this.cleanups.push(registry.registerContributionPoint(overlaysPoint(ui)));
    const theme = registry.tryConsume(THEME_ENGINE);
    if (theme) this.cleanups.push(theme.onPaneStyleChange(() => ui.applyPaneStyles()));
    logger.log('activated');
  }

  deactivate(): void {
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    this.context.registry.unprovide(UI_REGISTRY);
    this.logger?.log('deactivated');
  }
}
