// TESK_EDIT_HISTORY@1 as far as it exists yet: the snapshot brackets the command-history
// adapter drives, and the adapter itself.
import { serviceToken } from '../kernel/service-token.ts';
import type { SnapshotBrackets } from './edit-history-adapter.ts';

export { editHistoryAdapter, type SnapshotBrackets } from './edit-history-adapter.ts';

export const TESK_EDIT_HISTORY = serviceToken<SnapshotBrackets>('TESK_EDIT_HISTORY@1');
