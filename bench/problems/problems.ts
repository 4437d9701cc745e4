// Chart problems figures: a full problems run over a full chart (1000 columns x 2000 rows of
// knits, purls, cables, decreases with yarn overs, and short-row blocks), the same on the
// largest chart edited at frame rate (200 x 200), and the full chart's problems after a
// one-cell edit at the top and the middle. Loading a full legacy chart file is in
// bench/chart/legacy-load.ts.
// Run: node --import tsx bench/problems/problems.ts
import { performance } from 'node:perf_hooks';
import { DEFAULT_GAUGE, TeskChartStateImpl } from '../../web/tesk/chart-model/api.ts';
import { ChartProblemsService, computeChartProblems } from '../../web/tesk/chart-problems/api.ts';
import { BENCH_YARN as YARN, benchChartRows } from '../chart/full-chart-rows.ts';
import { defaultYarnModel } from '../../web/tesk/chart-model/yarn-model.ts';

const RUNS = 7;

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

function chartOf(width: number, numRows: number, service = new ChartProblemsService()): TeskChartStateImpl {
  const chart = new TeskChartStateImpl({ problems: service.engine });
  chart.replaceContents({
    cells: benchChartRows(width, numRows),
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

console.log(lines.join('\n'));
