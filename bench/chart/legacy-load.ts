// Loading a full legacy chart file (1000 columns x 2000 rows, about 43 MB): version 1 (one flat
// cell list) and version 4 (rows), from the file's bytes to the chart state (decode, parse,
// migrate, check, read into the chart state).
// Run: node --import tsx bench/chart/legacy-load.ts [v1|v4]
import { performance } from 'node:perf_hooks';
import {
  IdCounter,
  TeskChartStateImpl,
  createChartSectionCodec,
  readPlainChartFile,
} from '../../web/tesk/chart-model/api.ts';
import { BENCH_YARN, benchChartRows } from './full-chart-rows.ts';
import { type FileCell } from '../../web/tesk/chart-model/chart-file-format.ts';

const RUNS = 5;
const GOAL_MS = 1000;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

/** The files are made in a function of their own, so their two million cell records are not
 *  held while they load. */
function legacyFiles(): [string, Uint8Array][] {
  const width = 1000;
  const numRows = 2000;
  const fileRows: FileCell[][] = benchChartRows(width, numRows).map((row) =>
    row.map((cell): FileCell => {
      if (cell.type === 'stitch') return { s: cell.stitchId, y: cell.yarnId };
      if (cell.type === 'continuation') return { c: [cell.anchorCol, cell.anchorRow] };
      return {};
    }),
  );
  const common = {
    meta: { title: 'Bench', createdAt: '2020-01-01T00:00:00.000Z' },
    gauge: { stitchesPerUnit: 5, rowsPerUnit: 7, unit: 'inch' },
    yarns: [{ id: BENCH_YARN, name: 'Yarn A', color: '#ff845c' }],
    knittingMode: 'flat-rs-start',
  };
  const encode = (record: unknown): Uint8Array => new TextEncoder().encode(JSON.stringify(record));
  return [
    ['v1', encode({ version: 1, ...common, dimensions: { numStitches: width, numRows }, cells: fileRows.flat() })],
    ['v4', encode({ version: 4, ...common, castOnWidth: width, rows: fileRows })],
  ];
}

const only = process.argv[2];
const lines: string[] = [];
const report = (label: string, value: string): void => {
  lines.push(`${label.padEnd(60)} ${value}`);
};
const ms = (n: number): string => `${n.toFixed(1)} ms`;

for (const [version, bytes] of legacyFiles()) {
  if (only !== undefined && only !== version) continue;
  const ids = new IdCounter();
  const section = createChartSectionCodec({ ids, warn: () => {} });
  const chart = new TeskChartStateImpl({ ids, section });
  const totals: number[] = [];
  const reads: number[] = [];
  const loads: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const start = performance.now();
    const checked = readPlainChartFile(bytes);
    const mid = performance.now();
    if (!checked.ok) throw checked.error;
    chart.deserialize(checked.value);
    const end = performance.now();
    totals.push(end - start);
    reads.push(mid - start);
    loads.push(end - mid);
  }
  const total = median(totals);
  report(
    `legacy ${version} file 1000 x 2000 (${(bytes.length / 1e6).toFixed(1)} MB), load median`,
    `${ms(total)} (goal ${GOAL_MS} ms, ${(total / GOAL_MS).toFixed(2)} of it)`,
  );
  report('  of which decode, parse, migrate and check, median', ms(median(reads)));
  report('  of which reading into the chart state, median', ms(median(loads)));
  report('  all runs', totals.map((t) => t.toFixed(0)).join(', '));
}

console.log(`legacy chart files, Node ${process.version}, ${RUNS} runs`);
console.log(lines.join('\n'));
