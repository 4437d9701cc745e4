// Structural operations on rows of cells that keep whole stitches whole. A stitch's extent is
// read from the cells themselves (its head and the continuation cells that name it), so a
// head written alone, a dangling continuation or an unknown id never confuses them.
import { EMPTY_CELL, PLAIN_CELLS, type CellFactory, type ChartCell, type StitchCell } from './chart-types.ts';
import type { StrayAnchor } from './row-journal.ts';

/** Columns [start, end] of the stitch under col; a lone cell is its own extent. */
export function stitchExtent(row: readonly ChartCell[], col: number): { start: number; end: number } {
  const cell = row[col];
  if (cell === undefined || cell.type === 'no-stitch') return { start: col, end: col };
  let head = col;
  if (cell.type === 'continuation') {
    head = cell.anchorCol;
    if (!(head < col && row[head]?.type === 'stitch')) return { start: col, end: col };
    for (let c = head + 1; c < col; c++) if (!namesHead(row[c], head)) return { start: col, end: col };
  }
  let end = head;
  while (namesHead(row[end + 1], head)) end++;
  return { start: head, end };
}

function namesHead(cell: ChartCell | undefined, head: number): boolean {
  return cell !== undefined && cell.type === 'continuation' && cell.anchorCol === head;
}

/** When col lies in a multi-cell stitch, every cell of that stitch becomes empty (in place).
 *  Answers whether anything changed. */
export function dissolveStitchAt(row: ChartCell[], col: number): boolean {
  const { start, end } = stitchExtent(row, col);
  if (start === end) return false;
  for (let c = start; c <= end; c++) row[c] = EMPTY_CELL;
  return true;
}

function shiftAnchors(row: ChartCell[], from: number, threshold: number, offset: number, cells: CellFactory): void {
  for (let c = from; c < row.length; c++) {
    const cell = row[c]!;
    if (cell.type === 'continuation' && cell.anchorCol >= threshold) {
      row[c] = cells.continuation(cell.anchorCol + offset, cell.anchorRow);
    }
  }
}

/** Inserts an empty column at index in every row that reaches it (in place). */
export function insertColumnIntoRows(rows: ChartCell[][], index: number, cells: CellFactory = PLAIN_CELLS): void {
  if (index < 0) throw new Error(`insertColumn: negative index ${index}`);
  for (const row of rows) {
    if (row.length < index) continue;
    if (index < row.length) dissolveStitchAt(row, index);
    row.splice(index, 0, EMPTY_CELL);
    shiftAnchors(row, index + 1, index, 1, cells);
  }
}

/** Removes column index from every row that reaches it (in place). */
export function deleteColumnFromRows(rows: ChartCell[][], index: number, cells: CellFactory = PLAIN_CELLS): void {
  if (index < 0) throw new Error(`deleteColumn: negative index ${index}`);
  for (const row of rows) {
    if (row.length <= index) continue;
    dissolveStitchAt(row, index);
    row.splice(index, 1);
    shiftAnchors(row, index, index + 1, -1, cells);
  }
}

/** A copy of the row with a whole stitch of the given width inserted at index. */
export function insertStitchIntoRow(
  row: readonly ChartCell[],
  index: number,
  rowIndex: number,
  head: StitchCell,
  width: number,
  cells: CellFactory = PLAIN_CELLS,
): ChartCell[] {
  if (index < 0) throw new Error(`insertStitchInRow: negative index ${index}`);
  if (index > row.length) throw new Error(`insertStitchInRow: index ${index} past row length ${row.length}`);
  const next = [...row];
  if (index < next.length) dissolveStitchAt(next, index);
  const stitch: ChartCell[] = [head];
  for (let k = 1; k < width; k++) stitch.push(cells.continuation(index, rowIndex));
  next.splice(index, 0, ...stitch);
  shiftAnchors(next, index + width, index, width, cells);
  return next;
}

/** A copy of the row without the whole stitch under col (one cell for an empty cell). */
export function deleteStitchFromRow(
  row: readonly ChartCell[],
  col: number,
  cells: CellFactory = PLAIN_CELLS,
): ChartCell[] {
  if (col < 0) throw new Error(`deleteStitchInRow: negative col ${col}`);
  const next = [...row];
  if (col >= next.length) return next;
  const { start, end } = stitchExtent(next, col);
  const width = end - start + 1;
  next.splice(start, width);
  shiftAnchors(next, start, end + 1, -width, cells);
  return next;
}

export interface AnchorNormalizing {
  readonly cells?: CellFactory;
  readonly firstRow?: number;
  /** Rows moved by `by`: the continuations that did not name their old row are kept. */
  readonly moved?: { readonly by: number; readonly strays: StrayAnchor[] };
  /** Answers false for a row that holds no continuation, which is then passed over. */
  readonly mayHoldContinuation?: (row: number) => boolean;
  /** The list of a row to write in place (a row that shares its list takes a copy first). */
  readonly writable: (row: number) => ChartCell[];
}

/** Sets every continuation's anchorRow to its own row, from firstRow on; only rows that change
 *  are written. */
export function normalizeAnchorRows(rows: readonly (readonly ChartCell[])[], how: AnchorNormalizing): void {
  const { cells = PLAIN_CELLS, firstRow = 0, moved, mayHoldContinuation, writable } = how;
  for (let r = firstRow; r < rows.length; r++) {
    if (mayHoldContinuation !== undefined && !mayHoldContinuation(r)) continue;
    const row = rows[r]!;
    let target: ChartCell[] | undefined;
    for (let c = 0; c < row.length; c++) {
      const cell = row[c]!;
      if (cell.type !== 'continuation' || cell.anchorRow === r) continue;
      // After rows moved by `by`, a continuation that did not name its old row is kept as it
      // was, so that moving the rows back can restore it.
      if (moved !== undefined && cell.anchorRow !== r - moved.by) moved.strays.push({ row: r, col: c, cell });
      (target ??= writable(r))[c] = cells.continuation(cell.anchorCol, r);
    }
  }
}
