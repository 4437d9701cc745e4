// The canvas selection and its region operations over the real chart state and edit history,
// with a host whose screen point (x, y) is the cell (x, y): lifting and moving (with a repeat
// span), stamping, the region operations and their undo entries, and capturing a pattern.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { realEditHistory } from '../system-edit-history/testing/real-history.ts';
import { addRowRepeat, fillRegionWithStitch, type ChartCell } from '../chart-model/api.ts';
import { RegionOperations } from './region-operations.ts';
import { CanvasSelection, type SelectionHost } from './selection-controller.ts';

function setup(cols = 8, rows = 8) {
  const real = realEditHistory();
  const { chart, edits } = real;
  const yarn = chart.yarns[0]!.id;
  chart.batch(() => {
    chart.resize({ castOnWidth: cols, numRows: rows });
    for (let r = 0; r < rows; r++) for (let c = 0; c < cols; c++) chart.setStitch(c, r, 'knit', yarn);
  });
  edits.clear();
  const commits: unknown[] = [];
  const host: SelectionHost = {
    chartState: chart,
    history: edits,
    commands: { recordGestureCommit: (_id: string, arg: unknown) => commits.push(arg) } as never,
    userPrefs: null,
    trackerEnabled: false,
    isConnected: true,
    activeTool: 'select',
    activeStitchId: 'knit',
    activeYarnId: yarn,
    panX: 0,
    panY: 0,
    zoom: 1,
    clampPan: () => {},
    scheduleRender: () => {},
    screenToChart: (x, y) => ({ col: x, row: y }),
    ensureActiveYarnResolved: () => {},
    setCursor: () => {},
    capturePointer: () => {},
    requestFrame: () => 0,
    cancelFrame: () => {},
    selectionChanged: () => {},
  };
  const selection = new CanvasSelection(host);
  const regions = new RegionOperations(selection, host);
  return { ...real, yarn, host, selection, regions, commits };
}

const pointer = (col: number, row: number, extra: Partial<PointerEvent> = {}) =>
  ({ clientX: col, clientY: row, pointerId: 1, button: 0, buttons: 1, altKey: false, ...extra }) as PointerEvent;

/** A press at one cell, moves to another, release (the select tool). */
function dragCells(s: CanvasSelection, from: [number, number], to: [number, number], alt = false): void {
  s.press(pointer(...from, { altKey: alt }), () => true);
  s.move(pointer(from[0] + Math.sign(to[0] - from[0]) * 10, from[1] + Math.sign(to[1] - from[1]) * 10));
  s.move(pointer(...to));
  s.up(pointer(...to, { buttons: 0, altKey: alt }));
}

const ids = (cells: ChartCell[]) => cells.map((c) => (c.type === 'stitch' ? c.stitchId : c.type)).join(' ');
const rowOf = (chart: { getCell(c: number, r: number): ChartCell }, r: number, c0: number, c1: number) =>
  ids(Array.from({ length: c1 - c0 }, (_, i) => chart.getCell(c0 + i, r)));

test('a lifted rectangle that cuts a cable leaves the cable whole and moves the rest; past the left edge the chart grows and the marquee follows', async () => {
  const { chart, edits, yarn, selection } = setup();
  chart.placeCable(2, 1, '2/2 LC', yarn);
  chart.setStitch(0, 1, 'purl', yarn);
  edits.clear();
  dragCells(selection, [0, 1], [3, 1]);
  dragCells(selection, [1, 1], [1, 4]);
  assert.equal(rowOf(chart, 4, 0, 4), 'purl knit knit knit', 'the cut cable is not carried');
  assert.equal(rowOf(chart, 1, 0, 6), 'no-stitch no-stitch 2/2 LC continuation continuation continuation');
  await edits.undo();
  assert.equal(rowOf(chart, 1, 0, 3), 'purl knit 2/2 LC');

  selection.applySnapshot({ start: { col: 0, row: 5 }, end: { col: 1, row: 5 } });
  const width = chart.numStitches;
  dragCells(selection, [0, 5], [-2, 5]);
  assert.equal(chart.numStitches, width + 2);
  assert.deepEqual(selection.selection, { start: { col: 0, row: 5 }, end: { col: 1, row: 5 } });
  await edits.undo();
  assert.equal(chart.numStitches, width);
  assert.deepEqual(selection.selection, { start: { col: 0, row: 5 }, end: { col: 1, row: 5 } });
});

test('Shift Wrap: 0 changes nothing, a fraction is refused, "cols" rolls columns like "columns"', () => {
  const { chart, edits, yarn, selection, regions } = setup();
  chart.setStitch(0, 0, 'purl', yarn);
  edits.clear();
  selection.applySnapshot({ start: { col: 0, row: 0 }, end: { col: 3, row: 0 } });
  regions.shiftSelection('selection', 'both', 'cols', 0);
  assert.equal(edits.canUndo(), false);
  assert.throws(() => regions.shiftSelection('selection', 'both', 'rows', 1.5), {
    message: 'shiftSelection: amount must be a whole number, got 1.5',
  });
  regions.shiftSelection('selection', 'both', 'cols', 1);
  assert.equal(rowOf(chart, 0, 0, 4), 'knit purl knit knit');
  regions.shiftSelection('selection', 'both', 'columns', 1);
  assert.equal(rowOf(chart, 0, 0, 4), 'knit knit purl knit');
});

test('with scope clipboard, Rotate turns the clipboard and makes no undo entry', () => {
  const { chart, edits, yarn, selection, regions } = setup();
  chart.setStitch(0, 0, 'purl', yarn);
  chart.setStitch(1, 0, 'yo', yarn);
  edits.clear();
  selection.applySnapshot({ start: { col: 0, row: 0 }, end: { col: 2, row: 0 } });
  selection.copySelection();
  regions.rotateSelection('clipboard', 'both');
  assert.deepEqual(selection.getClipboardSize(), { cols: 1, rows: 3 });
  assert.equal(ids(selection.clipboard!.region.map((row) => row[0]!)), 'knit yo purl');
  assert.equal(edits.canUndo(), false);
});

test('stamping paints yarns the palette lacks in its first yarn and logs one draw commit', () => {
  const { chart, yarn, selection, commits, host } = setup();
  selection.setClipboard(
    [
      [
        { type: 'stitch', stitchId: 'purl', yarnId: 'elsewhere' },
        { type: 'stitch', stitchId: 'yo', yarnId: yarn },
      ],
    ],
    [],
  );
  host.activeTool = 'stamp';
  selection.press(pointer(3, 3), () => true);
  assert.deepEqual(chart.getCell(3, 3), { type: 'stitch', stitchId: 'purl', yarnId: yarn });
  assert.deepEqual(chart.getCell(4, 3), { type: 'stitch', stitchId: 'yo', yarnId: yarn });
  assert.equal(commits.length, 1);
  assert.equal((commits[0] as { tool: string; cells: unknown[] }).cells.length, 2);
});

test('a colour fill does nothing without a selection and recolours every stitch with scope chart', () => {
  const { chart, edits, regions } = setup(3, 2);
  regions.fillSelection('selection', 'colors', undefined, '#123456');
  assert.equal(chart.yarns.length, 1);
  assert.equal(edits.canUndo(), false);
  regions.fillSelection('chart', 'colors', undefined, '#123456');
  const added = chart.yarns.find((y) => y.color === '#123456')!.id;
  for (let r = 0; r < 2; r++)
    for (let c = 0; c < 3; c++) assert.equal((chart.getCell(c, r) as { yarnId: string }).yarnId, added);
});

test('capturing a pattern refuses 33 rows and a cut cable, and gives the block otherwise', () => {
  const { chart, yarn, selection } = setup(4, 40);
  selection.applySnapshot({ start: { col: 0, row: 0 }, end: { col: 1, row: 32 } });
  assert.deepEqual(selection.captureSelectionAsPattern(), { reason: 'too_many_rows' });
  chart.placeCable(1, 0, '1/1 RC', yarn);
  selection.applySnapshot({ start: { col: 0, row: 0 }, end: { col: 1, row: 0 } });
  assert.deepEqual(selection.captureSelectionAsPattern(), { reason: 'cable_clipped' });
  selection.applySnapshot({ start: { col: 0, row: 0 }, end: { col: 2, row: 1 } });
  assert.deepEqual(selection.captureSelectionAsPattern(), {
    block: [
      ['knit', '1/1 RC', null],
      ['knit', 'knit', 'knit'],
    ],
  });
  // A builder's cable is in no library; its id says how wide it is.
  chart.placeCable(0, 1, '1/1 RPC', yarn);
  assert.deepEqual(selection.captureSelectionAsPattern(), {
    block: [
      ['knit', '1/1 RC', null],
      ['1/1 RPC', null, 'knit'],
    ],
  });
});

test('a moved selection carries the repeat span inside it; undo puts cells, span and marquee back', async () => {
  const { chart, edits, yarn, selection, text } = setup();
  chart.setStitch(1, 2, 'purl', yarn);
  addRowRepeat(chart, 2, 1, 2);
  edits.clear();
  const before = text();
  const spans = () => chart.repeatGroups.map((group) => group.rows);
  selection.applySnapshot({ start: { col: 0, row: 2 }, end: { col: 3, row: 2 } });
  dragCells(selection, [1, 2], [1, 4]);
  assert.equal(rowOf(chart, 4, 0, 4), 'knit purl knit knit');
  assert.equal(rowOf(chart, 2, 0, 4), 'no-stitch no-stitch no-stitch no-stitch');
  assert.deepEqual(spans(), [{ 4: { startCol: 1, endCol: 2 } }]);
  assert.deepEqual(selection.selection, { start: { col: 0, row: 4 }, end: { col: 3, row: 4 } });
  await edits.undo();
  assert.equal(text(), before);
  assert.deepEqual(selection.selection, { start: { col: 0, row: 2 }, end: { col: 3, row: 2 } });
});

test('a region operation is one undo entry on the selection and none on the clipboard', async () => {
  const { chart, edits, yarn, selection, regions, text } = setup();
  chart.setStitch(0, 1, 'purl', yarn);
  chart.setStitch(1, 1, 'yo', yarn);
  edits.clear();
  const before = text();
  selection.applySnapshot({ start: { col: 0, row: 1 }, end: { col: 2, row: 1 } });
  regions.reverseSelectionColumns('selection', 'both');
  assert.equal(rowOf(chart, 1, 0, 4), 'knit yo purl knit');
  regions.replaceStitch('selection', 'yo', 'k2tog');
  assert.equal(rowOf(chart, 1, 0, 4), 'knit k2tog purl knit');
  await edits.undo();
  await edits.undo();
  assert.equal(text(), before);
  assert.equal(edits.canUndo(), false);
});

test('reversing a rectangle that cuts a cable writes nothing from the cut cells; undo puts the rows back', async () => {
  const { chart, edits, yarn, selection, regions, text } = setup();
  chart.placeCable(2, 1, '2/2 LC', yarn);
  chart.setStitch(0, 1, 'purl', yarn);
  chart.setStitch(1, 2, 'yo', yarn);
  edits.clear();
  const before = text();
  selection.applySnapshot({ start: { col: 0, row: 1 }, end: { col: 3, row: 2 } });
  regions.reverseSelectionColumns('selection', 'both');
  assert.equal(rowOf(chart, 1, 0, 4), 'purl knit knit purl', 'the cable cells mirrored onto 0 and 1 are not written');
  assert.equal(rowOf(chart, 2, 0, 5), 'knit knit yo knit knit');
  await edits.undo();
  assert.equal(text(), before);
});

test('a fill written as whole rows leaves the chart and its undo as the region road does', async () => {
  /** A chart of two yarns with a short row, an empty cell and, in one case, a cable. */
  const mixed = (cable: boolean) => {
    const made = setup(6, 4);
    const { chart, yarn } = made;
    const other = chart.ensureYarnForColor('#2e8a3b');
    chart.batch(() => {
      chart.setStitch(1, 1, 'purl', other);
      chart.clearCell(2, 2);
      chart.setRowCells(3, chart.cells[3]!.slice(0, 2));
      if (cable) chart.placeCable(4, 0, '1/1 RC', yarn);
    });
    made.edits.clear();
    return made;
  };
  for (const [rect, cable] of [
    [{ start: { col: 1, row: 0 }, end: { col: 4, row: 3 } }, false],
    [{ start: { col: 0, row: 0 }, end: { col: 5, row: 3 } }, false],
    [{ start: { col: 2, row: 0 }, end: { col: 4, row: 1 } }, true],
  ] as const) {
    const rows = mixed(cable);
    const road = mixed(cable);
    type Cell = { col: number; row: number };
    /** The same fill as whole rows on one chart and by the region road on the other. */
    const fillBoth = (over: { start: Cell; end: Cell }, stitchId: string) => {
      rows.selection.applySnapshot(over);
      road.selection.applySnapshot(over);
      rows.regions.fillSelection('selection', 'stitches', stitchId);
      road.regions.applyRegionOp(
        'selection',
        'stitches',
        (cells) => fillRegionWithStitch(cells, road.chart.stitchLibrary, stitchId, road.yarn),
        'overwrite',
      );
    };
    const before = rows.chart.cells.map((row) => row.slice());
    fillBoth(rect, 'yo');
    const label = JSON.stringify(rect);
    assert.deepEqual(rows.chart.cells, road.chart.cells, label);
    await rows.edits.undo();
    assert.deepEqual(rows.chart.cells, before, `${label}: undone`);
    assert.equal(rows.edits.canUndo(), false, label);
    await rows.edits.redo();
    assert.deepEqual(rows.chart.cells, road.chart.cells, `${label}: redone`);
    // Again inside the rows the fill wrote, some of which now share one list.
    const filled = rows.chart.cells.map((row) => row.slice());
    fillBoth({ start: { col: 1, row: 0 }, end: { col: 3, row: 3 } }, 'purl');
    assert.deepEqual(rows.chart.cells, road.chart.cells, `${label}: filled again`);
    await rows.edits.undo();
    assert.deepEqual(rows.chart.cells, filled, `${label}: filled again, undone`);
  }
});

test('a fill over rows alike: each row stays its own, the entry counts the cells it changed, a fill that changes nothing makes none', async () => {
  const { chart, edits, history, yarn, selection, regions } = setup(6, 4);
  const other = chart.ensureYarnForColor('#2e8a3b');
  chart.batch(() => {
    // Rows alike but for row 2, and a row shorter than the chart.
    for (let r = 0; r < 4; r++) chart.setStitch(1, r, 'purl', other);
    chart.setStitch(4, 2, 'yo', yarn);
    chart.setRowCells(3, chart.cells[3]!.slice(0, 3));
  });
  edits.clear();
  const before = chart.cells.map((row) => row.slice());
  regions.fillSelection('chart', 'stitches', 'ssk');
  const after = chart.cells.map((row) => row.slice());
  let differing = 0;
  for (let r = 0; r < 4; r++)
    for (let c = 0; c < Math.max(before[r]!.length, after[r]!.length); c++)
      if (JSON.stringify(before[r]![c] ?? {}) !== JSON.stringify(after[r]![c] ?? { type: 'no-stitch' })) differing++;
  assert.equal(rowOf(chart, 3, 0, 6), 'ssk ssk ssk ssk ssk ssk', 'the short row is filled to the rectangle');
  assert.deepEqual(chart.getCell(1, 0), { type: 'stitch', stitchId: 'ssk', yarnId: other }, 'each cell keeps its yarn');
  const entry = history.getUndoStack().at(-1)!;
  assert.equal(entry.estimateMemoryBytes(), 160 * differing, 'the entry is sized by the cells that changed');

  // The chart writes a row in place; the rows alike, the entry's rows and the redo stay.
  chart.setStitch(0, 1, 'yo', yarn);
  assert.equal(rowOf(chart, 0, 0, 2), 'ssk ssk');
  assert.equal(rowOf(chart, 1, 0, 2), 'yo ssk');
  await edits.undo();
  assert.deepEqual(chart.cells, before);
  await edits.redo();
  assert.deepEqual(chart.cells, after);

  regions.fillSelection('chart', 'stitches', 'ssk');
  assert.equal(history.getUndoStack().length, 1, 'the same fill again changes nothing');
  await edits.undo();
  assert.deepEqual(chart.cells, before);
});
