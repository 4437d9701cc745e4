// The memory and storage monitors: report ledgers, a pressure level checked on an interval and
// after reports (at most once a second), change logs and events. The browser's memory and
// storage estimates, the clock and the bus are passed in so tests can fake them.
import type { Topic } from '../system-events/api.ts';
import type { EventBus } from '../system-events/api.ts';
import type { PlatformProfile } from '../system-platform-profile/api.ts';
import type { PluginLogger } from '../system-logger/api.ts';
import {
  MEMORY_PRESSURE_CHANGED,
  STORAGE_PRESSURE_CHANGED,
  type MemoryMonitor,
  type MemorySnapshot,
  type PressureChange,
  type PressureLevel,
  type ResourceMonitor,
  type StorageMonitor,
  type StorageSnapshot,
} from './api.ts';
import { formatSize, pressureFor, PRESSURE_RANK, signedSize } from './sizes.ts';
import { SourceLedger } from './source-ledger.ts';

export const REPORT_CHECK_THROTTLE_MS = 1000;
const GIB = 1024 ** 3;

export interface MonitorDeps {
  bus: EventBus;
  logger: Pick<PluginLogger, 'log' | 'warn'>;
  now(): number;
}

interface Kind<Snapshot> {
  name: 'Memory' | 'Storage';
  bulkLogBytes: number;
  changeLogBytes: number;
  changed: Topic<PressureChange<Snapshot>>;
}

abstract class PressureMonitor<Snapshot> implements ResourceMonitor<Snapshot> {
  protected readonly ledger = new SourceLedger();
  protected level: PressureLevel = 'low';
  private readonly listeners = new Set<(level: PressureLevel) => void>();
  private lastThrottledCheck = Number.NEGATIVE_INFINITY;

  constructor(
    protected readonly deps: MonitorDeps,
    private readonly kind: Kind<Snapshot>,
  ) {}

  abstract getSnapshot(): Snapshot;
  // Computes the level now (storage asks the browser first).
  protected abstract measure(): Promise<PressureLevel> | PressureLevel;
  protected abstract risingLines(snapshot: Snapshot): string[];

  reportBulkUpdate(source: string, bytes: number): void {
    const change = this.ledger.bulk(source, bytes);
    if (Math.abs(change) > this.kind.bulkLogBytes) {
      this.deps.logger.log(`${this.kind.name} bulk: ${source} => ${formatSize(bytes)} (${signedSize(change)})`);
    }
    this.afterReport();
  }

  reportAllocation(source: string, bytes: number, label?: string): void {
    this.ledger.allocate(source, bytes, label);
    if (bytes > this.kind.changeLogBytes) {
      this.deps.logger.log(
        `${this.kind.name} alloc: ${source}${label !== undefined ? `[${label}]` : ''} +${formatSize(bytes)}`,
      );
    }
    this.afterReport();
  }

  reportFree(source: string, bytes: number, label?: string): void {
    this.ledger.free(source, bytes, label);
    if (bytes > this.kind.changeLogBytes) {
      this.deps.logger.log(
        `${this.kind.name} free: ${source}${label !== undefined ? `[${label}]` : ''} -${formatSize(bytes)}`,
      );
    }
    this.afterReport();
  }

  getPressureLevel(): PressureLevel {
    return this.level;
  }

  onPressure(listener: (level: PressureLevel) => void): () => void {
    const entry = (level: PressureLevel) => listener(level);
    this.listeners.add(entry);
    entry(this.level);
    return () => this.listeners.delete(entry);
  }

  async check(): Promise<void> {
    const next = await this.measure();
    if (next === this.level) return;
    const old = this.level;
    this.level = next;
    const snapshot = this.getSnapshot();
    this.deps.logger.warn(`${this.kind.name} pressure changed: ${old} -> ${next}`);
    if (PRESSURE_RANK[next] > PRESSURE_RANK[old])
      for (const line of this.risingLines(snapshot)) this.deps.logger.warn(line);
    this.deps.bus.publish(this.kind.changed, { oldPressure: old, newPressure: next, snapshot });
    for (const listener of [...this.listeners]) listener(next);
  }

  // Sources, largest first, for the console aid.
  table(): Array<{ source: string; size: string }> {
    return this.ledger.largest(Infinity).map(([source, bytes]) => ({ source, size: formatSize(bytes) }));
  }

  forget(): void {
    this.listeners.clear();
    this.ledger.clear();
  }

  private afterReport(): void {
    const now = this.deps.now();
    if (now - this.lastThrottledCheck <= REPORT_CHECK_THROTTLE_MS) return;
    this.lastThrottledCheck = now;
    void this.check();
  }
}

export interface MemoryProbes {
  // The browser's device memory in GB, when it reports one.
  deviceMemoryGb(): unknown;
  // The script heap in use, when the browser reports it.
  usedHeapBytes(): number | undefined;
}

export class MemoryMonitorImpl extends PressureMonitor<MemorySnapshot> implements MemoryMonitor {
  private readonly probes = new Map<string, () => number>();

  constructor(
    deps: MonitorDeps,
    private readonly profile: Pick<PlatformProfile, 'memoryBudgetFactor' | 'memoryBudgetCapBytes'>,
    private readonly browser: MemoryProbes,
  ) {
    super(deps, {
      name: 'Memory',
      bulkLogBytes: 10_000_000,
      changeLogBytes: 1_000_000,
      changed: MEMORY_PRESSURE_CHANGED,
    });
  }

  registerProbe(name: string, probe: () => number): () => void {
    this.probes.set(name, probe);
    return () => {
      if (this.probes.get(name) === probe) this.probes.delete(name);
    };
  }

  limitBytes(): number {
    const reported = this.browser.deviceMemoryGb();
    const deviceGb = typeof reported === 'number' && reported > 0 ? reported : 4;
    const limit = deviceGb * this.profile.memoryBudgetFactor * GIB;
    return this.profile.memoryBudgetCapBytes ? Math.min(limit, this.profile.memoryBudgetCapBytes) : limit;
  }

  getSnapshot(): MemorySnapshot {
    const heap = this.browser.usedHeapBytes();
    let measured = heap ?? 0;
    for (const probe of this.probes.values()) measured += probe();
    const totalTracked = this.ledger.total();
    return {
      measuredBytes: measured,
      unattributedBytes: Math.max(0, measured - totalTracked),
      basis: this.probes.size > 0 || heap !== undefined ? 'measured' : 'estimated',
      limitBytes: this.limitBytes(),
      sources: this.ledger.sourcesCopy(),
      allocations: this.ledger.allocationsCopy(),
      totalTracked,
      pressure: this.level,
      timestamp: this.deps.now(),
    };
  }

  protected measure(): PressureLevel {
    const snapshot = this.getSnapshot();
    return pressureFor(Math.max(snapshot.totalTracked, snapshot.measuredBytes) / snapshot.limitBytes);
  }

  protected risingLines(snapshot: MemorySnapshot): string[] {
    return [
      `Total tracked: ${formatSize(snapshot.totalTracked)}`,
      ...this.ledger.largest(3).map(([source, bytes]) => `  ${source}: ${formatSize(bytes)}`),
    ];
  }
}

export type StorageEstimator = () => Promise<{ usage?: number; quota?: number } | undefined>;

export class StorageMonitorImpl extends PressureMonitor<StorageSnapshot> implements StorageMonitor {
  private usage = 0;
  private quota = 0;

  constructor(
    deps: MonitorDeps,
    private readonly estimate: StorageEstimator,
  ) {
    super(deps, {
      name: 'Storage',
      bulkLogBytes: 5_000_000,
      changeLogBytes: 500_000,
      changed: STORAGE_PRESSURE_CHANGED,
    });
  }

  getSnapshot(): StorageSnapshot {
    const totalTracked = this.ledger.total();
    const snapshot: StorageSnapshot = {
      sources: this.ledger.sourcesCopy(),
      totalTracked,
      pressure: this.level,
      timestamp: this.deps.now(),
      quotaBytes: this.quota,
      estimatedUsageBytes: this.usage,
    };
    if (this.usage > totalTracked) snapshot.unattributedBytes = this.usage - totalTracked;
    return snapshot;
  }

  protected async measure(): Promise<PressureLevel> {
    try {
      const estimate = await this.estimate();
      this.usage = estimate?.usage ?? 0;
      this.quota = estimate?.quota ?? 0;
    } catch {
      this.usage = 0;
      this.quota = 0;
    }
    return this.quota > 0 ? pressureFor(this.usage / this.quota) : 'low';
  }

  protected risingLines(snapshot: StorageSnapshot): string[] {
    return [
      `Usage: ${formatSize(snapshot.estimatedUsageBytes)} / ${formatSize(snapshot.quotaBytes)}  (tracked: ${formatSize(snapshot.totalTracked)})`,
    ];
  }
}
