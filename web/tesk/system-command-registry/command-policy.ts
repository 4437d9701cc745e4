// Whether an activity in progress disables a command, by the command's tags and its id's
// application prefix.

// Per application prefix, the activities that block its tagged commands, in test order.
const CLAIM_TABLE: Readonly<Record<string, readonly string[]>> = Object.freeze({
  tesk: ['tesk_editing', 'tesk_document', 'history_operation'],
});

const CLAIM_TAGS = ['mutates-document', 'selection-op', 'history'];
const PAINTING = ['drawing', 'filling', 'lasso_filling'];

export interface PolicyBlock {
  activity: string;
  // Present when a claim of the claim table is in the way.
  reason?: string;
}

export function claimReason(activity: string): string {
  if (activity.endsWith('_editing')) return 'Finish the current edit first';
  if (activity.endsWith('_document')) return 'The document is being saved or replaced';
  return 'An undo or redo is still running';
}

export function policyBlock(
  id: string,
  tags: readonly string[] | undefined,
  active: ReadonlySet<string>,
): PolicyBlock | null {
  if (active.size === 0 || !tags || tags.length === 0) return null;
  const prefix = id.split('.')[0] ?? '';
  const row = CLAIM_TABLE[prefix];
  if (row && tags.some((tag) => CLAIM_TAGS.includes(tag))) {
    const activity = row.find((type) => active.has(type));
    if (activity) return { activity, reason: claimReason(activity) };
  }
  if (active.has('transforming') && tags.some((tag) => ['history', 'selection-op', 'document-op'].includes(tag))) {
    return { activity: 'transforming' };
  }
  const painting = PAINTING.find((type) => active.has(type));
  if (painting && tags.some((tag) => ['document-op', 'selection-op'].includes(tag))) return { activity: painting };
  return null;
}
