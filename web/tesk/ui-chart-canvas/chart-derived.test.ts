import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TeskChartStateImpl, rowHoldsTurn } from '../chart-model/api.ts';
import { ChartDerivations } from './chart-derived.ts';
import type { SpriteCache } from './cell-sprites.ts';

const sprites = { clear() {}, clearColours() {} } as unknown as SpriteCache;

test('row turns move with rows inserted and deleted and are read again where cells changed or rows were written whole', () => {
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
    // Whole rows: a turn after a run of one shared cell, a turn gone, a turn past the content.
    () => {
      const knit = chart.shareCell({ type: 'stitch', stitchId: 'knit', yarnId: yarn });
      const turn = chart.shareCell({ type: 'stitch', stitchId: 'turnl', yarnId: yarn });
      chart.batch(() => {
        chart.setRowCells(3, [knit, knit, knit, turn]);
        chart.setRowCells(1, [knit, knit]);
        chart.setRowCells(6, [knit, knit, knit, knit, knit]);
      });
    },
  ];
  for (const edit of edits) {
    edit();
    assert.deepEqual(derivations.of(chart).turns, fresh());
  }
});
