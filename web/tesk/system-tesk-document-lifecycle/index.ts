// The document lifecycle plug-in: wires the lifecycle to the page's services, flushes the
// autosave whenever the page is hidden and before the desktop shell closes its window, and provides TESK_DOCUMENT_LIFECYCLE@1. Initializing
// (the start-up recovery) is the start-up action's call.
import { appSettings } from '../app-storage/api.ts';
import { preferredMeasurementUnit } from '../chart-model/api.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { TESK_CHART_EDITOR } from '../store-chart-state/api.ts';
import { LAYOUT_STORE } from '../store-layout-manager/api.ts';
import { TESK_PATTERN_LIBRARY } from '../store-pattern-library/api.ts';
import { TESK_SIM_STATE } from '../store-tesk-sim/api.ts';
import { TESK_USER_PREFS } from '../store-user-prefs/api.ts';
import { SYSTEM_CONFIG } from '../system-config/api.ts';
import { SYSTEM_COORDINATOR } from '../system-coordinator/api.ts';
import { EVENTS } from '../system-events/api.ts';
import { HISTORY_SERVICE } from '../system-history/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { LOCAL_DB_SERVICE } from '../system-local-db/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { SERIALIZATION_MANAGER } from '../system-serialization/api.ts';
import { DOCUMENT_REPLACED, TESK_DOCUMENT_LIFECYCLE } from './api.ts';
import { DocumentLifecycle } from './document-lifecycle.ts';
import { onHostClose } from './host-close.ts';
import { documentSnapshotEntry } from './snapshot-entry.ts';

export default class DocumentLifecyclePlugin implements Plugin {
  private lifecycle: DocumentLifecycle | null = null;
  private logger: PluginLogger | null = null;
  private readonly onVisibility = () => {
    if (document.visibilityState === 'hidden') void this.lifecycle?.pageHidden();
  };
  private stopHostClose: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    const i18n = registry.consume(I18N);
    const events = registry.consume(EVENTS);
    const lifecycle = new DocumentLifecycle({
      coordinator: registry.consume(SYSTEM_COORDINATOR),
      logger,
      chart: registry.consume(TESK_CHART_EDITOR),
      history: registry.consume(HISTORY_SERVICE),
      serialization: registry.consume(SERIALIZATION_MANAGER),
      config: registry.consume(SYSTEM_CONFIG),
      sim: registry.consume(TESK_SIM_STATE),
      layout: registry.consume(LAYOUT_STORE),
      localDb: registry.consume(LOCAL_DB_SERVICE),
      prefs: registry.consume(TESK_USER_PREFS),
      patterns: registry.consume(TESK_PATTERN_LIBRARY),
      resetView: () => events.publish(DOCUMENT_REPLACED, undefined),
      measurementUnit: () => preferredMeasurementUnit(i18n.getLocale(), appSettings(), (m) => logger.warn(m)),
      legacyStorage: localStorage,
      timers: {
        setTimeout: (callback, ms) => setTimeout(callback, ms),
        clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
      },
      snapshotEntry: documentSnapshotEntry,
    });
    this.lifecycle = lifecycle;
    document.addEventListener('visibilitychange', this.onVisibility);
    this.stopHostClose = onHostClose(window, () => lifecycle.pageHidden());
    registry.provide(TESK_DOCUMENT_LIFECYCLE, () => lifecycle);
    logger.log('activated');
  }

  deactivate(): void {
    document.removeEventListener('visibilitychange', this.onVisibility);
    this.stopHostClose?.();
    this.stopHostClose = null;
    this.lifecycle?.dispose();
    this.lifecycle = null;
    this.context.registry.unprovide(TESK_DOCUMENT_LIFECYCLE);
    this.logger?.log('deactivated');
  }
}
