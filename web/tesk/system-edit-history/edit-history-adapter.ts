// The command registry's undo bracket over the edit history: every transacted or coalesced
// command becomes one snapshot entry (or merges into the one before it under its key). The
// bracket is closed also when the handler throws, so whatever it changed can still be undone.
import type { CoalesceOutcome, CommandHistoryAdapter } from '../system-command-registry/api.ts';

/** The part of TESK_EDIT_HISTORY@1 the adapter drives. */
export interface SnapshotBrackets {
  beginSnapshot(key?: string): void;
  endSnapshot(uiMemo?: unknown): CoalesceOutcome;
  endCoalesceChain(key?: string): void;
}

export function editHistoryAdapter(history: SnapshotBrackets): CommandHistoryAdapter {
  return {
    transact<T>(_label: string, fn: () => T): T {
      history.beginSnapshot();
      try {
        return fn();
      } finally {
        history.endSnapshot();
      }
    },
    coalesce<T>(key: string, _label: string, fn: () => T): { result: T; outcome: CoalesceOutcome } {
      history.beginSnapshot(key);
      let result: T;
      try {
        result = fn();
      } catch (error) {
        history.endSnapshot();
        throw error;
      }
      return { result, outcome: history.endSnapshot() };
    },
    endCoalesce(key: string): void {
      history.endCoalesceChain(key);
    },
  };
}
