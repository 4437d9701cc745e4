// How repeat spans follow structural edits. Spans are half-open [startCol, endCol): a column
// inserted or deleted at endCol lies outside the span and leaves it as it is. A span left
// empty (end at or below start) is removed, and so is a group left without spans. Each
// function answers a new list when something changed, else the list it was given.
import type { RepeatGroup, RepeatSpan } from './chart-types.ts';

type Rows = Record<string, RepeatSpan>;

function wholeKey(key: string): number | undefined {
  return /^-?\d+$/.test(key) ? Number(key) : undefined;
}

function isEmptySpan(span: RepeatSpan): boolean {
  return typeof span?.startCol === 'number' && typeof span?.endCol === 'number' && span.endCol <= span.startCol;
}

/** Rebuilds every group's rows through `edit` and drops what became empty. */
function editGroups(
  groups: readonly RepeatGroup[],
  edit: (row: number | undefined, key: string, span: RepeatSpan) => [string, RepeatSpan] | null,
): readonly RepeatGroup[] {
  let changed = false;
  const next: RepeatGroup[] = [];
  for (const group of groups) {
    const rows: Rows = {};
    let groupChanged = false;
    for (const [key, span] of Object.entries(group.rows)) {
      const edited = edit(wholeKey(key), key, span);
      if (edited === null || isEmptySpan(edited[1])) {
        groupChanged = true;
        continue;
      }
      const [newKey, newSpan] = edited;
      if (newKey !== key || newSpan !== span) groupChanged = true;
      rows[newKey] = newSpan;
    }
    if (!groupChanged) {
      next.push(group);
      continue;
    }
    changed = true;
    if (Object.keys(rows).length > 0) next.push({ ...group, rows });
  }
  return changed ? next : groups;
}

/** A row inserted at r: spans on rows r and above move up one row. */
export function spansAfterRowInsert(groups: readonly RepeatGroup[], r: number): readonly RepeatGroup[] {
  return editGroups(groups, (row, key, span) =>
    row !== undefined && row >= r ? [String(row + 1), span] : [key, span],
  );
}

/** Row r deleted: its span goes, spans above it move down one row. */
export function spansAfterRowDelete(groups: readonly RepeatGroup[], r: number): readonly RepeatGroup[] {
  return editGroups(groups, (row, key, span) => {
    if (row === r) return null;
    return row !== undefined && row > r ? [String(row - 1), span] : [key, span];
  });
}

function moveSpan(span: RepeatSpan, startCol: number, endCol: number): RepeatSpan {
  return startCol === span.startCol && endCol === span.endCol ? span : { ...span, startCol, endCol };
}

/** A column inserted at c: a start at or after c and an end after c move right. */
export function spansAfterColumnInsert(groups: readonly RepeatGroup[], c: number): readonly RepeatGroup[] {
  return editGroups(groups, (_row, key, span) => [
    key,
    moveSpan(
      span,
      span.startCol >= c ? span.startCol + 1 : span.startCol,
      span.endCol > c ? span.endCol + 1 : span.endCol,
    ),
  ]);
}

/** Column c deleted: a start after c and an end after c move left. */
export function spansAfterColumnDelete(groups: readonly RepeatGroup[], c: number): readonly RepeatGroup[] {
  return editGroups(groups, (_row, key, span) => [
    key,
    moveSpan(
      span,
      span.startCol > c ? span.startCol - 1 : span.startCol,
      span.endCol > c ? span.endCol - 1 : span.endCol,
    ),
  ]);
}

/** Spans on rows n and above removed (the chart is cut to n rows). */
export function spansBelowRow(groups: readonly RepeatGroup[], n: number): readonly RepeatGroup[] {
  return editGroups(groups, (row, key, span) => (row !== undefined && row >= n ? null : [key, span]));
}
