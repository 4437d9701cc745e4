// How far a list of cell writes grows the chart before it is written: columns inserted at the
// left, rows inserted before row 0, rows appended at the top. Only stitch writes count, and an
// edge grows only when some write past it can actually land once shifted.
import { CHART_LIMITS, type CellWrite } from '../chart-model/api.ts';

export interface Growth {
  dCol: number;
  dRow: number;
  topRows: number;
}

export interface GrowthChart {
  readonly numStitches: number;
  readonly castOnWidth: number;
  readonly numRows: number;
}

export function hasGrowth(growth: Growth): boolean {
  return growth.dCol > 0 || growth.dRow > 0 || growth.topRows > 0;
}

export function computeGrowth(writes: readonly CellWrite[], chart: GrowthChart): Growth {
  const { maxColumns, maxRows } = CHART_LIMITS;
  let minCol = 0;
  let minRow = 0;
  let anyStitch = false;
  for (const w of writes) {
    if (w.cell.type !== 'stitch') continue;
    if (!anyStitch || w.col < minCol) minCol = w.col;
    if (!anyStitch || w.row < minRow) minRow = w.row;
    anyStitch = true;
  }
  if (!anyStitch) return { dCol: 0, dRow: 0, topRows: 0 };
  const width = Math.max(chart.numStitches, chart.castOnWidth);
  let dCol = minCol < 0 ? Math.max(0, Math.min(-minCol, maxColumns - width)) : 0;
  let dRow = minRow < 0 ? Math.max(0, Math.min(-minRow, maxRows - chart.numRows)) : 0;
  const fits = (w: CellWrite) =>
    w.cell.type === 'stitch' && w.col + dCol >= 0 && w.row + dRow >= 0 && w.row + dRow < maxRows;
  for (let changed = true; changed; ) {
    changed = false;
    if (dCol > 0 && !writes.some((w) => w.col < 0 && fits(w))) {
      dCol = 0;
      changed = true;
    }
    if (dRow > 0 && !writes.some((w) => w.row < 0 && fits(w))) {
      dRow = 0;
      changed = true;
    }
  }
  let top = -1;
  for (const w of writes) if (fits(w)) top = Math.max(top, w.row + dRow);
  const topRows = top < 0 ? 0 : Math.max(0, top + 1 - (chart.numRows + dRow));
  return { dCol, dRow, topRows };
}
