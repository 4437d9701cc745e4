// Lays a pattern block out as chart cells over a width × height region, repeating it across
// and down. Stitch widths come from the chart's library; a stitch that would run past the
// region's right edge ends the row there (the rest stays empty).
import { EMPTY_CELL, continuationCell, stitchCell, type ChartCell } from '../chart-model/api.ts';
import type { StitchPattern } from './pattern-types.ts';

export function tilePattern(
  pattern: StitchPattern,
  width: number,
  height: number,
  yarnId: string,
  widthOf: (stitchId: string) => number,
): ChartCell[][] {
  const rows: ChartCell[][] = [];
  for (let a = 0; a < height; a++) {
    const blockRow = pattern.block[a % pattern.block.length] ?? [];
    const row: ChartCell[] = Array.from({ length: width }, () => EMPTY_CELL);
    let d = 0;
    while (d < width && blockRow.length > 0) {
      const cell = blockRow[d % blockRow.length];
      if (cell === null || cell === undefined || cell === 'no-stitch') {
        d++;
        continue;
      }
      const u = Math.max(1, widthOf(cell));
      if (d + u > width) break;
      row[d] = stitchCell(cell, yarnId);
      for (let k = 1; k < u; k++) row[d + k] = continuationCell(d, a);
      d += u;
    }
    rows.push(row);
  }
  return rows;
}
