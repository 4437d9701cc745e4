import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TeskChartStateImpl } from '../chart-model/api.ts';
import { ADVANCED_FIELDS, FULLNESS_FIELD, fieldValue, fullnessOverride, shownFullness } from './simulation-fields.ts';

test('a committed field text is sent only as a finite value within the range', () => {
  const iterations = ADVANCED_FIELDS[0]!.find((f) => f.key === 'numIterations')!;
  const subdivision = ADVANCED_FIELDS[0]!.find((f) => f.key === 'subdivisionMultiplier')!;
  const table: [string, Parameters<typeof fieldValue>[1], number | null][] = [
    ['2.5', iterations, 2],
    ['150', iterations, null],
    ['0', iterations, null],
    ['0.25', subdivision, 0.25],
    ['4.01', subdivision, null],
    ['', subdivision, null],
    ['two', subdivision, null],
    ['Infinity', { min: 0, max: Infinity }, null],
    ['0.45', FULLNESS_FIELD, 0.45],
    ['0.6', FULLNESS_FIELD, null],
  ];
  for (const [text, range, value] of table) assert.equal(fieldValue(text, range), value, text);
});

test('a typed fullness holds until the gauge or the first yarn changes, then the automatic value shows', () => {
  const chart = new TeskChartStateImpl();
  chart.setGauge({ stitchesPerUnit: 5, rowsPerUnit: 7, unit: 'inch' });
  const wpi = chart.yarns[0]!.model.wpiThickness;
  const automatic = Math.max(0.08, Math.min(0.4, (0.6 * 5) / wpi));
  assert.equal(shownFullness(null, chart), automatic);
  assert.equal(fullnessOverride('0.6', chart), null);
  const override = fullnessOverride('0.45', chart)!;
  assert.deepEqual(override, { value: 0.45, spi: 5, wpi });
  assert.equal(shownFullness(override, chart), 0.45);
  chart.setGauge({ stitchesPerUnit: 6, rowsPerUnit: 7, unit: 'inch' });
  assert.notEqual(shownFullness(override, chart), 0.45);
  assert.throws(() => shownFullness(null, { gauge: chart.gauge, yarns: [] }), /renderFullnessField: palette is empty/);
});
