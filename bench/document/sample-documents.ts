// What the document benches save, the same on the page and in Node: chart-like rows of JSON
// from a fixed pseudo-random sequence, and a full chart (1000 columns, 2000 rows unless told)
// of mixed stitches.

/** A fixed pseudo-random sequence of numbers below 97. */
export function sampleSequence(): () => number {
  let seed = 12345;
  return () => (seed = (seed * 1103515245 + 12345) >>> 0) % 97;
}

/** Rows of 40 cells taking about `bytes` of JSON, drawn from `next`. */
export function chartLikeRows(bytes: number, next: () => number): unknown[] {
  const stitches = ['knit', 'purl', 'k2tog', 'ssk', 'yo', 'no-stitch', 'c4f', 'c4b'];
  const rows: unknown[] = [];
  let size = 0;
  while (size < bytes) {
    const row = Array.from({ length: 40 }, () => ({ s: stitches[next() % 8], y: `id_${next() % 12}` }));
    size += JSON.stringify(row).length + 1;
    rows.push(row);
  }
  return rows;
}

interface FillableChart {
  batch(run: () => void): void;
  resize(size: { castOnWidth: number; numRows: number }): void;
  readonly yarns: ReadonlyArray<{ id: string }>;
  setStitch(col: number, row: number, stitchId: string, yarnId: string): void;
}

const STITCHES = ['knit', 'purl', 'k2tog', 'ssk', 'yo'];

/** Makes the chart `cols` x `rows` cells, each the stitch numbered `stitchAt` of five, in one change. */
function fillChart(chart: FillableChart, cols: number, rows: number, stitchAt: (col: number, row: number) => number) {
  chart.batch(() => {
    chart.resize({ castOnWidth: cols, numRows: rows });
    const yarn = chart.yarns[0]!.id;
    for (let row = 0; row < rows; row++) {
      for (let col = 0; col < cols; col++) chart.setStitch(col, row, STITCHES[stitchAt(col, row) % 5]!, yarn);
    }
  });
}

/** Makes the chart 1000 x `rows` cells of five stitches, in one change. */
export function fillMixedChart(chart: FillableChart, rows = 2000): void {
  fillChart(chart, 1000, rows, (col, row) => row * 7 + col);
}

/** Makes the chart `cols` x `rows` cells of five stitches drawn from `next`, in one change: rows
 *  that seldom repeat, unlike fillMixedChart's. */
export function fillRandomChart(chart: FillableChart, cols: number, rows: number, next: () => number): void {
  fillChart(chart, cols, rows, () => next());
}
