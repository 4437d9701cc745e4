// The page's one settings store: reads are answered from memory at once; changes are queued
// and written to the backend in batches, one write at a time, retried every 2000 ms after a
// failure without losing a change. Runs on the page thread only.
import {
  INTEGER_TEXT,
  type SettingsBackend,
  type SettingsChangeAnnouncement,
  type SettingsChangeRecord,
  type SettingsChannelLike,
} from './settings-backend.ts';

export const SETTINGS_RETRY_MS = 2000;

export interface PendingChange {
  value: string | null;
  add?: number;
}

export type SettingsListener = (key: string, value: string | null) => void;
export type SettingsSubscription = { key: string } | { prefix: string };
export type WriteErrorListener = (error: unknown, pendingKeys: string[]) => void;

// Timers are passed in so tests can drive the retry.
export interface SettingsTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const pageTimers: SettingsTimers = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

interface FlushWaiter {
  resolve(): void;
  reject(error: unknown): void;
}

// Older change first, newer second.
export function mergePendingChanges(older: PendingChange, newer: PendingChange): PendingChange {
  if (newer.add === undefined) return newer;
  if (older.add === undefined) return { value: newer.value };
  return { value: newer.value, add: older.add + newer.add };
}

export class AppSettings {
  private readonly values: Map<string, string>;
  private pending = new Map<string, PendingChange>();
  private inFlight = new Set<string>();
  private writing = false;
  private writeQueued = false;
  private retryTimer: unknown = null;
  private lastError: unknown = null;
  private readonly subscriptions = new Set<{ match: SettingsSubscription; listener: SettingsListener }>();
  private readonly errorListeners = new Set<WriteErrorListener>();
  private readonly recoveredListeners = new Set<() => void>();
  private flushWaiters: FlushWaiter[] = [];

  private constructor(
    private readonly backend: SettingsBackend,
    private readonly channel: SettingsChannelLike | null,
    initial: Map<string, string>,
    private readonly timers: SettingsTimers,
  ) {
    this.values = initial;
    channel?.listen((changes) => this.applyRemoteChanges(changes));
  }

  static async load(
    backend: SettingsBackend,
    channel: SettingsChannelLike | null = null,
    timers: SettingsTimers = pageTimers,
  ): Promise<AppSettings> {
    return AppSettings.fromRead(backend, await backend.readAll(), channel, timers);
  }

  /** Settings over what was just read from the backend. */
  static fromRead(
    backend: SettingsBackend,
    read: ReadonlyMap<unknown, unknown>,
    channel: SettingsChannelLike | null = null,
    timers: SettingsTimers = pageTimers,
  ): AppSettings {
    const values = new Map<string, string>();
    for (const [key, value] of read) {
      if (typeof key !== 'string' || typeof value !== 'string') {
        throw new Error(`Settings backend returned a non-string entry for ${JSON.stringify(key)}`);
      }
      values.set(key, value);
    }
    return new AppSettings(backend, channel, values, timers);
  }

  get(key: string): string | null {
    return this.values.get(key) ?? null;
  }

  has(key: string): boolean {
    return this.values.has(key);
  }

  keys(prefix: string): string[] {
    return [...this.values.keys()].filter((key) => key.startsWith(prefix)).sort();
  }

  set(key: string, value: string): void {
    checkKey(key);
    if (typeof value !== 'string') {
      throw new Error(`Setting ${key} must be a string, got ${value === null ? 'null' : typeof value}`);
    }
    if (this.values.get(key) === value) return;
    this.values.set(key, value);
    this.queue(key, { value });
  }

  remove(key: string): void {
    if (!this.values.has(key)) return;
    this.values.delete(key);
    this.queue(key, { value: null });
  }

  addInteger(key: string, delta: number): void {
    checkKey(key);
    if (typeof delta !== 'number' || !Number.isInteger(delta)) {
      throw new Error(`addInteger(${key}) takes a whole number, got ${String(delta)}`);
    }
    if (delta === 0) return;
    const current = this.values.get(key);
    if (current !== undefined && !INTEGER_TEXT.test(current)) {
      throw new Error(`Setting ${key} is ${JSON.stringify(current)}, not an integer`);
    }
    const total = String((current === undefined ? 0 : Number(current)) + delta);
    this.values.set(key, total);
    this.queue(key, { value: total, add: delta });
  }

  subscribe(match: SettingsSubscription, listener: SettingsListener): () => void {
    const entry = { match, listener };
    this.subscriptions.add(entry);
    return () => this.subscriptions.delete(entry);
  }

  onWriteError(listener: WriteErrorListener): () => void {
    this.errorListeners.add(listener);
    return () => this.errorListeners.delete(listener);
  }

  onWriteRecovered(listener: () => void): () => void {
    this.recoveredListeners.add(listener);
    return () => this.recoveredListeners.delete(listener);
  }

  getLastWriteError(): unknown {
    return this.lastError;
  }

  flush(): Promise<void> {
    if (!this.writing && !this.writeQueued && this.pending.size === 0) return Promise.resolve();
    return new Promise((resolve, reject) => this.flushWaiters.push({ resolve, reject }));
  }

  private queue(key: string, change: PendingChange): void {
    const older = this.pending.get(key);
    // set and remove replace a pending change; an add merges with it.
    this.pending.set(key, older && change.add !== undefined ? mergePendingChanges(older, change) : change);
    this.announce(key, change.value);
    this.scheduleWrite();
  }

  // Starts the write on a microtask, so the changes of one synchronous burst form one batch.
  private scheduleWrite(): void {
    if (this.writing || this.writeQueued) return;
    this.writeQueued = true;
    queueMicrotask(() => {
      this.writeQueued = false;
      if (!this.writing && this.pending.size > 0) this.startWrite();
      else if (!this.writing) this.settleFlushWaiters(null);
    });
  }

  private startWrite(): void {
    if (this.retryTimer !== null) {
      this.timers.clearTimeout(this.retryTimer);
      this.retryTimer = null;
    }
    const batch = this.pending;
    this.pending = new Map();
    this.inFlight = new Set(batch.keys());
    this.writing = true;
    const records: SettingsChangeRecord[] = [...batch].map(([key, change]) =>
      change.add === undefined ? { key, value: change.value } : { key, value: change.value, add: change.add },
    );
    let written: Promise<Map<string, number>>;
    try {
      written = Promise.resolve(this.backend.write(records));
    } catch (error) {
      written = Promise.reject(error);
    }
    written.then(
      (totals) => {
        const missing = records.find(
          (record) => record.add !== undefined && !(totals instanceof Map && totals.has(record.key)),
        );
        if (missing)
          this.writeFailed(batch, new Error(`The settings backend did not report the stored total of ${missing.key}`));
        else this.writeSucceeded(records, totals);
      },
      (error) => this.writeFailed(batch, error),
    );
  }

  private writeSucceeded(records: SettingsChangeRecord[], totals: Map<string, number>): void {
    this.inFlight = new Set();
    const recovered = this.lastError !== null;
    this.lastError = null;
    const announced: SettingsChangeAnnouncement[] = [];
    const takenOver: SettingsChangeAnnouncement[] = [];
    for (const record of records) {
      if (record.add === undefined) {
        announced.push({ key: record.key, value: record.value });
        continue;
      }
      const total = totals.get(record.key) as number;
      announced.push({ key: record.key, value: String(total) });
      const newer = this.pending.get(record.key);
      if (newer && newer.add === undefined) continue;
      let value = String(total);
      if (newer && newer.add !== undefined) {
        value = String(total + newer.add);
        this.pending.set(record.key, { value, add: newer.add });
      }
      if (this.values.get(record.key) !== value) {
        this.values.set(record.key, value);
        takenOver.push({ key: record.key, value });
      }
    }
    this.channel?.post(announced);
    this.endWrite();
    for (const change of takenOver) this.announce(change.key, change.value);
    if (recovered) for (const listener of [...this.recoveredListeners]) callSafely(() => listener());
  }

  private writeFailed(batch: Map<string, PendingChange>, error: unknown): void {
    this.inFlight = new Set();
    const restored = new Map<string, PendingChange>();
    for (const [key, change] of batch) {
      const newer = this.pending.get(key);
      restored.set(key, newer ? mergePendingChanges(change, newer) : change);
    }
    for (const [key, change] of this.pending) if (!restored.has(key)) restored.set(key, change);
    this.pending = restored;
    this.lastError = error;
    this.writing = false;
    this.retryTimer = this.timers.setTimeout(() => {
      this.retryTimer = null;
      if (!this.writing && this.pending.size > 0) this.startWrite();
    }, SETTINGS_RETRY_MS);
    this.settleFlushWaiters(error);
    const keys = [...this.pending.keys()];
    for (const listener of [...this.errorListeners]) callSafely(() => listener(error, keys));
  }

  private endWrite(): void {
    this.writing = false;
    if (this.pending.size > 0) this.startWrite();
    else this.settleFlushWaiters(null);
  }

  private settleFlushWaiters(error: unknown): void {
    const waiters = this.flushWaiters;
    this.flushWaiters = [];
    for (const waiter of waiters) {
      if (error === null) waiter.resolve();
      else waiter.reject(error);
    }
  }

  private applyRemoteChanges(changes: readonly SettingsChangeAnnouncement[]): void {
    for (const { key, value } of changes) {
      if (this.pending.has(key) || this.inFlight.has(key)) continue;
      if ((this.values.get(key) ?? null) === value) continue;
      if (value === null) this.values.delete(key);
      else this.values.set(key, value);
      this.announce(key, value);
    }
  }

  private announce(key: string, value: string | null): void {
    for (const { match, listener } of [...this.subscriptions]) {
      const wanted = 'key' in match ? match.key === key : key.startsWith(match.prefix);
      if (wanted) callSafely(() => listener(key, value));
    }
  }
}

function checkKey(key: unknown): asserts key is string {
  if (typeof key !== 'string' || key.length === 0) throw new Error('A setting key must be a non-empty string');
}

// A listener's failure must not stop the write machinery or the other listeners.
function callSafely(call: () => void): void {
  try {
    call();
  } catch (error) {
    console.error('[app-storage] a settings listener failed', error);
  }
}
