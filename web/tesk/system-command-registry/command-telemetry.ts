// The telemetry reports of command runs. Successful runs of a "coalesce" command gather into
// one pending record (one report per undo chain, with its input count) that ends when the
// chain does.
import { Severity, type TelemetryService } from '../system-telemetry/api.ts';
import type { CoalesceOutcome } from './api.ts';

export const REGISTRY_SOURCE = Object.freeze({ plugin: '@pv/system-command-registry', version: '1.0.0' });

interface CoalesceRecord {
  id: string;
  key: string;
  firstTs: number;
  lastTs: number;
  inputCount: number;
  durationMs: number;
  payload: unknown;
}

export const roundMs = (ms: number) => Math.round(ms * 100) / 100;

export class CommandTelemetry {
  private pending: CoalesceRecord | null = null;

  constructor(
    private readonly telemetry: () => TelemetryService | null,
    private readonly now: () => number,
  ) {}

  report(type: string, severity: Severity, id: string, data: Record<string, unknown>): void {
    const telemetry = this.telemetry();
    if (!telemetry?.isEnabled()) return;
    telemetry.track({
      type,
      severity,
      source: REGISTRY_SOURCE,
      data,
      app: id.startsWith('tesk.') ? 'tesk' : undefined,
    });
  }

  execute(
    id: string,
    durationMs: number,
    status: 'success' | 'error',
    result?: unknown,
    extra: Record<string, unknown> = {},
  ): void {
    const data: Record<string, unknown> = { id, durationMs: roundMs(durationMs), status };
    if (status === 'success') data.result = result;
    this.report('command.execute', Severity.DEBUG, id, { ...data, ...extra });
  }

  coalesced(id: string, key: string, outcome: CoalesceOutcome, durationMs: number, payload: unknown): void {
    if (outcome === 'skipped') return;
    const pending = this.pending;
    if (pending && (pending.id !== id || pending.key !== key || outcome !== 'merged')) this.endCoalesce();
    const now = this.now();
    if (outcome === 'merged' && this.pending) {
      this.pending.inputCount++;
      this.pending.lastTs = now;
      this.pending.durationMs = durationMs;
      this.pending.payload = payload;
      return;
    }
    this.pending = { id, key, firstTs: now, lastTs: now, inputCount: 1, durationMs, payload };
  }

  // Ends the pending record, or only the one of that command and key when given.
  endCoalesce(match?: { id: string; key: string }): void {
    const record = this.pending;
    if (!record || (match && (record.id !== match.id || record.key !== match.key))) return;
    this.pending = null;
    this.execute(record.id, record.durationMs, 'success', record.payload, {
      coalesce: { inputCount: record.inputCount, chainDurationMs: roundMs(record.lastTs - record.firstTs) },
    });
  }
}
