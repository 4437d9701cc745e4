// Chart problems and chart file figures: a full problems run over a full chart (1000 columns x
// 2000 rows of knits, purls, cables, decreases with yarn overs, and short-row blocks), the
// same on the largest chart edited at frame rate (200 x 200), the full chart's problems after a
// one-cell edit at the top and the middle, and loading a full legacy
// chart file (decode, parse, migrate, check, read into the chart state).
// Run: node --import tsx bench/problems/problems.ts
import { performance } from 'node:perf_hooks';
import {
  DEFAULT_GAUGE,
  IdCounter,
  TeskChartStateImpl,
  createChartSectionCodec,
  defaultYarnModel,
  readPlainChartFile,
  stitchCell,
  continuationCell,
  EMPTY_CELL,
  type ChartCell,
  type FileCell,
} from '../../web/tesk/chart-model/api.ts';
import { ChartProblemsService, computeChartProblems } from '../../web/tesk/chart-problems/api.ts';

const RUNS = 7;
const YARN = 'id_1';

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

function medianMs(fn: () => void, runs = RUNS): number {
  return median(
    Array.from({ length: runs }, () => {
      const start = performance.now();
      fn();
      return performance.now() - start;
    }),
  );
}

/** Ten columns that work and make ten loops: k, p, a 2/2 cable, p, yo, k2tog, k. */
const MOTIF = ['knit', 'purl', '2/2 LC', '>', '>', '>', 'purl', 'yo', 'k2tog', 'knit'];

function motifRow(width: number, row: number): ChartCell[] {
  const cells: ChartCell[] = [];
  for (let col = 0; col < width; col++) {
    const id = MOTIF[col % MOTIF.length]!;
    cells.push(id === '>' ? continuationCell(col - (col % MOTIF.length) + 2, row) : stitchCell(id, YARN));
  }
  return cells;
}

/** Every 50 rows a short-row block: a right-side pass that turns halfway (the left half
 *  held), and the pass back over the worked half. */
function rowsOf(width: number, numRows: number): ChartCell[][] {
  const half = Math.floor(width / 2);
  const rows: ChartCell[][] = [];
  for (let row = 0; row < numRows; row++) {
    const block = row % 50;
    if ((block === 10 || block === 11) && row + 2 < numRows) {
      const cells: ChartCell[] = new Array<ChartCell>(width).fill(EMPTY_CELL);
      for (let col = half; col < width; col++) cells[col] = stitchCell('knit', YARN);
      if (block === 10) cells[half - 1] = stitchCell('turnl', YARN);
      rows.push(cells);
    } else {
      rows.push(motifRow(width, row));
    }
  }
  return rows;
}

function chartOf(width: number, numRows: number, service = new ChartProblemsService()): TeskChartStateImpl {
  const chart = new TeskChartStateImpl({ problems: service.engine });
  chart.replaceContents({
    cells: rowsOf(width, numRows),
    castOnWidth: width,
    knittingMode: 'flat-rs-start',
    roundForm: null,
    gauge: DEFAULT_GAUGE,
    yarns: [{ id: YARN, name: 'Yarn A', color: '#ff845c', model: defaultYarnModel(YARN, 'Yarn A', '#ff845c') }],
    repeatGroups: [],
    meta: { title: 'Bench', createdAt: '2024-01-01T00:00:00.000Z' },
  });
  return chart;
}

const lines: string[] = [];
const report = (label: string, value: string): void => {
  lines.push(`${label.padEnd(60)} ${value}`);
};
const ms = (n: number): string => `${n.toFixed(2)} ms`;

// Problems on every edit (first, before the full charts fill the heap): a 200 x 200 chart, one cell written and the list read again.
{
  const service = new ChartProblemsService();
  const chart = chartOf(200, 200, service);
  let flip = false;
  const edit = (): void => {
    flip = !flip;
    chart.setStitch(1, 100, flip ? 'knit' : 'purl', YARN);
    service.groups(chart);
    service.cellMarks(chart);
  };
  for (let i = 0; i < 20; i++) edit();
  report('problems after one edit, 200 x 200 (target well under 16 ms), median', ms(medianMs(edit, 41)));
}

// Problems, full chart.
{
  const chart = chartOf(1000, 2000);
  const problems = computeChartProblems(chart);
  report('problems 1000 x 2000 (2 M cells, problems found)', String(problems.length));
  report('problems run 1000 x 2000, median', ms(medianMs(() => computeChartProblems(chart))));
}

// Problems after a one-cell edit of the full chart, brought up to date from the walk before
// the edit: a stitch swapped for one working as many loops, at the top, the middle and row 0
// (where the cast-on is read, so the whole chart is walked again).
{
  const service = new ChartProblemsService();
  const chart = chartOf(1000, 2000, service);
  service.groups(chart);
  const GOAL_MS = 16;
  for (const [place, row] of [
    ['top', 1999],
    ['middle', 1000],
    ['bottom (row 0)', 0],
  ] as const) {
    let flip = false;
    const edit = (): void => {
      flip = !flip;
      chart.setStitch(0, row, flip ? 'purl' : 'knit', YARN);
      service.groups(chart);
      service.cellMarks(chart);
    };
    const median = medianMs(edit, 9);
    report(
      `problems after a one-cell edit at the ${place}, 1000 x 2000, median`,
      `${ms(median)} (goal ${GOAL_MS} ms, ${(median / GOAL_MS).toFixed(2)} of it)`,
    );
  }
}

// Problems, full chart with every row written out from a repeat span.
{
  const chart = chartOf(500, 2000);
  const groupRows: Record<string, { startCol: number; endCol: number }> = {};
  for (let row = 0; row < 2000; row++) {
    const block = row % 50;
    if (block !== 10 && block !== 11) groupRows[String(row)] = { startCol: 0, endCol: 500 };
  }
  chart.addRepeatGroup({ rows: groupRows, repeatCount: 2 });
  const problems = computeChartProblems(chart);
  report('problems 500 x 2000 expanded x2 (problems found)', String(problems.length));
  report('problems run 500 x 2000 expanded to 1000, median', ms(medianMs(() => computeChartProblems(chart))));
}

// A full legacy file: version 1 (one flat cell list) and version 4 (rows). The files are made in
// a function of their own, so their two million cell records are not held while they load.
function legacyFiles(): [string, Uint8Array][] {
  const width = 1000;
  const numRows = 2000;
  const fileRows: FileCell[][] = rowsOf(width, numRows).map((row) =>
    row.map((cell): FileCell => {
      if (cell.type === 'stitch') return { s: cell.stitchId, y: cell.yarnId };
      if (cell.type === 'continuation') return { c: [cell.anchorCol, cell.anchorRow] };
      return {};
    }),
  );
  const common = {
    meta: { title: 'Bench', createdAt: '2020-01-01T00:00:00.000Z' },
    gauge: { stitchesPerUnit: 5, rowsPerUnit: 7, unit: 'inch' },
    yarns: [{ id: YARN, name: 'Yarn A', color: '#ff845c' }],
    knittingMode: 'flat-rs-start',
  };
  return [
    [
      'v1',
      new TextEncoder().encode(
        JSON.stringify({
          version: 1,
          ...common,
          dimensions: { numStitches: width, numRows },
          cells: fileRows.flat(),
        }),
      ),
    ],
    ['v4', new TextEncoder().encode(JSON.stringify({ version: 4, ...common, castOnWidth: width, rows: fileRows }))],
  ];
}
{
  const files = legacyFiles();
  for (const [version, bytes] of files) {
    const ids = new IdCounter();
    const section = createChartSectionCodec({ ids, warn: () => {} });
    const chart = new TeskChartStateImpl({ ids, section });
    let read = 0;
    let loaded = 0;
    const total = medianMs(() => {
      const start = performance.now();
      const checked = readPlainChartFile(bytes);
      const mid = performance.now();
      if (!checked.ok) throw checked.error;
      chart.deserialize(checked.value);
      read = mid - start;
      loaded = performance.now() - mid;
    }, 3);
    report(
      `legacy ${version} file 1000 x 2000 (${(bytes.length / 1e6).toFixed(1)} MB), load median`,
      `${ms(total)} (goal 1000 ms, ${(total / 1000).toFixed(2)} of it)`,
    );
    report(`  of which decode, parse, migrate and check (last run)`, ms(read));
    report(`  of which reading into the chart state (last run)`, ms(loaded));
  }
}

console.log(lines.join('\n'));
