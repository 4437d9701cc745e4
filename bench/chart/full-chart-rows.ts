// The full chart the problems and legacy-load benches share: knits, purls, cables, decreases
// with yarn overs, and short-row blocks.
import { EMPTY_CELL, continuationCell, stitchCell, type ChartCell } from '../../web/tesk/chart-model/api.ts';

export const BENCH_YARN = 'id_1';

/** Ten columns that work and make ten loops: k, p, a 2/2 cable, p, yo, k2tog, k. */
const MOTIF = ['knit', 'purl', '2/2 LC', '>', '>', '>', 'purl', 'yo', 'k2tog', 'knit'];

function motifRow(width: number, row: number): ChartCell[] {
  const cells: ChartCell[] = [];
  for (let col = 0; col < width; col++) {
    const id = MOTIF[col % MOTIF.length]!;
    cells.push(id === '>' ? continuationCell(col - (col % MOTIF.length) + 2, row) : stitchCell(id, BENCH_YARN));
  }
  return cells;
}

/** Every 50 rows a short-row block: a right-side pass that turns halfway (the left half
 *  held), and the pass back over the worked half. */
export function benchChartRows(width: number, numRows: number): ChartCell[][] {
  const half = Math.floor(width / 2);
  const rows: ChartCell[][] = [];
  for (let row = 0; row < numRows; row++) {
    const block = row % 50;
    if ((block === 10 || block === 11) && row + 2 < numRows) {
      const cells: ChartCell[] = new Array<ChartCell>(width).fill(EMPTY_CELL);
      for (let col = half; col < width; col++) cells[col] = stitchCell('knit', BENCH_YARN);
      if (block === 10) cells[half - 1] = stitchCell('turnl', BENCH_YARN);
      rows.push(cells);
    } else {
      rows.push(motifRow(width, row));
    }
  }
  return rows;
}
