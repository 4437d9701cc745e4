// The yarns a chart uses, in order of first use row by row, kept per row so that a stroke's
// few changed rows are read again instead of every cell of a full chart.
import { followRowEdits, type ChartCell, type RowEdit, type Yarn } from '../chart-model/api.ts';

export interface YarnUseSource {
  readonly revision: number;
  readonly cells: readonly (readonly ChartCell[])[];
  readonly yarns: readonly Yarn[];
  rowsChangedSince(revision: number): number[] | null;
  /** As rowsChangedSince, passing over changes that touch no cell (a recolour). */
  rowsWithCellChangesSince?(revision: number): ReadonlySet<number> | null;
  /** The row edits since a revision, rows inserted and deleted among them. */
  rowEditsSince?(revision: number): readonly RowEdit[] | null;
}

function rowYarnIds(row: readonly ChartCell[]): string[] {
  const ids: string[] = [];
  for (const cell of row) {
    if (cell.type === 'stitch' && !ids.includes(cell.yarnId)) ids.push(cell.yarnId);
  }
  return ids;
}

export class YarnsInUse {
  private rows: string[][] = [];
  private revision = -1;

  /** The yarns of the palette used by a cell, in order of first use. */
  read(chart: YarnUseSource): Yarn[] {
    this.refresh(chart);
    const byId = new Map(chart.yarns.map((yarn) => [yarn.id, yarn]));
    const seen = new Set<string>();
    const used: Yarn[] = [];
    for (const ids of this.rows) {
      for (const id of ids) {
        if (seen.has(id)) continue;
        seen.add(id);
        const yarn = byId.get(id);
        if (yarn !== undefined) used.push(yarn);
      }
    }
    return used;
  }

  private refresh(chart: YarnUseSource): void {
    if (chart.revision === this.revision) return;
    const cells = chart.cells;
    if (this.revision >= 0 && this.followRows(chart)) {
      this.revision = chart.revision;
      return;
    }
    const changed =
      this.revision < 0
        ? null
        : chart.rowsWithCellChangesSince
          ? chart.rowsWithCellChangesSince(this.revision)
          : chart.rowsChangedSince(this.revision);
    if (changed === null || cells.length !== this.rows.length) {
      this.rows = cells.map(rowYarnIds);
    } else {
      for (const row of changed) if (row >= 0 && row < cells.length) this.rows[row] = rowYarnIds(cells[row]!);
    }
    this.revision = chart.revision;
  }

  /** Moves the rows' yarns with rows inserted or deleted and reads again the rows that
   *  changed; false when the edits cannot be followed (or none moved a row). */
  private followRows(chart: YarnUseSource): boolean {
    const edits = chart.rowEditsSince?.(this.revision);
    if (edits == null || !edits.some((edit) => edit.kind !== 'cells')) return false;
    const followed = followRowEdits(edits, this.rows.length);
    const cells = chart.cells;
    if (followed?.moves === undefined || followed.numRows !== cells.length) return false;
    const { oldOfNew } = followed.moves;
    this.rows = Array.from(oldOfNew, (old, row) =>
      old < 0 || followed.changed[row] !== 0 ? rowYarnIds(cells[row]!) : this.rows[old]!,
    );
    return true;
  }
}
