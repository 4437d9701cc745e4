// A rows edit keeps the rows before and after without copying them: the chart lets go of a
// row's list when it is written whole, and the edit keeps the caller's list, so edits the chart
// makes in place afterwards leave the edit's rows as they were.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RowsEdit, TeskChartStateImpl, type ChartCell, type RowsEditTarget } from './api.ts';

const ids = (rows: readonly (readonly ChartCell[])[]) =>
  rows.map((row) => row.map((c) => (c.type === 'stitch' ? c.stitchId : c.type)).join(' '));

test('a rows edit undoes and redoes exactly after the chart wrote the same rows in place', () => {
  const chart = new TeskChartStateImpl();
  const yarn = chart.yarns[0]!.id;
  chart.resize({ castOnWidth: 3, numRows: 2 });
  chart.batch(() => {
    for (let row = 0; row < 2; row++) for (let col = 0; col < 3; col++) chart.setStitch(col, row, 'knit', yarn);
  });
  const before = ids(chart.cells);
  const purl = chart.shareCell({ type: 'stitch', stitchId: 'purl', yarnId: yarn });
  const written = [purl, purl, purl];
  const edit = RowsEdit.write(chart, [
    { row: 0, cells: written },
    { row: 1, cells: chart.cells[1]! },
  ])!;
  assert.equal(edit.size, 3, 'only the cells that changed count');
  const after = ids(chart.cells);
  // In place, on the row the edit wrote and after an undo on the row it put back.
  chart.setStitch(1, 0, 'yo', yarn);
  edit.apply(chart, true);
  assert.deepEqual(ids(chart.cells), before);
  chart.setStitch(2, 0, 'ssk', yarn);
  edit.apply(chart, false);
  assert.deepEqual(ids(chart.cells), after);
  edit.apply(chart, true);
  assert.deepEqual(ids(chart.cells), before);
});

test('a rows edit copies the rows of a target that keeps the lists it is given', () => {
  const knit: ChartCell = { type: 'stitch', stitchId: 'knit', yarnId: 'y' };
  const purl: ChartCell = { type: 'stitch', stitchId: 'purl', yarnId: 'y' };
  const rows: ChartCell[][] = [[knit, knit]];
  const target: RowsEditTarget = {
    cells: rows,
    setRowCells: (row, cells) => void (rows[row] = cells as ChartCell[]),
    batch: (fn) => fn(),
  };
  const given = [purl, purl];
  const edit = RowsEdit.write(target, [{ row: 0, cells: given }])!;
  // The target writes its own list in place, as the chart writes a cell.
  rows[0]![0] = knit;
  edit.apply(target, true);
  assert.deepEqual(ids(rows), ['knit knit']);
  edit.apply(target, false);
  assert.deepEqual(ids(rows), ['purl purl']);
});
