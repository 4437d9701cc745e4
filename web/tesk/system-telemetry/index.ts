// The telemetry plug-in: provides TELEMETRY@1 over the page's clocks, settings and network.
// No transmission is configured here; see transmission.ts for why nothing is sent in this build.
import { appSettings } from '../app-storage/api.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { Severity, TELEMETRY } from './api.ts';
import { telemetryFlag } from './enabled-flag.ts';
import {
  DEFAULT_TELEMETRY_CONFIG,
  TELEMETRY_SOURCE,
  TelemetryServiceImpl,
  type TelemetryEnvironment,
} from './telemetry-service.ts';

function pageEnvironment(): TelemetryEnvironment {
  return {
    wallNow: () => Date.now(),
    pageNow: () => performance.now(),
    random: () => Math.random(),
    settings: appSettings(),
    timers: {
      setTimeout: (callback, ms) => setTimeout(callback, ms),
      clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    },
    online: () => navigator.onLine,
    referrer: () => document.referrer,
    fetch: (url, init) => fetch(url, init),
    sendBeacon: (url, body) => navigator.sendBeacon(url, body),
    onUnload: (listener) => {
      addEventListener('beforeunload', listener);
      addEventListener('pagehide', listener);
    },
  };
}

export default class SystemTelemetryPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private service: TelemetryServiceImpl | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    logger.log('Activating telemetry system...');
    const env = pageEnvironment();
    const flag = telemetryFlag((key) => env.settings.get(key));
    const service = new TelemetryServiceImpl(env, logger, {
      ...DEFAULT_TELEMETRY_CONFIG,
      enabled: flag?.enabled ?? true,
    });
    if (flag) {
      logger.log(`Telemetry ${flag.enabled ? 'enabled' : 'disabled'} via settings flag ${flag.key}=${flag.enabled}`);
    } else {
      logger.log('Telemetry auto-enabled (no disable flag found in any known key)');
    }
    this.service = service;
    registry.provide(TELEMETRY, () => service);
    service.track({
      type: 'system.telemetry.activated',
      severity: Severity.INFO,
      source: TELEMETRY_SOURCE,
      data: { version: '1.0.0', config: service.getConfig() },
    });
    service.recordInitialContext();
    logger.log('Telemetry system activated');
  }

  async deactivate(): Promise<void> {
    this.logger?.log('Deactivating telemetry system...');
    await this.service?.shutdown();
    this.service = null;
    this.context.registry.unprovide(TELEMETRY);
    this.logger?.log('Telemetry system deactivated');
  }
}
