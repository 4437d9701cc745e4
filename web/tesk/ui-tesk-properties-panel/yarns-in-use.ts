// The yarns a chart uses, in order of first use row by row, kept per row so that a stroke's
// few changed rows are read again instead of every cell of a full chart.
import type { ChartCell, Yarn } from '../chart-model/api.ts';

export interface YarnUseSource {
  readonly revision: number;
  readonly cells: readonly (readonly ChartCell[])[];
  readonly yarns: readonly Yarn[];
  rowsChangedSince(revision: number): number[] | null;
  /** As rowsChangedSince, passing over changes that touch no cell (a recolour). */
  rowsWithCellChangesSince?(revision: number): ReadonlySet<number> | null;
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
}
