import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TeskChartStateImpl, type KnittingMode } from '../chart-model/api.ts';
import {
  columnGapReading,
  columnReading,
  rowGapReading,
  rowReading,
  selectedColumnsPreset,
  selectedRowsPreset,
} from './chart-numbering.ts';

function chartOf(mode: KnittingMode) {
  const chart = new TeskChartStateImpl();
  chart.resize({ castOnWidth: 24, numRows: 5 });
  chart.setKnittingMode(mode);
  return chart;
}

/** A round chart whose rows 1..3 are a short-row block: 1, 2a, 2b, 2c, 3. */
function shortRowChart() {
  const chart = chartOf('round');
  const yarn = chart.yarns[0]!.id;
  chart.setStitch(0, 1, 'turnl', yarn);
  chart.setStitch(0, 2, 'turnr', yarn);
  return chart;
}

test('columns read as stitch numbers: from the right when row 0 is a right-side row', () => {
  const C = chartOf('flat-rs-start').numStitches;
  const cases: Array<[KnittingMode, string, number | null]> = [
    ['flat-rs-start', '1', C - 1],
    ['flat-rs-start', String(C), 0],
    ['flat-ws-start', '1', 0],
    ['flat-ws-start', '4', 3],
    ['flat-rs-start', '0', null],
    ['flat-rs-start', String(C + 1), null],
    ['flat-rs-start', 'x', null],
  ];
  for (const [mode, typed, col] of cases)
    assert.equal(columnReading(chartOf(mode)).read(typed), col, `${mode} ${typed}`);
  assert.deepEqual(
    { first: columnReading(chartOf('flat-rs-start')).first, last: columnReading(chartOf('flat-rs-start')).last },
    { first: '1', last: String(C) },
  );
});

test('a column gap is asked as the stitch it follows, 0 before stitch 1', () => {
  const C = chartOf('flat-rs-start').numStitches;
  const cases: Array<[KnittingMode, string, number | null]> = [
    // Worked from the right: before stitch 1 is the right edge.
    ['flat-rs-start', '0', C],
    ['flat-rs-start', '1', C - 1],
    ['flat-rs-start', String(C), 0],
    ['flat-ws-start', '0', 0],
    ['flat-ws-start', '3', 3],
    ['flat-ws-start', String(C + 1), null],
    ['flat-ws-start', '1.5', null],
  ];
  for (const [mode, typed, gap] of cases)
    assert.equal(columnGapReading(chartOf(mode)).read(typed), gap, `${mode} ${typed}`);
});

test('rows read as their labels, short rows by their letters', () => {
  const flat = chartOf('flat-rs-start');
  const short = shortRowChart();
  const cases: Array<[string, ReturnType<typeof rowReading>, string, number | null]> = [
    ['flat', rowReading(flat), '1', 0],
    ['flat', rowReading(flat), '05', 4],
    ['flat', rowReading(flat), '6', null],
    ['short', rowReading(short), '2B', 2],
    ['short', rowReading(short), '3', 4],
    // "2" names no row of a lettered block.
    ['short', rowReading(short), '2', null],
    ['short gap', rowGapReading(short), '0', 0],
    ['short gap', rowGapReading(short), '2c', 4],
    ['short gap', rowGapReading(short), '3', 5],
  ];
  for (const [name, reading, typed, index] of cases) assert.equal(reading.read(typed), index, `${name} ${typed}`);
  assert.deepEqual([rowGapReading(short).first, rowGapReading(short).last], ['0', '3']);
});

test('the selection is offered by the numbers the chart shows, with its 0-based argument', () => {
  const short = shortRowChart();
  assert.deepEqual(selectedRowsPreset(short, { col: 0, row: 1, width: 2, height: 3 }), {
    labelKey: 'action_tesk_chart.preset.selected_rows',
    values: { first: '2a', last: '2c' },
    arg: { startIndex: 1, endIndex: 3 },
  });
  assert.equal(
    selectedRowsPreset(short, { col: 0, row: 4, width: 1, height: 1 })?.labelKey,
    'action_tesk_chart.preset.selected_row',
  );
  // Columns 1..2 of a chart numbered from the right are stitches C − 2..C − 1, lower first.
  const flat = chartOf('flat-rs-start');
  const C = flat.numStitches;
  assert.deepEqual(selectedColumnsPreset(flat, { col: 1, row: 0, width: 2, height: 5 }), {
    labelKey: 'action_tesk_chart.preset.selected_columns',
    values: { first: C - 2, last: C - 1 },
    arg: { startIndex: 1, endIndex: 2 },
  });
  assert.equal(selectedRowsPreset(short, null), null);
  assert.equal(selectedColumnsPreset(short, null), null);
});
