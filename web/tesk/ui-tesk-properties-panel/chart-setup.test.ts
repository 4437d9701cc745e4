import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { Gauge } from '../chart-model/api.ts';
import {
  finishedSize,
  gaugeFieldValue,
  gaugeWithTyped,
  typedCastOn,
  typedRepeatMultiplier,
  typedRowCount,
} from './chart-setup.ts';

test('typed sizes are clamped into the chart limits; text that is no number changes nothing', () => {
  // [typed, cast-on, rows, repeat ×]
  const table: [string, number | null, number | null, number | null][] = [
    ['24', 24, 24, 24],
    [' 5000 ', 1000, 2000, 100],
    ['0', 1, 1, 2],
    ['-7', 1, 1, 2],
    ['12.9', 12, 12, 12],
    ['1e9', 1000, 2000, 100],
    ['Infinity', 1000, 2000, 100],
    ['-Infinity', 1, 1, 2],
    ['', null, null, null],
    ['   ', null, null, null],
    ['abc', null, null, null],
    ['12px', null, null, null],
    ['NaN', null, null, null],
  ];
  for (const [typed, castOn, rows, times] of table) {
    assert.equal(typedCastOn(typed), castOn, `cast on ${JSON.stringify(typed)}`);
    assert.equal(typedRowCount(typed), rows, `rows ${JSON.stringify(typed)}`);
    assert.equal(typedRepeatMultiplier(typed), times, `repeat × ${JSON.stringify(typed)}`);
  }
});

test('gauge fields show and store per inch, or per 10 cm for a centimetre gauge, within the unit’s range', () => {
  const cm: Gauge = { stitchesPerUnit: 2, rowsPerUnit: 3, unit: 'cm' };
  assert.equal(gaugeFieldValue(2, 'cm'), 20);
  assert.equal(gaugeFieldValue(1 / 3, 'inch'), 0.33);
  assert.deepEqual(gaugeWithTyped(cm, 'stitchesPerUnit', '25'), { ...cm, stitchesPerUnit: 2.5 });
  assert.deepEqual(gaugeWithTyped(cm, 'rowsPerUnit', '0.05'), { ...cm, rowsPerUnit: 1 / 2.54 });
  assert.deepEqual(gaugeWithTyped(cm, 'rowsPerUnit', '1e9'), { ...cm, rowsPerUnit: 100 / 2.54 });
  const inch: Gauge = { stitchesPerUnit: 5, rowsPerUnit: 7, unit: 'inch' };
  assert.deepEqual(gaugeWithTyped(inch, 'stitchesPerUnit', 'Infinity'), { ...inch, stitchesPerUnit: 100 });
  assert.deepEqual(gaugeWithTyped(inch, 'stitchesPerUnit', '0'), { ...inch, stitchesPerUnit: 1 });
  assert.equal(gaugeWithTyped(inch, 'stitchesPerUnit', 'five'), null);
});

test("the finished size has one decimal each, written in the page's language, and is left out without a gauge", () => {
  const oneDecimal = (locale: string) => (value: number) =>
    new Intl.NumberFormat(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(value);
  const gauge = { stitchesPerUnit: 5, rowsPerUnit: 8, unit: 'inch' } as const;
  assert.deepEqual(finishedSize(24, 32, gauge, oneDecimal('en')), { width: '4.8', height: '4.0' });
  assert.deepEqual(finishedSize(24, 32, gauge, oneDecimal('de')), { width: '4,8', height: '4,0' });
  assert.equal(finishedSize(24, 32, { ...gauge, stitchesPerUnit: 0 }, oneDecimal('en')), null);
});
