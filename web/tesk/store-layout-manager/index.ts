// Provides LAYOUT_STORE@1 and registers it as the document's layout section. The new-session
// seeding and the auto-clamp wait for barriers that are reached only after every plug-in is
// active, so activation starts them and returns without waiting.
import { LAYOUT_DEFAULTS_CATALOG } from '../kernel/catalogs.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_CONFIG } from '../system-config/api.ts';
import { SYSTEM_COORDINATOR } from '../system-coordinator/api.ts';
import { EVENTS } from '../system-events/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { SERIALIZATION_MANAGER } from '../system-serialization/api.ts';
import { VIEWPORT_DIMS_STATE } from '../system-tesk-infrastructure/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { LAYOUT_STORE } from './api.ts';
import { LayoutStoreImpl } from './layout-store.ts';

export default class StoreLayoutManagerPlugin implements Plugin {
  private store: LayoutStoreImpl | null = null;
  private logger: PluginLogger | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    const config = registry.consume(SYSTEM_CONFIG);
    const store = new LayoutStoreImpl({
      ui: registry.consume(UI_REGISTRY),
      events: registry.consume(EVENTS),
      defaults: registry.consume(LAYOUT_DEFAULTS_CATALOG),
      uiLayout: () => config.getState().uiLayout,
      i18n: registry.consume(I18N),
      viewportDims: registry.consume(VIEWPORT_DIMS_STATE),
      viewportElementTag: registry.getConfig().viewportElementTag,
      nextFrame: (callback) => requestAnimationFrame(() => callback()),
      logger,
    });
    this.store = store;
    registry.provide(LAYOUT_STORE, () => store);
    registry.consume(SERIALIZATION_MANAGER).registerSerializablePlugin(store);
    const coordinator = registry.consume(SYSTEM_COORDINATOR);
    void store
      .seedDefaultsForNewSession(coordinator)
      .catch((error: unknown) => logger.error('new-session layout failed', error));
    store.startAutoClamp(coordinator);
    logger.log('activated');
  }

  deactivate(): void {
    this.context.registry.unprovide(LAYOUT_STORE);
    this.store?.dispose();
    this.store = null;
    this.logger?.log('deactivated');
  }
}
