// Where the selection goes when rows or columns are deleted under it: it keeps the cells it
// held. Lines before it move it back; lines inside it leave it smaller; once every line it
// covered is gone, nothing is selected. The other axis stays as it was.
import type { SelectionSnapshot } from './selection-geometry.ts';

export type DeletedAxis = 'rows' | 'columns';

/** The selection after `count` rows (columns) were deleted from index `first` up. */
export function selectionAfterDeletion(
  selection: SelectionSnapshot,
  axis: DeletedAxis,
  first: number,
  count: number,
): SelectionSnapshot | null {
  if (count <= 0) return selection;
  const key = axis === 'rows' ? 'row' : 'col';
  const lo = Math.min(selection.start[key], selection.end[key]);
  const hi = Math.max(selection.start[key], selection.end[key]);
  const last = first + count - 1;
  // Of the selection's lines, those deleted and those below (left of) the deleted ones.
  const removedInside = Math.max(0, Math.min(hi, last) - Math.max(lo, first) + 1);
  const removedBefore = Math.max(0, Math.min(lo - 1, last) - first + 1);
  const newLo = lo - removedBefore;
  const newHi = hi - removedBefore - removedInside;
  if (newHi < newLo) return null;
  if (newLo === lo && newHi === hi) return selection;
  // The corners keep their order: the corner that was the lower one stays the lower one.
  const startIsLow = selection.start[key] <= selection.end[key];
  return {
    start: { ...selection.start, [key]: startIsLow ? newLo : newHi },
    end: { ...selection.end, [key]: startIsLow ? newHi : newLo },
  };
}
