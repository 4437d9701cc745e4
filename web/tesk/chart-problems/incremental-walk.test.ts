// The problems of a chart brought up to date after each edit equal a walk of the whole chart,
// over seeded random edits of seeded random charts in every mode and round form.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  stitchCell,
  type ChartProblem,
  type KnittingMode,
  type RoundForm,
  type TeskChartStateImpl,
} from '../chart-model/api.ts';
import { deleteRowRange, insertRowsAtGap } from '../chart-model/api.ts';
import { chartProblemsMemo, chartProblemsReport } from './chart-problems.ts';
import { CHECKPOINT_ROWS } from './loop-walk.ts';
import { chartOf } from './test-charts.ts';

/** A tiny seeded generator (mulberry32). */
function seeded(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const WIDTH = 12;
const ROWS = 3 * CHECKPOINT_ROWS + 7;
/** Mostly knits and purls (rows that work as they should), some of everything else. */
const RARE = ['yo', 'k2tog', 'ssk', 'm1l', 'sl2yo', 'bo', 'co', '2/2_LC', 'TL', 'TR', '.'];

function randomRow(random: () => number): string {
  const tokens: string[] = [];
  while (tokens.length < WIDTH) {
    const roll = random();
    const token = roll < 0.9 ? (roll < 0.45 ? 'k' : 'p') : RARE[Math.floor(random() * RARE.length)]!;
    if (token === '2/2_LC') tokens.push(token, '>', '>', '>');
    else tokens.push(token);
  }
  return tokens
    .slice(0, WIDTH)
    .join(' ')
    .replace(/ >( >)*$/, '');
}

function randomChart(random: () => number): string[] {
  return Array.from({ length: ROWS }, (_, r) =>
    random() < 0.85 || r === 0 ? Array.from({ length: WIDTH }, () => 'k').join(' ') : randomRow(random),
  );
}

/** One cell edit, now and then a whole row or a structural one. */
function randomEdit(chart: TeskChartStateImpl, random: () => number): void {
  const yarn = chart.yarns[0]!.id;
  const row = Math.floor(random() * chart.numRows);
  const col = Math.floor(random() * WIDTH);
  const roll = random();
  if (roll < 0.55) chart.setStitch(col, row, random() < 0.5 ? 'knit' : 'purl', yarn);
  else if (roll < 0.75) chart.setStitch(col, row, RARE.slice(0, 7)[Math.floor(random() * 7)]!, yarn);
  else if (roll < 0.8 && col + 4 <= WIDTH) chart.placeCable(col, row, '2/2 LC', yarn);
  else if (roll < 0.85 && col < chart.getRowWidth(row)) chart.clearCell(col, row);
  else if (roll < 0.88) chart.setStitch(col, row, random() < 0.5 ? 'turnl' : 'turnr', yarn);
  else if (roll < 0.9) chart.insertRow(row);
  else if (roll < 0.92) chart.deleteRow(row);
  else if (roll < 0.94) chart.insertStitchInRow(col, row, 'knit', yarn);
  else if (roll < 0.96) chart.deleteStitchInRow(col, row);
  else if (roll < 0.98) chart.setRowCells(row, []);
  else
    chart.setRowCells(
      row,
      Array.from({ length: WIDTH }, () => stitchCell('bo', yarn)),
    );
}

const shown = (chart: TeskChartStateImpl) =>
  chart.chartProblems().map((p) => [p.row, p.fromCol, p.toCol, p.severity, p.text, p.message]);

const MODES: [KnittingMode, RoundForm | undefined][] = [
  ['flat-rs-start', undefined],
  ['flat-ws-start', undefined],
  ['flat-slide-rs-start', undefined],
  ['flat-slide-ws-start', undefined],
  ['round', 'tube'],
  ['round', 'hat'],
  ['round', 'flat'],
];

/** Over seeded random charts in every mode and form, `steps` rounds of one or a few edits,
 *  the problems and depths after each equal to a walk of the whole chart. */
function editsMatchWholeWalks(
  seeds: readonly number[],
  steps: number,
  most: number,
  edit: (chart: TeskChartStateImpl, random: () => number) => void,
): void {
  for (const [mode, form] of MODES) {
    for (const seed of seeds) {
      const random = seeded(seed);
      const { chart, service } = chartOf(randomChart(random), form === undefined ? { mode } : { mode, form });
      for (let step = 0; step < steps; step++) {
        // Mostly one edit between two looks at the problems, sometimes a few.
        const edits = random() < 0.7 ? 1 : 2 + Math.floor(random() * (most - 1));
        for (let i = 0; i < edits; i++) edit(chart, random);
        const label = `${mode} ${form ?? ''} seed ${seed} step ${step}`;
        const whole = chartProblemsReport(readerOf(chart));
        assert.deepEqual(
          shown(chart),
          whole.problems.map((p) => [p.row, p.fromCol, p.toCol, p.severity, p.text, p.message]),
          label,
        );
        assert.deepEqual([...service.yarnOverDepths(chart)].sort(), [...whole.yarnOverDepths].sort(), label);
      }
    }
  }
}

test('problems after each edit equal the whole walk, in every mode and round form', () => {
  editsMatchWholeWalks([11, 12], 60, 4, randomEdit);
});

/** Rows inserted and deleted, one or a few at a time, with a cell edit now and then. */
function randomRowEdit(chart: TeskChartStateImpl, random: () => number): void {
  const row = Math.floor(random() * chart.numRows);
  const count = random() < 0.7 ? 1 : 2 + Math.floor(random() * 4);
  const roll = random();
  if (roll < 0.4) insertRowsAtGap(chart, row, count);
  else if (roll < 0.8) deleteRowRange(chart, row, Math.min(chart.numRows - 1, row + count - 1));
  else if (roll < 0.9) chart.setRowCells(row, chart.cells[Math.floor(random() * chart.numRows)]!.slice());
  else randomEdit(chart, random);
}

test('problems after rows are inserted and deleted equal the whole walk, and the walk resumes', () => {
  editsMatchWholeWalks([21, 22, 23], 50, 3, randomRowEdit);
  // A row deleted and one inserted in a plain tube (in the round no row changes side when
  // rows move): the walk under the edit is kept (its early states are the same objects), the
  // walk meets the earlier one a few rows past the edit, and the later states moved with
  // their rows.
  const { chart } = chartOf(
    Array.from({ length: ROWS }, () => Array.from({ length: WIDTH }, () => 'k').join(' ')),
    { mode: 'round', form: 'tube' },
  );
  let memo = chartProblemsMemo(chart);
  const C = CHECKPOINT_ROWS;
  for (const [edit, rows] of [
    [() => chart.deleteRow(2 * C + 3), [0, C, 2 * C, 3 * C - 1]],
    [() => chart.insertRow(C + 5), [0, C, 2 * C, 2 * C + 1, 3 * C]],
  ] as const) {
    const before = memo.record.checkpoints;
    edit();
    memo = chartProblemsMemo(chart, memo);
    assert.equal(memo.record.checkpoints[0], before[0]);
    assert.deepEqual(
      memo.record.checkpoints.map((state) => state.row),
      rows,
    );
  }
});

/** The chart as a plain reader, which cannot tell its changes: its walk always starts over. */
function readerOf(chart: TeskChartStateImpl) {
  return {
    numRows: chart.numRows,
    knittingMode: chart.knittingMode,
    roundForm: chart.roundForm,
    repeatGroups: chart.repeatGroups,
    stitchLibrary: chart.stitchLibrary,
    cells: chart.cells,
    getRowWidth: (row: number) => chart.getRowWidth(row),
    getCell: (col: number, row: number) => chart.getCell(col, row),
  };
}

test('a stitch put above a full bind-off and the empty rows over it is found from the bind-off row', () => {
  const k = Array.from({ length: WIDTH }, () => 'k').join(' ');
  const bo = Array.from({ length: WIDTH }, () => 'bo').join(' ');
  const rows = Array.from({ length: ROWS }, (_, r) => (r < 30 ? k : r === 30 ? bo : r < 45 ? '' : k));
  for (const [mode, form] of [
    ['flat-rs-start', undefined],
    ['round', 'hat'],
  ] as const) {
    const { chart } = chartOf(rows, form === undefined ? { mode } : { mode, form });
    for (const row of [44, 40, 33, 45]) {
      chart.chartProblems();
      if (row === 45) chart.setRowCells(row, []);
      else chart.setStitch(0, row, 'knit', chart.yarns[0]!.id);
      const whole = chartProblemsReport(readerOf(chart));
      assert.deepEqual(
        shown(chart),
        whole.problems.map((p) => [p.row, p.fromCol, p.toCol, p.severity, p.text, p.message]),
        `${mode} row ${row}`,
      );
    }
  }
});

test('problems computed in slices equal the whole walk, edits arriving mid-computation restarting them', async () => {
  const asList = (problems: readonly ChartProblem[]) =>
    problems.map((p) => [p.row, p.fromCol, p.toCol, p.severity, p.text, p.message]);
  for (const [mode, form] of MODES) {
    for (const seed of [31, 32]) {
      const random = seeded(seed);
      const slices: (() => void)[] = [];
      const sliced = chartOf(randomChart(random), { mode, ...(form === undefined ? {} : { form }), slices }).chart;
      // What the listener heard last is what shows.
      let heard: readonly ChartProblem[] = sliced.chartProblems();
      sliced.subscribeShownProblems(() => (heard = sliced.shownProblems()));
      for (let step = 0; step < 30; step++) {
        const label = `${mode} ${form ?? ''} seed ${seed} step ${step}`;
        (random() < 0.3 ? randomRowEdit : randomEdit)(sliced, random);
        const before = sliced.shownProblems();
        // A few slices, and sometimes a newer edit in the middle of the computation.
        for (let i = Math.floor(random() * 40); i > 0 && slices.length > 0; i--) slices.shift()!();
        if (slices.length > 0) {
          assert.equal(sliced.shownProblems(), before, `${label}: the last complete list shows until the new one`);
          if (random() < 0.5) randomEdit(sliced, random);
        }
        const whole = asList(chartProblemsReport(readerOf(sliced)).problems);
        const finish = random();
        if (finish < 0.3) {
          assert.deepEqual(asList(sliced.chartProblems()), whole, `${label}: finished at once`);
        } else if (finish < 0.6) {
          const answer = sliced.upToDateProblems();
          while (slices.length > 0) slices.shift()!();
          assert.deepEqual(asList(await answer), whole, `${label}: awaited`);
        } else {
          sliced.shownProblems();
          while (slices.length > 0) slices.shift()!();
        }
        assert.deepEqual(asList(sliced.shownProblems()), whole, `${label}: shown`);
        assert.equal(sliced.shownProblems(), heard, `${label}: heard`);
      }
    }
  }
});
