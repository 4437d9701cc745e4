// Where rows went through a list of row edits (cells changed, rows inserted or deleted), for
// readers that keep something per row and bring it up to date instead of starting over.

/** One change of the row log as readers that follow rows see it: a row's cells changed, or a
 *  row was inserted or deleted at an index (the rows after it moved by one). */
export interface RowEdit {
  readonly kind: 'cells' | 'insert' | 'delete';
  readonly row: number;
}

/** Row indexes before and after rows were inserted or deleted. */
export interface RowMoves {
  /** Each row's index before the edits, -1 for an inserted row. */
  readonly oldOfNew: Int32Array;
  /** Each earlier row's index now, -1 for a deleted row. */
  readonly newOfOld: Int32Array;
}

export interface FollowedRows {
  readonly numRows: number;
  /** The first and last row (in the new order) whose cells changed, that was inserted, or
   *  that a deletion left next to other rows. */
  readonly firstChangedRow: number;
  readonly lastChangedRow: number;
  /** Each row's own mark of the same. */
  readonly changed: Uint8Array;
  /** Absent when no row was inserted or deleted. */
  readonly moves: RowMoves | undefined;
}

/** Follows the edits of a chart that had `numRows` rows; undefined when an edit names a row
 *  the chart did not have then, or nothing changed. */
export function followRowEdits(edits: readonly RowEdit[], numRows: number): FollowedRows | undefined {
  const oldOf: number[] = Array.from({ length: numRows }, (_, i) => i);
  const changed: number[] = new Array<number>(numRows).fill(0);
  let moved = false;
  for (const { kind, row } of edits) {
    if (kind === 'cells') {
      if (row < 0 || row >= oldOf.length) return undefined;
      changed[row] = 1;
    } else if (kind === 'insert') {
      if (row < 0 || row > oldOf.length) return undefined;
      oldOf.splice(row, 0, -1);
      changed.splice(row, 0, 1);
      moved = true;
    } else {
      if (row < 0 || row >= oldOf.length) return undefined;
      oldOf.splice(row, 1);
      changed.splice(row, 1);
      // The row now above the gap is worked from other loops; with none above, the last row's
      // end-of-chart checks change.
      if (row < changed.length) changed[row] = 1;
      else if (row > 0) changed[row - 1] = 1;
      moved = true;
    }
  }
  const first = changed.indexOf(1);
  if (first < 0) return undefined;
  const last = changed.lastIndexOf(1);
  const marks = Uint8Array.from(changed);
  const base = { numRows: oldOf.length, firstChangedRow: first, lastChangedRow: last, changed: marks };
  if (!moved) return { ...base, moves: undefined };
  const oldOfNew = Int32Array.from(oldOf);
  const newOfOld = new Int32Array(numRows).fill(-1);
  oldOfNew.forEach((old, now) => {
    if (old >= 0) newOfOld[old] = now;
  });
  return { ...base, moves: { oldOfNew, newOfOld } };
}
