import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TeskChartStateImpl } from './chart-state.ts';
import { RowsEdit } from './rows-edit.ts';
import { isTurnStitch } from './stitch-library.ts';
import type { ChartCell } from './chart-types.ts';

/** Each row's facts as a plain walk over every cell reads them, apart from any kept state. */
function factsByReading(cells: readonly ChartCell[]) {
  const yarnIds: string[] = [];
  let holdsTurn = false;
  let holdsContinuation = false;
  for (const cell of cells) {
    if (cell.type === 'continuation') holdsContinuation = true;
    if (cell.type !== 'stitch') continue;
    if (!yarnIds.includes(cell.yarnId)) yarnIds.push(cell.yarnId);
    if (isTurnStitch(cell.stitchId)) holdsTurn = true;
  }
  return { yarnIds, holdsTurn, holdsContinuation };
}

/** The kept facts, the yarns in use and the continuations' rows against a whole reading. */
function assertFactsMatchCells(chart: TeskChartStateImpl, step: string): void {
  const firstUse: string[] = [];
  chart.cells.forEach((cells, row) => {
    const read = factsByReading(cells);
    assert.deepEqual(chart.rowFacts(row), read, `${step}: row ${row}`);
    for (const id of read.yarnIds) if (!firstUse.includes(id)) firstUse.push(id);
    cells.forEach((cell, col) => {
      if (cell.type === 'continuation') assert.equal(cell.anchorRow, row, `${step}: anchor at (${col}, ${row})`);
    });
  });
  const inPalette = firstUse.filter((id) => chart.yarns.some((yarn) => yarn.id === id));
  assert.deepEqual(
    chart.yarnsInUse().map((yarn) => yarn.id),
    inPalette,
    `${step}: yarns in use`,
  );
}

/** Reads every row's facts so that the chart keeps them into the next edit. */
function readAll(chart: TeskChartStateImpl): void {
  for (let row = 0; row < chart.numRows; row++) chart.rowFacts(row);
}

/** A 12 x 10 chart of three yarns: turns on rows 2 and 7, cables on rows 4 and 8. */
function mixedChart(): { chart: TeskChartStateImpl; yarns: string[] } {
  const chart = new TeskChartStateImpl();
  const yarns = [chart.yarns[0]!.id, chart.addYarn({ name: 'B', color: '#00ff00' })];
  yarns.push(chart.addYarn({ name: 'C', color: '#0000ff' }));
  chart.resize({ castOnWidth: 12, numRows: 10 });
  for (let row = 0; row < 10; row++) {
    const cell = chart.shareCell({ type: 'stitch', stitchId: 'knit', yarnId: yarns[row % 3]! });
    chart.setRowCells(row, new Array<ChartCell>(12).fill(cell));
  }
  chart.setStitch(5, 2, 'turnl', yarns[1]!);
  chart.setStitch(0, 7, 'turnr', yarns[2]!);
  chart.placeCable(2, 4, '2/2 LC', yarns[0]!);
  chart.placeCable(6, 8, '1/1 RC', yarns[1]!);
  return { chart, yarns };
}

test('kept row facts follow every kind of chart edit, read before and after each', () => {
  const { chart, yarns } = mixedChart();
  const knitIn = (yarnId: string) => chart.shareCell({ type: 'stitch', stitchId: 'knit', yarnId });
  const steps: [string, () => void][] = [
    ['cell writes', () => (chart.setStitch(3, 1, 'purl', yarns[2]!), chart.clearCell(11, 0))],
    [
      'a row written with a turn and a continuation',
      () => {
        const row: ChartCell[] = [
          knitIn(yarns[2]!),
          chart.shareCell({ type: 'stitch', stitchId: 'turnl', yarnId: yarns[0]! }),
        ];
        row.push(chart.shareCell({ type: 'stitch', stitchId: '1/1 LC', yarnId: yarns[1]! }));
        row.push({ type: 'continuation', anchorCol: 2, anchorRow: 99 });
        chart.setRowCells(5, row);
      },
    ],
    ['a row deleted above the cables', () => chart.deleteRow(3)],
    ['a row inserted above the cables', () => chart.insertRow(1)],
    [
      'rows moved in one batch with a write between',
      () =>
        chart.batch(() => {
          chart.insertRow(0);
          chart.setStitch(0, 0, 'turnr', yarns[1]!);
          chart.deleteRow(6);
        }),
    ],
    ['a recolour merging two yarns', () => chart.updateYarn(yarns[2]!, { color: '#00ff00' })],
    ['a yarn removed', () => chart.removeYarn(yarns[0]!)],
    [
      'a stitch inserted into and deleted from a row',
      () => {
        chart.insertStitchInRow(1, 2, 'turnl', yarns[1]!);
        chart.deleteStitchInRow(0, 0);
      },
    ],
    ['columns inserted and deleted', () => (chart.insertColumn(3), chart.deleteColumn(0))],
    ['a resize', () => chart.resize({ castOnWidth: 8, numRows: 14 })],
    ['a load', () => chart.replaceContents({ ...chart.capture(), cells: chart.cells })],
  ];
  assertFactsMatchCells(chart, 'the start');
  for (const [step, edit] of steps) {
    readAll(chart);
    edit();
    assertFactsMatchCells(chart, step);
  }
});

test('kept row facts follow the undo and redo of row moves and of whole-row writes', () => {
  const { chart, yarns } = mixedChart();
  const before = chart.capture();
  readAll(chart);
  const journal = chart.openRowJournal();
  chart.deleteRow(2);
  chart.insertRow(5);
  chart.deleteRow(0);
  const closed = chart.closeRowJournal(journal);
  assert.ok(closed);
  assertFactsMatchCells(chart, 'the moves');
  for (const inverted of [true, false, true]) {
    readAll(chart);
    chart.replayRowJournal(closed, inverted);
    assertFactsMatchCells(chart, inverted ? 'the moves undone' : 'the moves redone');
  }

  // A fill of every row in one stitch, undone and redone.
  const purl = chart.shareCell({ type: 'stitch', stitchId: 'purl', yarnId: yarns[1]! });
  const writes = chart.cells.map((_, row) => ({ row, cells: new Array<ChartCell>(12).fill(purl) }));
  const fill = RowsEdit.write(chart, writes);
  assert.ok(fill);
  assertFactsMatchCells(chart, 'the fill');
  for (const inverted of [true, false]) {
    readAll(chart);
    fill.apply(chart, inverted);
    assertFactsMatchCells(chart, inverted ? 'the fill undone' : 'the fill redone');
  }
  chart.restoreCapture(before);
  assertFactsMatchCells(chart, 'a capture restored');
});
