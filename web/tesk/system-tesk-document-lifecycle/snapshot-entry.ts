// The whole-document undo entry: an EngineSnapshotCommand over the document text before and
// after an open or a reset. Undo writes the text before back, redo the text after; both sides
// are held as UTF-8 bytes that the history service compresses in the background.
import { EngineSnapshotCommand } from '../system-edit-history/api.ts';
import type { SnapshotEntryFactory } from './document-lifecycle.ts';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export const documentSnapshotEntry: SnapshotEntryFactory = (label, before, after, restore) =>
  new EngineSnapshotCommand<string>(label, before, after, {
    // The lifecycle takes both texts itself; the entry never captures.
    capture: () => after,
    restore,
    isEqual: (a, b) => a === b,
    estimateBytes: (state) => 2 * state.length,
    toBuffer: (state) => encoder.encode(state).buffer as ArrayBuffer,
    fromBuffer: (bytes) => decoder.decode(bytes),
  });
