// The whole-document undo entry: the document text before and after an open or a reset;
// undo writes the text before back, redo the text after. Its memory is twice the two texts'
// length.
import { DEFAULT_HISTORY_NEEDS, type HistoryEntry } from '../system-history/api.ts';
import type { SnapshotEntryFactory } from './document-lifecycle.ts';

export const documentSnapshotEntry: SnapshotEntryFactory = (label, before, after, restore): HistoryEntry => ({
  label,
  coordinatorNeeds: DEFAULT_HISTORY_NEEDS,
  undo: () => restore(before),
  redo: () => restore(after),
  estimateMemoryBytes: () => 2 * (before.length + after.length),
});
