import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TeskChartStateImpl, rowHoldsTurn } from '../chart-model/api.ts';
import { ChartDerivations } from './chart-derived.ts';
import type { SpriteCache } from './cell-sprites.ts';

const sprites = { clear() {}, clearColours() {} } as unknown as SpriteCache;

test('row turns move with rows inserted and deleted and are read again where cells changed', () => {
  const chart = new TeskChartStateImpl();
  const yarn = chart.yarns[0]!.id;
  const derivations = new ChartDerivations(sprites, () => false);
  const fresh = () => Array.from({ length: chart.numRows }, (_, row) => rowHoldsTurn(chart, row));
  chart.setStitch(0, 4, 'turnl', yarn);
  chart.setStitch(0, 9, 'turnr', yarn);
  assert.deepEqual(derivations.of(chart).turns, fresh());
  const edits: (() => void)[] = [
    () => chart.insertRow(2),
    () => chart.deleteRow(5),
    () =>
      chart.batch(() => {
        chart.insertRow(0);
        chart.setStitch(0, 1, 'turnr', yarn);
        chart.deleteRow(9);
      }),
    () => chart.deleteRow(chart.numRows - 1),
  ];
  for (const edit of edits) {
    edit();
    assert.deepEqual(derivations.of(chart).turns, fresh());
  }
});
