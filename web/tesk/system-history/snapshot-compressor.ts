// Background compression of history snapshots: in idle coordinator time, sends the raw
// snapshots of pending entries (oldest first) to the gzip worker, at most 4 requests and 8 MiB
// in flight and about 1 MiB per tick, and hands the gzip bytes back to their entries.
import type { Coordinator } from '../system-coordinator/api.ts';
import type { PluginLogger } from '../system-logger/api.ts';
import { WorkerSupervisor, type GzipReply, type SupervisedWorker, type SupervisorTimers } from '../workers/api.ts';
import type { HistoryEntry } from './api.ts';

export const MAX_IN_FLIGHT_REQUESTS = 4;
export const MAX_IN_FLIGHT_BYTES = 8 * 1024 * 1024;
export const MAX_BYTES_PER_TICK = 1024 * 1024;
export const MAX_RESTARTS_IN_A_ROW = 5;
const CALLER = 'HistoryServiceImpl.backgroundCompression';
const TICK_NEEDS = {
  activity: { type: 'history_background_compression', exclusive: true },
  blockedBy: ['drawing', 'filling', 'lasso_filling', 'transforming', 'history_operation'],
};

export interface CompressorHost {
  logger: PluginLogger;
  coordinator: Pick<Coordinator, 'enqueue'>;
  stacks(): { undo: readonly HistoryEntry[]; redo: readonly HistoryEntry[] };
  remeasure(entry: HistoryEntry): void;
  timers?: SupervisorTimers;
}

const compressible = (entry: HistoryEntry) =>
  typeof entry.getNextRawSnapshotForCompressionOrNull === 'function' &&
  typeof entry.applyCompressedSnapshotOrThrow === 'function';

export class SnapshotCompressor {
  private factory: (() => SupervisedWorker) | null = null;
  private supervisor: WorkerSupervisor | null = null;
  private scheduled = false;
  private nextRequestId = 1;
  private readonly pending = new Set<HistoryEntry>();
  private readonly inFlight = new Map<number, { entry: HistoryEntry; key: string; rawBytes: number }>();
  private readonly inFlightKeys = new Map<HistoryEntry, Set<string>>();
  private inFlightBytes = 0;
  private received: Array<{ requestId: number; compressed: ArrayBuffer }> = [];
  // Set once the worker kept crashing: snapshots then stay uncompressed until a new factory.
  private stopped = false;

  constructor(private readonly host: CompressorHost) {}

  setFactory(factory: (() => SupervisedWorker) | null): void {
    this.terminate();
    this.stopped = false;
    this.factory = factory;
    if (!factory) {
      this.pending.clear();
      return;
    }
    const { undo, redo } = this.host.stacks();
    for (const entry of [...undo, ...redo]) this.queue(entry);
  }

  queue(entry: HistoryEntry): void {
    if (!this.factory || this.stopped || !compressible(entry)) return;
    if (entry.hasUncompressedSnapshots && !entry.hasUncompressedSnapshots()) return;
    this.pending.add(entry);
    this.schedule();
  }

  drop(entry: HistoryEntry): void {
    this.pending.delete(entry);
    for (const [id, request] of this.inFlight) {
      if (request.entry !== entry) continue;
      this.inFlight.delete(id);
      this.inFlightBytes -= request.rawBytes;
    }
    this.inFlightKeys.delete(entry);
  }

  // Terminates the worker and forgets everything in flight and received.
  terminate(): void {
    this.supervisor?.dispose();
    this.supervisor = null;
    this.forgetInFlight();
  }

  clear(): void {
    this.terminate();
    this.pending.clear();
  }

  private forgetInFlight(): HistoryEntry[] {
    const entries = [...new Set([...this.inFlight.values()].map((request) => request.entry))];
    this.inFlight.clear();
    this.inFlightKeys.clear();
    this.inFlightBytes = 0;
    this.received = [];
    return entries;
  }

  private schedule(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    this.host.coordinator
      .enqueue({
        name: 'history-background-compression-tick',
        priority: -100,
        timeout: 0,
        needs: TICK_NEEDS,
        fn: () => this.tick(),
      })
      .catch((error: unknown) => {
        this.scheduled = false;
        this.host.logger.warn(`Background compression tick failed: ${(error as Error)?.message ?? String(error)}`);
      });
  }

  private async tick(): Promise<void> {
    this.scheduled = false;
    if (this.pending.size === 0 && this.inFlight.size === 0 && this.received.length === 0) return;
    this.applyReceived();
    for (const entry of [...this.pending]) {
      if (entry.hasUncompressedSnapshots && !entry.hasUncompressedSnapshots()) this.pending.delete(entry);
    }
    if (this.pending.size === 0) return;
    const supervisor = this.ensureSupervisor();
    try {
      await supervisor.ensureReady();
    } catch {
      return;
    }
    if (!supervisor.isReady()) return;
    let sentThisTick = 0;
    while (this.inFlight.size < MAX_IN_FLIGHT_REQUESTS && this.inFlightBytes < MAX_IN_FLIGHT_BYTES) {
      const task = this.nextSnapshot();
      if (!task) break;
      const { entry, key, raw } = task;
      if (!key) throw new Error('Background compression task missing key');
      if (!(raw instanceof ArrayBuffer)) throw new Error('Background compression task raw must be ArrayBuffer');
      const keys = this.inFlightKeys.get(entry) ?? new Set<string>();
      if (keys.has(key))
        throw new Error(`Background compression command returned in-flight key "${key}" for "${entry.label}"`);
      this.host.remeasure(entry);
      if (sentThisTick > 0 && sentThisTick + raw.byteLength > MAX_BYTES_PER_TICK) break;
      const copy = raw.slice(0);
      const requestId = this.nextRequestId++;
      keys.add(key);
      this.inFlightKeys.set(entry, keys);
      this.inFlight.set(requestId, { entry, key, rawBytes: copy.byteLength });
      this.inFlightBytes += copy.byteLength;
      sentThisTick += copy.byteLength;
      supervisor.postMessageOrThrow({ type: 'COMPRESS', requestId, raw: copy }, [copy]);
    }
  }

  private applyReceived(): void {
    const received = this.received;
    this.received = [];
    for (const { requestId, compressed } of received) {
      const request = this.inFlight.get(requestId);
      if (!request) continue;
      this.inFlight.delete(requestId);
      this.inFlightKeys.get(request.entry)?.delete(request.key);
      this.inFlightBytes -= request.rawBytes;
      if (this.inFlightBytes < 0)
        throw new Error(`Background compression in-flight bytes below 0 (${this.inFlightBytes})`);
      const taken = request.entry.applyCompressedSnapshotOrThrow!({ caller: CALLER, key: request.key, compressed });
      if (taken) this.host.remeasure(request.entry);
    }
  }

  private nextSnapshot(): { entry: HistoryEntry; key: string; raw: ArrayBuffer } | null {
    const { undo, redo } = this.host.stacks();
    // Oldest first: the undo stack from its bottom, then the redo stack from its bottom.
    for (const entry of [...undo, ...[...redo].reverse()]) {
      if (!this.pending.has(entry)) continue;
      const inFlightKeys = this.inFlightKeys.get(entry) ?? new Set<string>();
      const task = entry.getNextRawSnapshotForCompressionOrNull!({ caller: CALLER, inFlightKeys });
      if (task) return { entry, key: task.key, raw: task.raw };
      this.pending.delete(entry);
    }
    return null;
  }

  private ensureSupervisor(): WorkerSupervisor {
    if (this.supervisor) return this.supervisor;
    const factory = this.factory!;
    const { logger } = this.host;
    this.supervisor = new WorkerSupervisor({
      label: 'history-background-compression-worker',
      createWorker: factory,
      isBootMessage: (message) => (message as { type?: unknown })?.type === 'BOOT',
      handleMessage: (message) => this.onWorkerMessage(message as GzipReply),
      autoReinitOnCrash: true,
      reinitDelayMs: 100,
      maxRestartsInARow: MAX_RESTARTS_IN_A_ROW,
      timers: this.host.timers,
      onCrash: (error) => {
        logger.error(
          `HistoryServiceImpl.worker.crash: background compression worker crashed: ${error.message}${error.stack ? `\n${error.stack}` : ''}`,
        );
        const { undo, redo } = this.host.stacks();
        const live = new Set([...undo, ...redo]);
        for (const entry of this.forgetInFlight()) if (live.has(entry)) this.queue(entry);
      },
      onGaveUp: (error) => {
        this.stopped = true;
        this.pending.clear();
        logger.warn(`History background compression stopped: ${error.message} Undo snapshots stay uncompressed.`);
      },
      onReinitialized: () => {
        logger.log('History background compression worker reinitialized');
        this.schedule();
      },
      reportInternalError: (message, error) => logger.error(message, error),
    });
    return this.supervisor;
  }

  private onWorkerMessage(message: GzipReply): void {
    switch (message?.type) {
      case 'COMPRESSED': {
        const { requestId, compressed } = message;
        if (!Number.isInteger(requestId) || requestId < 0) {
          throw new Error(`HistoryServiceImpl.worker.onmessage.COMPRESSED: invalid requestId ${String(requestId)}`);
        }
        if (!(compressed instanceof ArrayBuffer)) {
          throw new Error('HistoryServiceImpl.worker.onmessage.COMPRESSED: missing ArrayBuffer');
        }
        this.received.push({ requestId, compressed });
        return this.schedule();
      }
      case 'ERROR':
        throw new Error(
          `HistoryServiceImpl.worker.onmessage.ERROR: worker error (requestId=${message.requestId}): ${message.error}${message.stack ? `\n${message.stack}` : ''}`,
        );
      default:
        throw new Error(
          `HistoryServiceImpl.worker.onmessage: unknown message type ${String((message as { type?: unknown })?.type)}`,
        );
    }
  }
}
