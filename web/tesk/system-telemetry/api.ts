// TELEMETRY@1: every plug-in reports through a source registered here. Events are stamped
// (client, session, sequence), batched in memory and sent only when a transmission to an
// absolute web-service address is configured; this build configures none, so nothing leaves
// the page.
import { serviceToken } from '../kernel/service-token.ts';

export const Severity = Object.freeze({ DEBUG: 0, INFO: 1, WARNING: 2, ERROR: 3, CRITICAL: 4 } as const);
export type Severity = (typeof Severity)[keyof typeof Severity];

export interface TelemetrySourceRef {
  plugin: string;
  version: string;
}

export interface TelemetryEvent {
  id: string;
  clientId: string;
  timestamp: number;
  wallTime: number;
  sessionId: string;
  sequenceNumber: number;
  source: TelemetrySourceRef;
  type: string;
  severity: Severity;
  data: unknown;
  app?: string;
}

export interface TrackRequest {
  type: string;
  severity?: Severity;
  source?: TelemetrySourceRef;
  data?: unknown;
  app?: string;
}

export interface TelemetryTransmission {
  enabled: boolean;
  appId: string;
  endpoint: string;
  useBeaconOnUnload: boolean;
}

export interface TelemetryConfig {
  enabled: boolean;
  batchSize: number;
  flushInterval: number;
  maxQueueSize: number;
  maxStorageSize: number;
  samplingRate: number;
  features: { autoTrackErrors: boolean; autoTrackInteractions: boolean; autoTrackPointerEvents: boolean };
  privacy: { anonymizeUser: boolean; excludeCanvasContent: boolean; excludePersonalData: boolean };
  transmission?: TelemetryTransmission;
}

export interface SourceRegistration {
  pluginName: string;
  version: string;
  metadata?: { description?: string; category?: string; priority?: string };
}

export interface TelemetrySource {
  readonly sourceId: string;
  track(type: string, data?: unknown): void;
  trackError(error: unknown, context?: Record<string, unknown>): void;
  isEnabled(): boolean;
}

export interface TelemetryService {
  registerSource(registration: SourceRegistration): TelemetrySource;
  unregisterSource(sourceId: string): void;
  track(request: TrackRequest): void;
  trackError(error: unknown, context?: Record<string, unknown>): void;
  isEnabled(): boolean;
  configure(partial: Partial<TelemetryConfig>): void;
  registerContextProvider(key: string, getter: () => unknown): void;
}

export const TELEMETRY = serviceToken<TelemetryService>('TELEMETRY@1');

// The path batches would be posted to under the web service's origin.
export const TELEMETRY_BATCH_PATH = '/api/telemetry/batch';
