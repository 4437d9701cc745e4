import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  TeskChartStateImpl,
  analyzeRepeats,
  expandRepeats,
  expandedCellCount,
  expandedChartView,
  expandedRowWidth,
  expandedToSourceColumn,
  expandedTotals,
  physicalChartSize,
  type ChartCell,
  type RepeatGroup,
} from './api.ts';
import { expandedRowWidth as physicalRowWidth } from './repeats.ts';

/** A chart of `rows` rows, each `width` knits wide, with the given repeat groups. */
function knitChart(rows: number, width: number, groups: RepeatGroup[] = []): TeskChartStateImpl {
  const chart = new TeskChartStateImpl();
  chart.resize({ castOnWidth: width, numRows: 1 });
  chart.resizeRows(rows);
  const yarn = chart.yarns[0]!.id;
  for (let r = 1; r < rows; r++) for (let c = 0; c < width; c++) chart.setStitch(c, r, 'knit', yarn);
  chart.restoreRepeatGroups(groups);
  return chart;
}

const group = (id: string, rows: Record<string, [number, number]>, repeatCount = 2): RepeatGroup => ({
  id,
  rows: Object.fromEntries(Object.entries(rows).map(([k, [startCol, endCol]]) => [k, { startCol, endCol }])),
  repeatCount,
});

const describeCell = (cell: ChartCell): string =>
  cell.type === 'stitch' ? cell.stitchId : cell.type === 'continuation' ? `>${cell.anchorCol}` : '.';

const issueKeys = (chart: TeskChartStateImpl): string[] =>
  analyzeRepeats(chart).issues.map((i) => i.text.key.replace('tesk_problems.msg.', ''));

test('a span is written out multiplier times and every expanded column knows its source', () => {
  const chart = knitChart(2, 10, [group('g', { 0: [2, 4] }, 3)]);
  const expanded = expandRepeats(chart);
  assert.equal(expanded.rows[0]!.length, 14);
  assert.equal(expanded.rows[1]!.length, 10);
  assert.deepEqual(expanded.compactWidths, [10, 10]);
  assert.equal(expanded.hasRepeats, true);
  assert.deepEqual(expanded.sourceCols[0], [0, 1, 2, 3, 2, 3, 2, 3, 4, 5, 6, 7, 8, 9]);
  assert.deepEqual(
    [4, 6, 7, 13, 15].map((c) => expandedToSourceColumn(expanded, 0, c)),
    [2, 2, 3, 9, 11],
  );
  assert.equal(expandedRowWidth(chart, 0), 14);
  assert.equal(physicalRowWidth(chart, 1), 10);
  assert.deepEqual(expandedTotals(chart), { cellCount: 24, maxWidth: 14 });
  assert.deepEqual(physicalChartSize(chart), expandedTotals(chart));
  assert.equal(expandedCellCount(chart), 24);
  assert.equal(chart.castOnConsumed(), 14);
});

test('a span reaching past the row is cut to it; one wholly past it is ignored', () => {
  const cut = analyzeRepeats(knitChart(1, 10, [group('g', { 0: [8, 20] })]));
  assert.deepEqual(cut.spans[0], { groupId: 'g', startCol: 8, endCol: 10 });
  assert.deepEqual(cut.issues, []);
  const past = analyzeRepeats(knitChart(1, 10, [group('g', { 0: [12, 20] })]));
  assert.equal(past.spans[0], undefined);
  assert.deepEqual(past.issues, []);
});

test('cables: a boundary inside one is refused; a whole cable is copied with its own anchors', () => {
  const chart = knitChart(1, 10);
  chart.placeCable(2, 0, '2/2 LC', chart.yarns[0]!.id);
  chart.restoreRepeatGroups([group('g', { 0: [3, 8] })]);
  const [issue] = analyzeRepeats(chart).issues;
  assert.deepEqual(issue, {
    row: 0,
    fromCol: 3,
    toCol: 7,
    text: { key: 'tesk_problems.msg.repeat_cuts_stitch', params: { row: 1 } },
  });
  assert.equal(expandRepeats(chart).hasRepeats, false);

  chart.restoreRepeatGroups([group('g', { 0: [2, 6] })]);
  const row = expandRepeats(chart).rows[0]!.map(describeCell).join(' ');
  assert.equal(row, 'knit knit 2/2 LC >2 >2 >2 2/2 LC >6 >6 >6 knit knit knit knit');
  assert.equal(chart.castOnConsumed(), 14);
});

test('placement problems: each kind with its row, columns and parameters', () => {
  const chart = knitChart(3, 10);
  const yarn = chart.yarns[0]!.id;
  chart.setStitch(5, 2, 'turnl', yarn);
  const cases: [RepeatGroup[], string[], unknown?][] = [
    [
      [group('a', { 0: [0, 2] }, 3), group('b', { 1: [0, 2] }, 4)],
      ['repeat_multiplier_mismatch'],
      { row: 2, multiplier: 4, shared: 3 },
    ],
    [[group('a', { 1: [0, 2] }, 1)], ['repeat_multiplier_invalid'], { row: 2, multiplier: 1, min: 2, max: 100 }],
    [[group('a', { 0: [0, 2], 7: [0, 2] })], ['repeat_row_out_of_range'], { row: 8, last: 3 }],
    [[group('a', { 0: [0, 2], x: [0, 2] })], ['repeat_row_out_of_range'], { row: 'x', last: 3 }],
    [[group('a', { 0: [4, 4] })], ['repeat_span_invalid'], { row: 1, start: '4', end: '4' }],
    [[group('a', { 0: [0, 1001] })], ['repeat_span_invalid'], { row: 1, start: '0', end: '1001' }],
    [[group('a', { 0: [0.5, 3] })], ['repeat_span_invalid'], { row: 1, start: '0.5', end: '3' }],
    [[group('a', { 0: [0, 2] }), group('b', { 0: [1, 5] })], ['repeat_span_duplicate'], { row: 1 }],
    [[group('a', { 2: [4, 8] })], ['repeat_contains_turn'], { row: 3 }],
  ];
  for (const [groups, keys, params] of cases) {
    chart.restoreRepeatGroups(groups);
    const analysis = analyzeRepeats(chart);
    assert.deepEqual(issueKeys(chart), keys, JSON.stringify(groups));
    assert.deepEqual(analysis.issues[0]!.text.params, params, keys[0]);
    assert.equal(expandRepeats(chart).hasRepeats, false, keys[0]);
  }
  chart.restoreRepeatGroups([group('a', { 0: [0, 2] }), group('b', { 0: [1, 5] })]);
  assert.deepEqual(
    analyzeRepeats(chart).issues.map((i) => [i.row, i.fromCol, i.toCol]),
    [[0, 0, 4]],
  );
});

test('a span whose expanded row would pass 1000 cells is refused with the limit', () => {
  const chart = knitChart(1, 501, [group('g', { 0: [0, 500] })]);
  assert.deepEqual(
    analyzeRepeats(chart).issues.map((i) => i.text.params),
    [{ row: 1, width: 1001, limit: 1000 }],
  );
  chart.restoreRepeatGroups([group('g', { 0: [0, 499] })]);
  assert.deepEqual(analyzeRepeats(chart).issues, []);
  assert.equal(expandedRowWidth(chart, 0), 1000);
});

test('the expanded view reads like the chart with its repeats written out', () => {
  const chart = knitChart(2, 6, [group('g', { 1: [0, 3] }, 2)]);
  const view = expandedChartView(chart);
  assert.equal(view.getRowWidth(1), 9);
  assert.equal(view.getRowWidth(0), 6);
  assert.equal(view.numStitches, 9);
  assert.deepEqual(view.repeatGroups, []);
  assert.deepEqual(view.getCell(20, 1), { type: 'no-stitch' });
  assert.throws(() => view.getRowWidth(2), { message: 'Row out of bounds: 2' });
  assert.equal(view.knittingMode, 'flat-rs-start');
  assert.equal(view.yarns, chart.yarns);
  assert.equal(view.castOnConsumed(), 6, 'methods other than the expanded ones run on the chart');
  assert.equal(view.cells[1]!.length, 9);
});
