// A rows edit keeps the rows before and after without copying them: the chart shares the lists
// it is given and the ones it lets go of, and copies a shared list before it writes one in
// place, so edits made afterwards leave the edit's rows (and the rows sharing a list) as they
// were.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RowsEdit, TeskChartStateImpl, type ChartCell } from './api.ts';

const ids = (rows: readonly (readonly ChartCell[])[]) =>
  rows.map((row) =>
    row
      .map((c) => (c.type === 'stitch' ? `${c.stitchId}/${c.yarnId}` : c.type === 'continuation' ? 'c' : '.'))
      .join(' '),
  );

/** A 4 x 3 chart of knits whose rows all take one shared list of purls through a rows edit. */
function sharedFill() {
  const chart = new TeskChartStateImpl();
  const yarn = chart.yarns[0]!.id;
  chart.resize({ castOnWidth: 4, numRows: 3 });
  for (const row of [1, 2]) chart.setRowCells(row, chart.cells[0]!.slice(), true);
  const knitRows = chart.cells.map((row) => row);
  const purl = chart.shareCell({ type: 'stitch', stitchId: 'purl', yarnId: yarn });
  const purls = [purl, purl, purl, purl];
  const edit = RowsEdit.write(
    chart,
    [0, 1, 2].map((row) => ({ row, cells: purls })),
  )!;
  return { chart, yarn, edit, purls, knitRows, before: ids(knitRows), after: ids(chart.cells) };
}

test('a fill of alike rows shares one list among them, and its undo hands back the same lists', () => {
  const { chart, edit, purls, knitRows, before, after } = sharedFill();
  assert.equal(edit.size, 12);
  assert.ok(
    chart.cells.every((row) => row === purls),
    'every row keeps the written list',
  );
  assert.deepEqual(ids(chart.cells), after);
  edit.apply(chart, true);
  assert.ok(
    chart.cells.every((row, r) => row === knitRows[r]),
    'the undo puts back the rows the chart let go of',
  );
  assert.deepEqual(ids(chart.cells), before);
  edit.apply(chart, false);
  assert.ok(chart.cells.every((row) => row === purls));
});

test('every writer copies a shared row before it writes, leaving the other rows and the edit as they were', () => {
  const writers: [string, (chart: TeskChartStateImpl, yarn: string) => void, number[]][] = [
    ['setCellRaw', (c, y) => c.setCellRaw(1, 1, c.shareCell({ type: 'stitch', stitchId: 'yo', yarnId: y })), [1]],
    ['setStitch', (c, y) => c.setStitch(2, 1, 'ssk', y), [1]],
    ['clearCell', (c) => c.clearCell(3, 1), [1]],
    ['placeCable', (c, y) => c.placeCable(0, 1, '2/2 LC', y), [1]],
    ['setCastOnConsumed', (c) => c.setCastOnConsumed(6), [0]],
    ['resize', (c) => c.resize({ castOnWidth: 2, numRows: 3 }), [0]],
    ['insertColumn inside', (c) => c.insertColumn(1), [0, 1, 2]],
    ['insertColumn at the end', (c) => c.insertColumn(4), [0, 1, 2]],
    ['deleteColumn', (c) => c.deleteColumn(0), [0, 1, 2]],
    ['insertStitchInRow', (c, y) => c.insertStitchInRow(1, 1, 'knit', y), [1]],
    ['deleteStitchInRow', (c) => c.deleteStitchInRow(1, 1), [1]],
    [
      'updateYarn merging',
      (c, y) => {
        const other = c.addYarn({ name: 'Red', color: '#ff0000' });
        c.setStitch(0, 1, 'knit', other);
        // The recoloured yarn stays; the one whose colour it took is merged into it.
        c.updateYarn(y, { color: '#ff0000' });
        assert.equal(c.yarns.length, 1);
      },
      [1],
    ],
  ];
  for (const [name, write, rows] of writers) {
    const { chart, yarn, edit, purls, before, after } = sharedFill();
    const deltas = JSON.stringify(edit.deltas());
    write(chart, yarn);
    assert.deepEqual(ids([purls]), [after[0]], `${name}: the shared list is untouched`);
    chart.cells.forEach((row, r) => {
      if (!rows.includes(r)) assert.equal(row, purls, `${name}: row ${r} still shares the list`);
    });
    assert.equal(JSON.stringify(edit.deltas()), deltas, `${name}: the edit's rows are untouched`);
    const written = ids(chart.cells);
    // Writing the rows back as the edit found them gives the chart before the fill.
    edit.apply(chart, true);
    assert.deepEqual(ids(chart.cells), before, `${name}: the undo`);
    edit.apply(chart, false);
    assert.deepEqual(ids(chart.cells), after, `${name}: the redo`);
    assert.notDeepEqual(written, after, `${name}: the writer changed the chart`);
  }
});

test('moving rows gives the continuations of a shared row their new row in a copy', () => {
  const chart = new TeskChartStateImpl();
  const yarn = chart.yarns[0]!.id;
  chart.resize({ castOnWidth: 4, numRows: 2 });
  chart.placeCable(0, 1, '2/2 LC', yarn);
  assert.equal(RowsEdit.write(chart, [{ row: 1, cells: chart.cells[1]!.slice() }]), null, 'no cell changed');
  const purl = chart.shareCell({ type: 'stitch', stitchId: 'purl', yarnId: yarn });
  const cable = [...chart.cells[1]!.slice(0, 4), purl];
  const fill = RowsEdit.write(chart, [
    { row: 0, cells: [purl, purl, purl, purl] },
    { row: 1, cells: cable },
  ])!;
  assert.equal(chart.cells[1], cable);
  const deltas = JSON.stringify(fill.deltas());
  chart.insertRow(0);
  assert.ok(chart.cells[2]!.slice(1, 4).every((c) => c.type === 'continuation' && c.anchorRow === 2));
  assert.ok(
    cable.slice(1, 4).every((c) => c.type === 'continuation' && c.anchorRow === 1),
    'the shared list kept row 1',
  );
  assert.equal(JSON.stringify(fill.deltas()), deltas);
  chart.deleteRow(0);
  assert.deepEqual(ids(chart.cells), ids([[purl, purl, purl, purl], cable]));
});

test('restoring a capture writes over only the lists the chart owns', () => {
  const { chart, edit, purls, before, after } = sharedFill();
  const capture = chart.capture();
  chart.setStitch(0, 2, 'yo', chart.yarns[0]!.id);
  const wrote = ids(chart.cells);
  edit.apply(chart, true);
  chart.restoreCapture(capture);
  assert.deepEqual(ids(chart.cells), after);
  assert.deepEqual(ids([purls]), [after[0]]);
  edit.apply(chart, true);
  assert.deepEqual(ids(chart.cells), before, 'the edit kept its rows before');
  assert.notDeepEqual(wrote, after);
});

test('a row insert taken back after a fill and its undo puts its stray continuation back on the chart', () => {
  const chart = new TeskChartStateImpl();
  const yarn = chart.yarns[0]!.id;
  chart.resize({ castOnWidth: 4, numRows: 3 });
  chart.placeCable(0, 1, '2/2 LC', yarn);
  // A continuation that names another row than its own, as an old file may hold.
  chart.setCellRaw(1, 1, { type: 'continuation', anchorCol: 0, anchorRow: 7 });
  const before = JSON.stringify(chart.cells);
  const journal = chart.openRowJournal();
  chart.insertRow(0);
  const moved = chart.closeRowJournal(journal)!;
  const purl = chart.shareCell({ type: 'stitch', stitchId: 'purl', yarnId: yarn });
  const fill = RowsEdit.write(chart, [{ row: 2, cells: [purl, purl, purl, purl] }])!;
  fill.apply(chart, true);
  chart.replayRowJournal(moved, true);
  assert.equal(JSON.stringify(chart.cells), before);
  chart.replayRowJournal(moved, false);
  fill.apply(chart, false);
  assert.deepEqual(ids([chart.cells[2]!]), [Array(4).fill(`purl/${yarn}`).join(' ')]);
});
