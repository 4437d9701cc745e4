import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CellEdit, TeskChartStateImpl, applyCellDeltas, stitchCell, type CellDelta, type ChartCell } from './api.ts';

/** Every cell of the first 60 rows and 40 columns. */
const grid = (chart: TeskChartStateImpl): ChartCell[][] =>
  Array.from({ length: 60 }, (_, row) => Array.from({ length: 40 }, (_, col) => chart.getCell(col, row)));

test('a large edit, kept packed, applies, inverts and lists its deltas as the list it was made from', () => {
  const chart = new TeskChartStateImpl();
  chart.resize({ castOnWidth: 40, numRows: 60 });
  const yarn = chart.yarns[0]!.id;
  const start = grid(chart);
  // Every cell once, then a band of them a second time (a later delta over an earlier one).
  const deltas: CellDelta[] = [];
  const now = grid(chart);
  const write = (col: number, row: number, stitchId: string) => {
    const after = chart.shareCell(stitchCell(stitchId, yarn));
    deltas.push({ col, row, before: now[row]![col]!, after });
    now[row]![col] = after;
  };
  for (let row = 0; row < 60; row++)
    for (let col = 0; col < 40; col++) write(col, row, (col + row) % 2 ? 'purl' : 'knit');
  for (let col = 0; col < 40; col++) write(col, 7, 'yo');
  const edit = new CellEdit(deltas);
  assert.equal(edit.size, deltas.length);
  assert.deepEqual(edit.deltas, deltas);
  assert.deepEqual(
    edit.cells(),
    deltas.map(({ col, row, after }) => ({ col, row, cell: after })),
  );
  assert.deepEqual(
    edit.invert().deltas,
    [...deltas].reverse().map(({ col, row, before, after }) => ({ col, row, before: after, after: before })),
  );

  const reference = new TeskChartStateImpl();
  reference.resize({ castOnWidth: 40, numRows: 60 });
  applyCellDeltas(reference, deltas);
  edit.apply(chart);
  assert.deepEqual(grid(chart), grid(reference));
  assert.equal(chart.getCell(3, 7), chart.shareCell(stitchCell('yo', yarn)));
  edit.invert().apply(chart);
  assert.deepEqual(grid(chart), start);
});
