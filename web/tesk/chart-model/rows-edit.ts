// One change of whole rows as a value: each row's cells before and after. A region written
// across the whole chart (a fill of Select All) is kept this way rather than as a delta per
// cell: two lists of shared cells a row, no object per cell, and the lists themselves are the
// ones the chart holds or held (it shares them and never writes them in place), not copies.
import { cellsEqual, type CellDelta } from './cell-edit.ts';
import { EMPTY_CELL, type ChartCell } from './chart-types.ts';

/** What applying a rows edit needs of the chart. */
export interface RowsEditTarget {
  readonly cells: readonly (readonly ChartCell[])[];
  /** Keeps the list as the row's, shared: it is never written in place. */
  setRowCells(row: number, cells: readonly ChartCell[]): void;
  batch<T>(fn: () => T): T;
}

export interface RowWrite {
  readonly row: number;
  readonly cells: readonly ChartCell[];
  /** How many of the cells differ from the row's cells in the chart now, when the writer
   *  knows (a fill counts them as it reads the row); counted here otherwise. */
  readonly changed?: number;
}

export class RowsEdit {
  private constructor(
    private readonly rows: readonly number[],
    private readonly before: readonly (readonly ChartCell[])[],
    private readonly after: readonly (readonly ChartCell[])[],
    /** How many cells differ between before and after. */
    readonly size: number,
  ) {}

  /** Writes the rows into the chart in one batch and answers the edit that was made (only the
   *  rows that changed), or null when nothing changed. The edit keeps the written lists as its
   *  rows after, so callers hand them over and leave them be; one list may serve several rows
   *  alike. */
  static write(chart: RowsEditTarget, writes: readonly RowWrite[]): RowsEdit | null {
    const rows: number[] = [];
    const before: (readonly ChartCell[])[] = [];
    const after: (readonly ChartCell[])[] = [];
    let size = 0;
    chart.batch(() => {
      for (const { row, cells, changed: known } of writes) {
        const old = chart.cells[row]!;
        const changed = known ?? changedCells(old, cells);
        if (changed === 0) continue;
        // The chart shares the lists it is given and the one it lets go of, and writes neither
        // in place: the edit keeps both as they are.
        chart.setRowCells(row, cells);
        rows.push(row);
        before.push(old);
        after.push(cells);
        size += changed;
      }
    });
    return rows.length === 0 ? null : new RowsEdit(rows, before, after, size);
  }

  /** Writes the rows as they were (inverted) or as the edit made them. */
  apply(chart: RowsEditTarget, inverted: boolean): void {
    const cells = inverted ? this.before : this.after;
    chart.batch(() => {
      for (let i = 0; i < this.rows.length; i++) chart.setRowCells(this.rows[i]!, cells[i]!);
    });
  }

  /** The cells that changed, as deltas in row and column order. */
  deltas(): CellDelta[] {
    const out: CellDelta[] = [];
    for (let i = 0; i < this.rows.length; i++) {
      const row = this.rows[i]!;
      const [old, next] = [this.before[i]!, this.after[i]!];
      for (let col = 0; col < Math.max(old.length, next.length); col++) {
        const [was, now] = [old[col] ?? EMPTY_CELL, next[col] ?? EMPTY_CELL];
        if (!cellsEqual(was, now)) out.push({ col, row, before: was, after: now });
      }
    }
    return out;
  }
}

function changedCells(old: readonly ChartCell[], next: readonly ChartCell[]): number {
  let changed = 0;
  // Rows repeat a few shared cells: a column whose two cells are the two before it answers as
  // that column did.
  let was: ChartCell | undefined;
  let now: ChartCell | undefined;
  let differs = false;
  const width = Math.max(old.length, next.length);
  for (let col = 0; col < width; col++) {
    const a = old[col] ?? EMPTY_CELL;
    const b = next[col] ?? EMPTY_CELL;
    if (a !== was || b !== now) {
      was = a;
      now = b;
      differs = !cellsEqual(a, b);
    }
    if (differs) changed++;
  }
  return changed;
}
