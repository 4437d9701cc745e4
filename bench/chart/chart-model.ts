// Chart model figures on a full chart (1000 columns x 2000 rows): cell writes per second,
// row and column insertion and deletion, a full repeat expansion, and what a row deleted or
// inserted in the middle costs the readers that follow rows: the problems brought up to date
// (flat, where every later row changes side and is walked again, and in the round, where the
// walk meets the earlier one a few rows on) and the chart's capture for undo.
// Run: node --import tsx bench/chart/chart-model.ts
import { performance } from 'node:perf_hooks';
import {
  CHART_LIMITS,
  TeskChartStateImpl,
  analyzeRepeats,
  expandRepeats,
  type RepeatGroup,
} from '../../web/tesk/chart-model/api.ts';
import { ChartProblemsService } from '../../web/tesk/chart-problems/api.ts';

const COLS = CHART_LIMITS.maxColumns;
const ROWS = CHART_LIMITS.maxRows;
const RUNS = 5;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

function time(fn: () => void): number {
  const start = performance.now();
  fn();
  return performance.now() - start;
}

function medianMs(fn: () => void, runs = RUNS): number {
  return median(Array.from({ length: runs }, () => time(fn)));
}

/** A chart of `width` columns and 2000 rows: knits and purls with a 2/2 cable every 20
 *  columns, so structural edits have continuation cells to carry. */
function fullChart(width: number): TeskChartStateImpl {
  const chart = new TeskChartStateImpl();
  chart.resize({ castOnWidth: width, numRows: ROWS });
  const yarn = chart.yarns[0]!.id;
  chart.batch(() => {
    for (let row = 0; row < ROWS; row++) {
      for (let col = 0; col < width; col++) chart.setStitch(col, row, (col + row) % 2 === 0 ? 'knit' : 'purl', yarn);
      for (let col = 8; col + 4 <= width; col += 20) chart.placeCable(col, row, '2/2 LC', yarn);
    }
  });
  return chart;
}

const fmt = (n: number, digits = 1): string => n.toFixed(digits);
const lines: string[] = [];
const report = (label: string, value: string): void => {
  lines.push(`${label.padEnd(52)} ${value}`);
};

// Cell writes: every cell of the full chart, one notification per write, then in one batch.
{
  const chart = new TeskChartStateImpl();
  chart.resize({ castOnWidth: COLS, numRows: ROWS });
  const yarn = chart.yarns[0]!.id;
  let notifications = 0;
  chart.subscribe(() => {
    notifications++;
  });
  const writeAll = (stitch: string): void => {
    for (let row = 0; row < ROWS; row++) for (let col = 0; col < COLS; col++) chart.setStitch(col, row, stitch, yarn);
  };
  const cells = COLS * ROWS;
  const single = median([time(() => writeAll('knit')), time(() => writeAll('purl')), time(() => writeAll('knit'))]);
  const batched = median([0, 1, 2].map((i) => time(() => chart.batch(() => writeAll(i % 2 === 0 ? 'purl' : 'knit')))));
  report('setStitch, each write notifying (writes/s)', fmt(cells / (single / 1000), 0));
  report('setStitch inside one batch (writes/s)', fmt(cells / (batched / 1000), 0));
  report('  notifications sent', String(notifications));
}

// Structural edits on a full chart, each timed alone (insert and delete alternate, so the
// chart keeps its size; a column insert needs one free column, so that chart is 999 wide).
function insertDeleteMs(insert: () => void, remove: () => void): [number, number] {
  const inserts: number[] = [];
  const deletes: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    inserts.push(time(insert));
    deletes.push(time(remove));
  }
  return [median(inserts), median(deletes)];
}
{
  const chart = fullChart(COLS);
  chart.addRepeatGroup({
    rows: { 10: { startCol: 0, endCol: 4 }, 1500: { startCol: 100, endCol: 104 } },
    repeatCount: 2,
  });
  const [insertMiddle, deleteMiddle] = insertDeleteMs(
    () => chart.insertRow(ROWS / 2),
    () => chart.deleteRow(ROWS / 2),
  );
  const [insertFirst, deleteFirst] = insertDeleteMs(
    () => chart.insertRow(0),
    () => chart.deleteRow(0),
  );
  report('insertRow / deleteRow at row 1000 (ms)', `${fmt(insertMiddle, 2)} / ${fmt(deleteMiddle, 2)}`);
  report('insertRow / deleteRow at row 0 (ms)', `${fmt(insertFirst, 2)} / ${fmt(deleteFirst, 2)}`);
  const yarn = chart.yarns[0]!.id;
  report(
    'numStitches after a change (ms)',
    fmt(
      medianMs(() => {
        chart.setStitch(0, 0, 'knit', yarn);
        void chart.numStitches;
      }),
      2,
    ),
  );
}
{
  const chart = fullChart(COLS - 1);
  const [insert, remove] = insertDeleteMs(
    () => chart.insertColumn(500),
    () => chart.deleteColumn(500),
  );
  report('insertColumn / deleteColumn at column 500 (ms)', `${fmt(insert, 1)} / ${fmt(remove, 1)}`);
}

// Repeat expansion: every row 500 cells with a 250-cell span worked 3 times = 1000 x 2000.
{
  const chart = fullChart(500);
  const rows: Record<string, { startCol: number; endCol: number }> = {};
  for (let row = 0; row < ROWS; row++) rows[String(row)] = { startCol: 102, endCol: 352 };
  chart.restoreRepeatGroups([{ id: 'g', rows, repeatCount: 3 } satisfies RepeatGroup]);
  const analysis = analyzeRepeats(chart);
  if (analysis.issues.length > 0) throw new Error(`bench chart has repeat issues: ${analysis.issues[0]!.text.key}`);
  let expandedCells = 0;
  const full = medianMs(() => {
    const expanded = expandRepeats(chart);
    expandedCells = expanded.rows.reduce((n, r) => n + r.length, 0);
  });
  report(
    'analyzeRepeats, 2000 spans (ms)',
    fmt(
      medianMs(() => analyzeRepeats(chart)),
      1,
    ),
  );
  report(`expandRepeats to ${expandedCells} cells, 2000 spans (ms)`, fmt(full, 1));
  report(
    'castOnConsumed with row 0 repeated (ms)',
    fmt(
      medianMs(() => chart.castOnConsumed()),
      2,
    ),
  );
}
{
  const chart = fullChart(COLS);
  report(
    'expandRepeats of a 1000 x 2000 chart, no spans (ms)',
    fmt(
      medianMs(() => expandRepeats(chart)),
      1,
    ),
  );
}

// Row edits and the readers that follow rows: a chart of mixed stitches whose every row has
// problems (a few decreases short), as the page benches use.
for (const mode of ['flat-rs-start', 'round'] as const) {
  const service = new ChartProblemsService();
  const chart = new TeskChartStateImpl({ problems: service.engine });
  const yarn = chart.yarns[0]!.id;
  const mix = ['knit', 'purl', 'knit', 'k2tog', 'yo', 'knit', 'ssk', 'purl'];
  chart.batch(() => {
    chart.resize({ castOnWidth: COLS, numRows: ROWS });
    if (mode === 'round') chart.setKnittingMode('round');
    for (let row = 0; row < ROWS; row++)
      for (let col = 0; col < COLS; col++) chart.setStitch(col, row, mix[(col * 3 + row) % mix.length]!, yarn);
  });
  const full = time(() => chart.chartProblems());
  chart.capture();
  const problems: number[] = [];
  const captures: number[] = [];
  for (let i = 0; i < 2 * RUNS; i++) {
    if (i % 2 === 0) chart.deleteRow(ROWS / 2);
    else chart.insertRow(ROWS / 2);
    problems.push(time(() => chart.chartProblems()));
    captures.push(time(() => chart.capture()));
  }
  report(`problems, whole walk, ${mode} (ms)`, fmt(full, 1));
  report(`problems after a row edit at row 1000, ${mode} (ms)`, fmt(median(problems), 1));
  report(`capture for undo after a row edit, ${mode} (ms)`, fmt(median(captures), 1));
}

console.log(`chart model, Node ${process.version}, median of ${RUNS} runs unless noted`);
for (const line of lines) console.log(line);
