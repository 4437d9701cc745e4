import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  TeskChartStateImpl,
  chartHasTurns,
  chartRowLabels,
  isBriocheMode,
  isRightSideRow,
  rowEndTransition,
  rowLabels,
  rowLabelText,
  rowTransition,
  workOrderSpanToColumns,
  workOrderToColumn,
  type KnittingMode,
} from './api.ts';
import { runLetter, rowSides } from './row-direction.ts';

const SIDE = (isRS: boolean): string => (isRS ? 'RS' : 'WS');

test('side and pass end of rows 0..5 in every mode', () => {
  const cases: [KnittingMode, string, string][] = [
    ['flat-rs-start', 'RS WS RS WS RS WS', 'turn turn turn turn turn turn'],
    ['flat-ws-start', 'WS RS WS RS WS RS', 'turn turn turn turn turn turn'],
    ['flat-slide-rs-start', 'RS RS WS WS RS RS', 'slide turn slide turn slide turn'],
    ['flat-slide-ws-start', 'WS WS RS RS WS WS', 'slide turn slide turn slide turn'],
    ['round', 'RS RS RS RS RS RS', 'wrap wrap wrap wrap wrap wrap'],
  ];
  for (const [mode, sides, transitions] of cases) {
    const rows = [0, 1, 2, 3, 4, 5];
    assert.equal(rows.map((r) => SIDE(isRightSideRow(mode, r))).join(' '), sides, mode);
    assert.equal(rows.map((r) => rowTransition(mode, r)).join(' '), transitions, mode);
    assert.equal(
      rowSides(
        mode,
        rows.map(() => false),
      )
        .map(SIDE)
        .join(' '),
      sides,
      mode,
    );
  }
  assert.equal(rowEndTransition, rowTransition);
  assert.equal(isBriocheMode('flat-slide-ws-start'), true);
  assert.equal(isBriocheMode('round'), false);
});

test('slide modes refuse rows that are not whole numbers of 0 or more', () => {
  for (const row of [-1, 1.5]) {
    const message = `slide mode: row must be a non-negative integer, got ${row}`;
    assert.throws(() => isRightSideRow('flat-slide-rs-start', row), { message });
    assert.throws(() => rowTransition('flat-slide-ws-start', row), { message });
  }
});

test('row labels: flat rows are numbered plainly; short rows in the round share a round and are lettered', () => {
  const flat = rowLabels('flat-ws-start', [false, true, false]);
  assert.deepEqual(flat, [
    { isRS: false, courseNum: 1, letter: '' },
    { isRS: true, courseNum: 2, letter: '' },
    { isRS: false, courseNum: 3, letter: '' },
  ]);
  const round = rowLabels('round', [false, true, true, false, false]);
  assert.deepEqual(
    round.map((l) => l.courseNum),
    [1, 2, 2, 2, 3],
  );
  assert.deepEqual(
    round.map((l) => l.letter),
    ['', 'a', 'b', 'c', ''],
  );
  assert.deepEqual(
    round.map((l) => SIDE(l.isRS)),
    ['RS', 'RS', 'WS', 'RS', 'RS'],
  );
  assert.deepEqual(round.map(rowLabelText), ['1', '2a', '2b', '2c', '3']);
});

test('a run of more than 26 short rows continues the letters in bijective base 26', () => {
  assert.deepEqual([0, 25, 26, 27, 51, 52, 701, 702].map(runLetter), ['a', 'z', 'aa', 'ab', 'az', 'ba', 'zz', 'aaa']);
  const labels = rowLabels('round', [...new Array<boolean>(27).fill(true), false]);
  assert.equal(labels[26]!.letter, 'aa');
  assert.equal(labels[27]!.letter, 'ab');
  assert.ok(labels.every((l) => l.courseNum === 1));
});

test('labels read from a chart: turn stitches make short rows', () => {
  const chart = new TeskChartStateImpl();
  chart.resize({ castOnWidth: 4, numRows: 5 });
  chart.setKnittingMode('round');
  const yarn = chart.yarns[0]!.id;
  assert.equal(chartHasTurns(chart), false);
  chart.setStitch(0, 1, 'turnl', yarn);
  chart.setStitch(0, 2, 'turnr', yarn);
  assert.equal(chartHasTurns(chart), true);
  assert.deepEqual(chartRowLabels(chart).map(rowLabelText), ['1', '2a', '2b', '2c', '3']);
  assert.deepEqual(rowLabels(chart), chartRowLabels(chart));
});

test('work order: right-side rows are read from the right', () => {
  assert.equal(workOrderToColumn(true, 10, 0), 9);
  assert.equal(workOrderToColumn(false, 10, 0), 0);
  assert.equal(workOrderToColumn('flat-ws-start', 0, 10, 3), 3);
  assert.equal(workOrderToColumn('flat-rs-start', 0, 10, 3), 6);
  assert.throws(() => workOrderToColumn(true, 10, 10), {
    message: 'workOrderToColumn: workIndex 10 out of range for rowWidth 10',
  });
  assert.throws(() => workOrderToColumn(true, 0, 0), {
    message: 'workOrderToColumn: rowWidth must be positive, got 0',
  });
  assert.deepEqual(workOrderSpanToColumns(true, 10, 2, 5), { startCol: 5, endCol: 8 });
  assert.deepEqual(workOrderSpanToColumns(false, 10, 2, 5), { startCol: 2, endCol: 5 });
  assert.throws(() => workOrderSpanToColumns(true, 10, 4, 11), {
    message: 'workOrderSpanToColumns: span [4, 11) out of range for rowWidth 10',
  });
  assert.throws(() => workOrderSpanToColumns(false, 10, 5, 4), {
    message: 'workOrderSpanToColumns: span [5, 4) out of range for rowWidth 10',
  });
});
