import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TeskChartStateImpl } from '../chart-model/api.ts';
import { YarnsInUse } from './yarns-in-use.ts';
import { yarnsInUse } from '../chart-model/palette.ts';

test('yarns in use follow stroke edits row by row and whole-chart changes alike', () => {
  const chart = new TeskChartStateImpl();
  const [first] = chart.yarns;
  const second = chart.addYarn({ name: 'B', color: '#00ff00' });
  const third = chart.addYarn({ name: 'C', color: '#0000ff' });
  const digest = new YarnsInUse();
  const ids = () => digest.read(chart).map((yarn) => yarn.id);
  const expected = () => yarnsInUse(chart.cells, chart.yarns).map((yarn) => yarn.id);

  assert.deepEqual(ids(), expected());
  chart.setStitch(3, 5, 'knit', third);
  chart.setStitch(0, 2, 'knit', second);
  assert.deepEqual(ids(), expected());
  // Every cell of row 0 repainted: the first yarn is gone from it but still used elsewhere.
  for (let col = 0; col < chart.castOnWidth; col++) chart.setStitch(col, 0, 'purl', third);
  assert.deepEqual(ids(), expected());
  chart.resize({ castOnWidth: 10, numRows: 3 });
  assert.deepEqual(ids(), expected());
  chart.removeYarn(second);
  assert.deepEqual(ids(), expected());
  // A recolour touches no cell; a recolour into another yarn's colour merges their cells.
  chart.updateYarn(third, { color: '#123456' });
  assert.deepEqual(ids(), expected());
  chart.updateYarn(third, { color: first!.color });
  assert.deepEqual(ids(), expected());
  assert.ok(first);
});

test('yarns in use move with rows inserted and deleted, cell writes between them', () => {
  const chart = new TeskChartStateImpl();
  const second = chart.addYarn({ name: 'B', color: '#00ff00' });
  const third = chart.addYarn({ name: 'C', color: '#0000ff' });
  const digest = new YarnsInUse();
  const ids = () => digest.read(chart).map((yarn) => yarn.id);
  const expected = () => yarnsInUse(chart.cells, chart.yarns).map((yarn) => yarn.id);
  chart.setStitch(0, 3, 'knit', second);
  chart.setStitch(0, 6, 'knit', third);
  assert.deepEqual(ids(), expected());
  // Row 3 (the second yarn's) goes; the third yarn's row moves up, then a row before it
  // takes the second yarn: the order of first use changes with the rows.
  chart.deleteRow(3);
  assert.deepEqual(ids(), expected());
  chart.batch(() => {
    chart.insertRow(2);
    chart.insertRow(8);
    chart.setStitch(1, 9, 'knit', second);
  });
  assert.deepEqual(ids(), expected());
  chart.deleteRow(6);
  chart.insertRow(0);
  assert.deepEqual(ids(), expected());
});
