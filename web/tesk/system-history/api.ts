// HISTORY_SERVICE@1: the document's undo and redo stacks of opaque entries, undo and redo run
// one at a time through the coordinator, the memory the entries hold, and the background gzip
// compression of their snapshots.
import { serviceToken } from '../kernel/service-token.ts';
import type { WorkNeeds } from '../system-coordinator/api.ts';
import type { SupervisedWorker } from '../workers/api.ts';

export interface CompressionCaller {
  caller: string;
}

export interface HistoryEntry {
  label: string;
  coordinatorNeeds: WorkNeeds;
  undo(): Promise<void>;
  redo(): Promise<void>;
  estimateMemoryBytes(): number;
  getNextRawSnapshotForCompressionOrNull?(
    request: CompressionCaller & { inFlightKeys: ReadonlySet<string> },
  ): { key: string; raw: ArrayBuffer } | null | undefined;
  applyCompressedSnapshotOrThrow?(request: CompressionCaller & { key: string; compressed: ArrayBuffer }): boolean;
  hasUncompressedSnapshots?(): boolean;
}

export const DEFAULT_HISTORY_NEEDS: WorkNeeds = Object.freeze({
  activity: Object.freeze({ type: 'history_operation', exclusive: true }),
});

export interface HistoryState {
  canUndo: boolean;
  canRedo: boolean;
}

export interface HistoryService {
  addCommandToHistory(entry: HistoryEntry, options?: { mergeKey?: string }): void;
  tryAmendTop(mergeKey: string, amend: (entry: HistoryEntry) => void): boolean;
  endMergeChain(mergeKey?: string): void;
  undo(): Promise<void>;
  redo(): Promise<void>;
  clear(): void;
  refreshCommandMemory(entry: HistoryEntry): void;
  getUndoStack(): HistoryEntry[];
  getRedoStack(): HistoryEntry[];
  setBackgroundCompressionWorkerFactory(factory: (() => SupervisedWorker) | null): void;
  getState(): HistoryState;
  subscribe(listener: (state: HistoryState, changedKeys: Array<keyof HistoryState>) => void): () => void;
}

export const HISTORY_SERVICE = serviceToken<HistoryService>('HISTORY_SERVICE@1');
