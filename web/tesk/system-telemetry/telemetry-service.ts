// The telemetry service: sources, event stamping (client id, session, sequence), context
// snapshots and the batcher. Recording never fails its caller. The page's clocks, random
// numbers, settings, network and timers are passed in so tests can fake them.
import {
  Severity,
  type SourceRegistration,
  type TelemetryConfig,
  type TelemetryEvent,
  type TelemetryService,
  type TelemetrySource,
  type TrackRequest,
} from './api.ts';
import { TelemetryBatcher, type BatcherTimers } from './batcher.ts';
import { batchBody, groupAddress, groupByApp, usableTransmission } from './transmission.ts';

export const CLIENT_ID_SETTING = 'morvale.telemetry.clientId';
export const SESSION_IDLE_MS = 1_800_000;
export const TELEMETRY_SOURCE = Object.freeze({ plugin: '@pv/system-telemetry', version: '1.0.0' });

export const DEFAULT_TELEMETRY_CONFIG: TelemetryConfig = Object.freeze({
  enabled: true,
  batchSize: 100,
  flushInterval: 5000,
  maxQueueSize: 1000,
  maxStorageSize: 52_428_800,
  samplingRate: 1,
  features: { autoTrackErrors: true, autoTrackInteractions: true, autoTrackPointerEvents: false },
  privacy: { anonymizeUser: false, excludeCanvasContent: false, excludePersonalData: false },
});

export interface TelemetryLog {
  debug(message: string): void;
  log(message: string): void;
  warn(message: string, ...params: unknown[]): void;
  error(message: string, error?: unknown): void;
}

export interface TelemetryEnvironment {
  wallNow(): number;
  pageNow(): number;
  random(): number;
  settings: { get(key: string): string | null; set(key: string, value: string): void };
  timers: BatcherTimers;
  online(): boolean;
  referrer(): string;
  fetch(url: string, init: RequestInit): Promise<Response>;
  sendBeacon(url: string, body: Blob): boolean;
  // Attaches the unload sender to the page's beforeunload and pagehide.
  onUnload(listener: () => void): void;
}

const randomBase36 = (random: () => number, length: number) =>
  random()
    .toString(36)
    .slice(2, 2 + length);

export class TelemetryServiceImpl implements TelemetryService {
  private config: TelemetryConfig;
  private stopped = false;
  private readonly batcher: TelemetryBatcher;
  private readonly providers = new Map<string, () => unknown>();
  private readonly sources = new Set<string>();
  private lastContext: string | null = null;
  private clientId: string | null = null;
  private sessionId = '';
  private sequence = 0;
  private lastEventAt: number | null = null;
  private unloadAttached = false;

  constructor(
    private readonly env: TelemetryEnvironment,
    private readonly log: TelemetryLog,
    config: TelemetryConfig = DEFAULT_TELEMETRY_CONFIG,
  ) {
    this.config = structuredClone(config);
    this.batcher = new TelemetryBatcher(this.batcherOptions(), (batch) => this.transmit(batch), env.timers, log);
  }

  getConfig(): TelemetryConfig {
    return this.config;
  }

  get queued(): readonly TelemetryEvent[] {
    return this.batcher.queued;
  }

  isEnabled(): boolean {
    return this.config.enabled && !this.stopped;
  }

  configure(partial: Partial<TelemetryConfig>): void {
    this.config = { ...this.config, ...partial };
    this.batcher.reconfigure(this.batcherOptions());
    const transmission = usableTransmission(this.config.transmission);
    if (this.config.transmission?.enabled && !transmission) {
      this.log.warn('Telemetry transmission unavailable: no web service address is configured');
    }
    if (transmission) this.storeClientId();
    if (transmission?.useBeaconOnUnload && !this.unloadAttached) {
      this.unloadAttached = true;
      this.env.onUnload(() => this.sendByBeacon());
    }
    this.log.log('Telemetry configuration updated');
  }

  registerSource(registration: SourceRegistration): TelemetrySource {
    const { pluginName, version } = registration;
    const sourceId = `${pluginName}@${version}`;
    this.sources.add(sourceId);
    this.log.log(`Registered telemetry source: ${sourceId}`);
    const source = { plugin: pluginName, version };
    return {
      sourceId,
      track: (type, data) => this.track({ type: `${pluginName}.${type}`, source, severity: Severity.INFO, data }),
      trackError: (error, context) => this.trackError(error, { ...context, source: pluginName }),
      isEnabled: () => this.isEnabled(),
    };
  }

  unregisterSource(sourceId: string): void {
    this.sources.delete(sourceId);
    this.log.log(`Unregistered telemetry source: ${sourceId}`);
  }

  registerContextProvider(key: string, getter: () => unknown): void {
    this.providers.set(key, getter);
  }

  track(request: TrackRequest): void {
    try {
      if (!this.isEnabled() || this.env.random() >= this.config.samplingRate) return;
      const context = this.collectContext();
      const text = JSON.stringify(context);
      if (text !== this.lastContext) {
        this.lastContext = text;
        this.record({
          type: 'context.snapshot',
          severity: Severity.DEBUG,
          source: TELEMETRY_SOURCE,
          data: context,
          app: request.app,
        });
      }
      this.record(request);
    } catch (error) {
      this.log.error('Failed to record telemetry event:', error);
    }
  }

  trackError(error: unknown, context: Record<string, unknown> = {}): void {
    const failure = error instanceof Error ? error : new Error(String(error));
    this.track({
      type: 'error',
      severity: Severity.ERROR,
      data: { name: failure.name, message: failure.message, stack: failure.stack, context },
    });
  }

  // Records the first context snapshot at activation, which becomes the one last recorded.
  recordInitialContext(): void {
    if (!this.isEnabled()) return;
    const context = this.collectContext();
    this.lastContext = JSON.stringify(context);
    this.record({ type: 'context.snapshot', severity: Severity.INFO, source: TELEMETRY_SOURCE, data: context });
  }

  async flush(): Promise<void> {
    await this.batcher.flush();
  }

  async shutdown(): Promise<void> {
    await this.batcher.flushAll();
    this.stopped = true;
    this.batcher.stop();
  }

  private batcherOptions() {
    const { batchSize, flushInterval, maxQueueSize } = this.config;
    return { batchSize, flushInterval, maxQueueSize };
  }

  // Every provider's value that is not empty, zero or false; a failing provider is skipped.
  private collectContext(): Record<string, unknown> {
    const context: Record<string, unknown> = {};
    for (const [key, getter] of this.providers) {
      try {
        const value = getter();
        if (value === null || value === undefined || value === false || value === 0 || value === '') continue;
        if (typeof value === 'number' && Number.isNaN(value)) continue;
        context[key] = value;
      } catch (error) {
        this.log.warn(`Failed to collect context from provider ${key}:`, error);
      }
    }
    return context;
  }

  private record(request: TrackRequest): void {
    const wallNow = this.env.wallNow();
    if (this.lastEventAt === null || wallNow - this.lastEventAt > SESSION_IDLE_MS) {
      this.sessionId = `${wallNow.toString(36)}-${randomBase36(this.env.random, 13)}`;
      this.sequence = 0;
    }
    this.lastEventAt = wallNow;
    const sequenceNumber = this.sequence++;
    const event: TelemetryEvent = {
      id: `${wallNow.toString(36)}-${sequenceNumber.toString(36)}-${randomBase36(this.env.random, 7)}`,
      clientId: this.ensureClientId(wallNow),
      timestamp: this.env.pageNow(),
      wallTime: wallNow,
      sessionId: this.sessionId,
      sequenceNumber,
      source: request.source ?? { plugin: 'unknown', version: '0.0.0' },
      type: request.type,
      severity: request.severity ?? Severity.INFO,
      data: request.data,
    };
    if (request.app !== undefined) event.app = request.app;
    this.batcher.add(event);
  }

  // A new client id is kept in the settings only once events can leave the page: an
  // identifier stored for a service that never hears of it would serve nothing.
  private ensureClientId(wallNow: number): string {
    if (this.clientId) return this.clientId;
    this.clientId =
      this.env.settings.get(CLIENT_ID_SETTING) ?? `${wallNow.toString(36)}-${randomBase36(this.env.random, 8)}`;
    if (usableTransmission(this.config.transmission)) this.storeClientId();
    return this.clientId;
  }

  private storeClientId(): void {
    const id = this.clientId ?? this.ensureClientId(this.env.wallNow());
    if (this.env.settings.get(CLIENT_ID_SETTING) !== id) this.env.settings.set(CLIENT_ID_SETTING, id);
  }

  private async transmit(batch: TelemetryEvent[]): Promise<void> {
    this.log.debug(`Stored telemetry batch: ${batch.length} events in memory`);
    const transmission = usableTransmission(this.config.transmission);
    if (!transmission || !this.env.online()) return;
    for (const [app, events] of groupByApp(batch, transmission.appId)) {
      try {
        const response = await this.env.fetch(groupAddress(transmission.endpoint, app), {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: batchBody(events, this.env.referrer()),
          keepalive: true,
          credentials: 'omit',
        });
        if (!response.ok) {
          const detail = await response.text().catch(() => '');
          this.log.warn(`Telemetry batch rejected by server (${response.status})`, detail);
        }
      } catch {
        // Network failures drop the batch.
      }
    }
  }

  private sendByBeacon(): void {
    const transmission = usableTransmission(this.config.transmission);
    if (!transmission) return;
    const groups = groupByApp(this.batcher.queued, transmission.appId);
    let accepted = true;
    for (const [app, events] of groups) {
      const body = new Blob([batchBody(events, this.env.referrer())], { type: 'application/json' });
      accepted = this.env.sendBeacon(groupAddress(transmission.endpoint, app), body) && accepted;
    }
    if (accepted) this.batcher.drain();
  }
}
