// Holds recorded events in memory and hands them to the transmitter in batches: when a batch
// is full and on every flush interval. At most maxQueueSize events wait (the oldest is
// dropped). One flush runs at a time; sent or not, a batch leaves the queue.
import type { TelemetryEvent } from './api.ts';

export interface BatcherTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface BatcherOptions {
  batchSize: number;
  flushInterval: number;
  maxQueueSize: number;
}

export interface BatcherLog {
  warn(message: string): void;
  error(message: string, error?: unknown): void;
}

export class TelemetryBatcher {
  private queue: TelemetryEvent[] = [];
  private flushing = false;
  private timer: unknown;
  private stopped = false;

  constructor(
    private options: BatcherOptions,
    private readonly transmit: (batch: TelemetryEvent[]) => Promise<void>,
    private readonly timers: BatcherTimers,
    private readonly log: BatcherLog,
  ) {
    this.schedule();
  }

  get queued(): readonly TelemetryEvent[] {
    return this.queue;
  }

  reconfigure(options: BatcherOptions): void {
    this.options = options;
    this.schedule();
  }

  add(event: TelemetryEvent): void {
    if (this.stopped) return;
    if (this.queue.length >= this.options.maxQueueSize) {
      this.log.warn('Telemetry queue full, dropping oldest event');
      this.queue.shift();
    }
    this.queue.push(event);
    if (this.queue.length >= this.options.batchSize) void this.flush();
  }

  async flush(): Promise<void> {
    if (this.flushing || this.queue.length === 0) return;
    this.flushing = true;
    const batch = this.queue.splice(0, this.options.batchSize);
    try {
      await this.transmit(batch);
    } catch (error) {
      this.log.error('Failed to process telemetry batch:', error);
    } finally {
      this.flushing = false;
    }
  }

  // Flushes until the queue is empty (at deactivation).
  async flushAll(): Promise<void> {
    while (this.queue.length > 0 && !this.flushing) await this.flush();
  }

  // Empties the queue (after the unload sender delivered it).
  drain(): TelemetryEvent[] {
    return this.queue.splice(0);
  }

  stop(): void {
    this.stopped = true;
    this.timers.clearTimeout(this.timer);
    this.timer = undefined;
    this.queue = [];
  }

  private schedule(): void {
    if (this.timer !== undefined) this.timers.clearTimeout(this.timer);
    this.timer = undefined;
    if (this.stopped) return;
    this.timer = this.timers.setTimeout(() => {
      void this.flush().finally(() => this.schedule());
    }, this.options.flushInterval);
  }
}
