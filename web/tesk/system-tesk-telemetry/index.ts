// The chart's telemetry plug-in: a source, the chart context, the session start and page
// errors, all kept in the telemetry queue. A transmission (and with it the research snapshot
// of the chart) is configured only when the page names an absolute web-service address;
// without one nothing is sent.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { pageData } from '../native-shell/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import { EVENTS } from '../system-events/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { SYSTEM_PLATFORM_PROFILE } from '../system-platform-profile/api.ts';
import { TELEMETRY, type TelemetrySource } from '../system-telemetry/api.ts';
import { DESIGN_COMMIT } from './api.ts';
import { ResearchSnapshots, platformOf, telemetryEndpoint, teskContext } from './research.ts';

export default class TeskTelemetryPlugin implements Plugin {
  private source: TelemetrySource | null = null;
  private cleanup: Array<() => void> = [];

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    const telemetry = registry.consume(TELEMETRY);
    const chart = registry.consume(TESK_CHART_READER);
    const i18n = registry.consume(I18N);
    const profile = registry.consume(SYSTEM_PLATFORM_PROFILE);
    const source = telemetry.registerSource({
      pluginName: manifest.name,
      version: manifest.version,
      metadata: {
        description: 'Morvale Tesk interaction telemetry for behavior replay and usage analytics',
        category: 'system',
        priority: 'high',
      },
    });
    this.source = source;
    const platform = platformOf(pageData()?.mobileTarget);
    telemetry.registerContextProvider('teskContext', () =>
      teskContext(chart, i18n.getLocale(), platform, profile.getProfile().deviceClass),
    );
    logger.log('activated (source registered, safe context providers attached)');
    source.track('system.session.start', { version: manifest.version, platform: navigator.userAgent || 'unknown' });

    const endpoint = telemetryEndpoint(pageData()?.apiBaseUrl);
    if (endpoint !== null) {
      const research = new ResearchSnapshots(
        chart,
        (type, data) => source.track(type, data),
        (m) => logger.warn(m),
      );
      this.cleanup.push(registry.consume(EVENTS).subscribe(DESIGN_COMMIT, () => research.take()));
      telemetry.configure({ transmission: { enabled: true, appId: 'tesk', endpoint, useBeaconOnUnload: true } });
    }
    const onError = (event: ErrorEvent) =>
      source.trackError(event.error ?? new Error(event.message), {
        source: manifest.name,
        lineno: event.lineno,
        colno: event.colno,
      });
    const onRejection = (event: PromiseRejectionEvent) =>
      source.trackError(event.reason instanceof Error ? event.reason : new Error(String(event.reason)), {
        source: manifest.name,
      });
    addEventListener('error', onError);
    addEventListener('unhandledrejection', onRejection);
    this.cleanup.push(() => removeEventListener('error', onError));
    this.cleanup.push(() => removeEventListener('unhandledrejection', onRejection));
  }

  deactivate(): void {
    for (const stop of this.cleanup.splice(0)) stop();
    if (this.source) this.context.registry.tryConsume(TELEMETRY)?.unregisterSource(this.source.sourceId);
    this.source = null;
  }
}
