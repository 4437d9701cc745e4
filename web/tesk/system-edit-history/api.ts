// TESK_EDIT_HISTORY@1: the one road from chart edits to the undo history (gestures, region
// writes, snapshot brackets), the undo entries it makes, and the command-history adapter the
// command plug-ins register with. EngineSnapshotCommand is shared with the document lifecycle.
export { editHistoryAdapter } from './edit-history-adapter.ts';
export type { TeskEditHistory, WriteResult } from './edit-history.ts';
export { EngineSnapshotCommand, type CellDelta, type UiMemo } from './entries.ts';

export { TESK_EDIT_HISTORY } from './edit-history-token.ts';
export { EditHistoryCommandPlugin } from './command-plugin.ts';
