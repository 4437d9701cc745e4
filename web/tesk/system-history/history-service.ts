// The undo history: two stacks of opaque entries (at most 500 undo entries), merge chains, undo
// and redo requests run strictly one at a time through the coordinator, the bytes each entry
// holds reported to the memory monitor, and background compression of snapshots. Page thread.
import { StateStore } from '../kernel/state-store.ts';
import type { Coordinator } from '../system-coordinator/api.ts';
import type { PluginLogger } from '../system-logger/api.ts';
import type { MemoryMonitor } from '../system-resource-monitor/api.ts';
import type { SupervisedWorker, SupervisorTimers } from '../workers/api.ts';
import type { HistoryEntry, HistoryService, HistoryState } from './api.ts';
import { SnapshotCompressor } from './snapshot-compressor.ts';

export const MAX_UNDO_ENTRIES = 500;
const MEMORY_SOURCE = 'history';
const OPERATION_PRIORITY = 100;

type OperationType = 'undo' | 'redo';

interface QueuedOperation {
  type: OperationType;
  resolve(): void;
  reject(error: unknown): void;
}

export interface HistoryDeps {
  logger: PluginLogger;
  coordinator: Pick<Coordinator, 'enqueue'>;
  memory: Pick<MemoryMonitor, 'reportAllocation' | 'reportFree'>;
  timers?: SupervisorTimers;
}

export class HistoryServiceImpl extends StateStore<HistoryState> implements HistoryService {
  private undoStack: HistoryEntry[] = [];
  private redoStack: HistoryEntry[] = [];
  private readonly mergeKeys = new WeakMap<HistoryEntry, string>();
  private readonly bytes = new Map<HistoryEntry, number>();
  private queue: QueuedOperation[] = [];
  private processing = false;
  private readonly compressor: SnapshotCompressor;

  constructor(private readonly deps: HistoryDeps) {
    super({ canUndo: false, canRedo: false });
    this.compressor = new SnapshotCompressor({
      logger: deps.logger,
      coordinator: deps.coordinator,
      stacks: () => ({ undo: this.undoStack, redo: this.redoStack }),
      remeasure: (entry) => this.refreshCommandMemory(entry),
      timers: deps.timers,
    });
  }

  addCommandToHistory(entry: HistoryEntry, options: { mergeKey?: string } = {}): void {
    const { logger } = this.deps;
    logger.log(`Adding command to history: ${entry.label}, undo size=${this.undoStack.length}`);
    if (options.mergeKey !== undefined) this.mergeKeys.set(entry, options.mergeKey);
    if (this.redoStack.length > 0) {
      for (const dropped of this.redoStack) this.forget(dropped);
      this.redoStack = [];
    }
    const size = this.measure(entry);
    this.bytes.set(entry, size);
    if (size > 0) this.deps.memory.reportAllocation(MEMORY_SOURCE, size);
    this.undoStack.push(entry);
    while (this.undoStack.length > MAX_UNDO_ENTRIES) this.forget(this.undoStack.shift()!);
    this.compressor.queue(entry);
    this.publish();
    logger.log(`Command added, undo size=${this.undoStack.length}, canUndo=${this.undoStack.length > 0}`);
  }

  tryAmendTop(mergeKey: string, amend: (entry: HistoryEntry) => void): boolean {
    if (!mergeKey) throw new Error('tryAmendTop: mergeKey is required');
    const top = this.undoStack.at(-1);
    if (this.redoStack.length > 0 || !top || this.mergeKeys.get(top) !== mergeKey) return false;
    this.compressor.drop(top);
    amend(top);
    this.refreshCommandMemory(top);
    this.compressor.queue(top);
    this.notify(['canUndo', 'canRedo']);
    return true;
  }

  endMergeChain(mergeKey?: string): void {
    const top = this.undoStack.at(-1);
    if (!top) return;
    if (mergeKey === undefined || this.mergeKeys.get(top) === mergeKey) this.mergeKeys.delete(top);
  }

  undo(): Promise<void> {
    return this.request('undo');
  }

  redo(): Promise<void> {
    return this.request('redo');
  }

  clear(): void {
    this.compressor.clear();
    for (const entry of [...this.undoStack, ...this.redoStack]) this.forget(entry);
    this.undoStack = [];
    this.redoStack = [];
    const queued = this.queue;
    this.queue = [];
    for (const operation of queued) {
      operation.reject(new Error(`History cleared while a ${operation.type} operation was pending`));
    }
    this.publish();
  }

  refreshCommandMemory(entry: HistoryEntry): void {
    const before = this.bytes.get(entry);
    if (before === undefined) return;
    const after = this.measure(entry);
    this.bytes.set(entry, after);
    if (after > before) this.deps.memory.reportAllocation(MEMORY_SOURCE, after - before);
    else if (after < before) this.deps.memory.reportFree(MEMORY_SOURCE, before - after);
  }

  getUndoStack(): HistoryEntry[] {
    return [...this.undoStack];
  }

  getRedoStack(): HistoryEntry[] {
    return [...this.redoStack];
  }

  setBackgroundCompressionWorkerFactory(factory: (() => SupervisedWorker) | null): void {
    this.compressor.setFactory(factory);
  }

  override getState(): HistoryState {
    return { ...this.state };
  }

  private measure(entry: HistoryEntry): number {
    const value = entry.estimateMemoryBytes();
    if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) {
      throw new Error(`Invalid history command memory estimate for "${entry.label}": ${String(value)}`);
    }
    return value;
  }

  // Drops an entry from compression and accounting.
  private forget(entry: HistoryEntry): void {
    this.compressor.drop(entry);
    const size = this.bytes.get(entry) ?? 0;
    this.bytes.delete(entry);
    if (size > 0) this.deps.memory.reportFree(MEMORY_SOURCE, size);
  }

  private publish(): void {
    const next = { canUndo: this.undoStack.length > 0, canRedo: this.redoStack.length > 0 };
    if (next.canUndo === this.state.canUndo && next.canRedo === this.state.canRedo) return;
    this.setState(next);
  }

  private request(type: OperationType): Promise<void> {
    if ((type === 'undo' ? this.undoStack : this.redoStack).length === 0) return Promise.resolve();
    return new Promise<void>((resolve, reject) => {
      this.queue.push({ type, resolve, reject });
      void this.drain();
    });
  }

  private async drain(): Promise<void> {
    if (this.processing) return;
    this.processing = true;
    try {
      for (let operation = this.queue.shift(); operation; operation = this.queue.shift()) {
        try {
          await this.run(operation.type);
          operation.resolve();
          this.publish();
        } catch (error) {
          const rest = this.queue;
          this.queue = [];
          operation.reject(error);
          for (const queued of rest) queued.reject(error);
          this.deps.logger.error('History queue aborted due to failed operation:', error);
        }
      }
    } finally {
      this.processing = false;
    }
  }

  private async run(type: OperationType): Promise<void> {
    const from = () => (type === 'undo' ? this.undoStack : this.redoStack);
    const queued = from().at(-1);
    if (!queued) return;
    if (!queued.coordinatorNeeds)
      throw new Error(`History command "${queued.label}" is missing required coordinatorNeeds`);
    const title = type === 'undo' ? 'Undo' : 'Redo';
    await this.deps.coordinator.enqueue({
      name: `${title}: ${queued.label}`,
      priority: OPERATION_PRIORITY,
      needs: queued.coordinatorNeeds,
      fn: async () => {
        const current = from().at(-1);
        if (!current) return;
        if (
          current !== queued &&
          JSON.stringify(current.coordinatorNeeds) !== JSON.stringify(queued.coordinatorNeeds)
        ) {
          throw new Error(
            `${title} target changed while queued and needs differ ("${queued.label}" -> "${current.label}")`,
          );
        }
        await (type === 'undo' ? current.undo() : current.redo());
        const stack = from();
        if (stack.length === 0) return;
        if (stack.at(-1) !== current) {
          throw new Error(
            `${title} stack diverged during "${current.label}" — a push interleaved with an in-flight ${type}`,
          );
        }
        stack.pop();
        (type === 'undo' ? this.redoStack : this.undoStack).push(current);
        this.publish();
      },
    });
  }
}
