// The start-up action: on activation it starts the start-up sequence without waiting for it
// (no activation may wait on the coordinator's start-up work), so the kernel carries on while
// the last session is recovered.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { pageData } from '../native-shell/api.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { SYSTEM_CONFIG } from '../system-config/api.ts';
import { Barrier, SYSTEM_COORDINATOR } from '../system-coordinator/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { LOCAL_DB_SERVICE } from '../system-local-db/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { TELEMETRY, type TelemetrySource } from '../system-telemetry/api.ts';
import { TESK_DOCUMENT_LIFECYCLE } from '../system-tesk-document-lifecycle/api.ts';
import { watchAutosave } from './autosave-watch.ts';
import { loadGalleryChart, webServiceOrigin } from './gallery-load.ts';
import { runStartup } from './startup.ts';

export default class StartupActionPlugin implements Plugin {
  private active = false;
  private logger: PluginLogger | null = null;
  private source: TelemetrySource | null = null;
  private stopWatch: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    const i18n = registry.consume(I18N);
    const telemetry = registry.consume(TELEMETRY);
    const coordinator = registry.consume(SYSTEM_COORDINATOR);
    const lifecycle = registry.consume(TESK_DOCUMENT_LIFECYCLE);
    const notifications = registry.consume(SERVICE_NOTIFICATIONS);
    const localDb = registry.consume(LOCAL_DB_SERVICE);
    const t = (key: string) => i18n.t(key);
    const source = telemetry.registerSource({
      pluginName: manifest.name,
      version: manifest.version,
      metadata: {
        description: 'Tesk startup recovery and gallery-load failures',
        category: 'action',
        priority: 'high',
      },
    });
    this.source = source;
    this.active = true;
    const report = (error: unknown, context: Record<string, unknown>) => source.trackError(error, context);
    void runStartup({
      initialize: () => lifecycle.initialize(),
      logger,
      t,
      notifyError: (message) => notifications.error(message, { duration: 0 }),
      report,
      isActive: () => this.active,
      startWatch: () => {
        this.stopWatch = watchAutosave({
          app: 'tesk',
          lifecycle,
          localDb,
          notify: notifications,
          t,
          track: (type, data) => source.track(type, data),
          trackError: report,
        });
      },
      galleryId: registry.consume(SYSTEM_CONFIG).getState().galleryShortId,
      loadGallery: (id) =>
        loadGalleryChart(id, {
          origin: webServiceOrigin(pageData()?.apiBaseUrl),
          fetch: (url) => fetch(url),
          openFile: (file) => lifecycle.openFile(file),
          notify: notifications,
          t,
          logger,
          report,
          clearGalleryParameter: () => {
            const address = new URL(location.href);
            address.searchParams.delete('gallery');
            history.replaceState(history.state, '', address);
          },
        }),
      reachInteractive: () => coordinator.reachBarrier(Barrier.APP_INTERACTIVE),
    });
    logger.log('activated');
  }

  deactivate(): void {
    this.active = false;
    this.stopWatch?.();
    this.stopWatch = null;
    if (this.source) this.context.registry.tryConsume(TELEMETRY)?.unregisterSource(this.source.sourceId);
    this.source = null;
    this.logger?.log('deactivated');
  }
}
