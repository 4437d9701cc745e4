import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TeskChartStateImpl } from '../chart-model/chart-state.ts';
import { repeatOptions, repeatRowOptions, spanOfAnswers } from './repeat-prompts.ts';

test('repeats are offered by the rows and stitch numbers they cover, spans made of two ends either way', () => {
  const chart = new TeskChartStateImpl();
  chart.resetChart();
  chart.setKnittingMode('flat-ws-start');
  const a = chart.addRepeatGroup({
    repeatCount: 2,
    rows: { 1: { startCol: 2, endCol: 6 }, 3: { startCol: 0, endCol: 4 } },
  });
  assert.deepEqual(
    repeatOptions(chart).map(({ value, label }) => ({ value, label })),
    [{ value: a, label: 'Repeat 1: rows 2–4, stitches 1–6' }],
  );
  assert.deepEqual(
    repeatRowOptions(chart).map(({ value, label }) => ({ value, label })),
    [
      { value: { groupId: a, row: 1 }, label: 'Row 2: stitches 3–6' },
      { value: { groupId: a, row: 3 }, label: 'Row 4: stitches 1–4' },
    ],
  );
  // Two ends in either order: the chart's span from the left one to just past the right one.
  assert.deepEqual(spanOfAnswers({ row: 0, firstStitch: 7, lastStitch: 3 }), { row: 0, startCol: 3, endCol: 8 });
  assert.deepEqual(spanOfAnswers({ row: 0, firstStitch: 3, lastStitch: 3 }), { row: 0, startCol: 3, endCol: 4 });
});
