// The canvas's editor classes driven by pointer samples in Node, over the real chart state,
// edit history and command registry and a plain view whose client coordinates are world
// coordinates (zoom 1, no pan): a stroke and its logged commit replayed, a selection moved
// through the tool layer, a structure drag and its logged command replayed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chartCommandDefs } from '../action-tesk-chart/chart-commands.ts';
import { canvasCommandDefs } from '../action-tesk-canvas/canvas-commands.ts';
import type { ChartCanvasElement } from './api.ts';
import { editHistoryAdapter } from '../system-edit-history/api.ts';
import { realCommandRegistry, realEditHistory } from '../system-edit-history/testing/real-history.ts';
import { CanvasTools, type CanvasPointer } from './canvas-tools.ts';
import { Pen } from './pen.ts';
import { CanvasSelection } from './selection-controller.ts';
import type { ToolHost } from './tool-host.ts';
import { CELL, MARGIN, worldToCell } from './view-math.ts';

function rig() {
  const real = realEditHistory();
  const { chart, edits } = real;
  const commands = realCommandRegistry(real.logger);
  const history = { history: editHistoryAdapter(edits) };
  commands.registerCommandDefs(
    canvasCommandDefs(() => undefined as ChartCanvasElement | undefined, chart),
    history,
  );
  commands.registerCommandDefs(chartCommandDefs({ chart, settings: { set: () => {} }, dispatch: () => {} }), history);
  const logged: [string, unknown][] = [];
  const record = commands.recordGestureCommit.bind(commands);
  commands.recordGestureCommit = (id, arg, options) => {
    logged.push([id, structuredClone(arg)]);
    record(id, arg, options);
  };
  let claims = 0;
  const coordinator = {
    tryImmediate: () => {
      claims += 1;
      return { success: true, handle: { id: 'edit', isValid: () => true, release: () => (claims -= 1) } };
    },
  };
  const cursor = { value: '' };
  const host = {
    chartState: chart,
    history: edits,
    commands,
    coordinator,
    userPrefs: { activeColor: chart.yarns[0]!.color, recordStitchUse: () => {} },
    toolModes: { penMode: 'replace', eraseMode: 'clear', eraseTarget: 'both', repeatX: 8, repeatY: 8 },
    activeTool: 'stitch-pen',
    trackerEnabled: false,
    isConnected: true,
    telemetryTrack: null,
    panX: 0,
    panY: 0,
    zoom: 1,
    repeatFurnitureCols: () => chart.numStitches,
    clampPan: () => {},
    applyZoom: () => {},
    scheduleRender: () => {},
    screenToWorld: (x: number, y: number) => ({ wx: x, wy: y }),
    screenToChart: (x: number, y: number, outside = false) =>
      worldToCell(x, y, chart.numRows, { maxCols: 1000, maxRows: 2000 }, outside),
    getCanvasLocalCoords: (e: { clientX: number; clientY: number }) => ({ x: e.clientX, y: e.clientY }),
    getContentSize: () => ({ width: 0, height: 0 }),
    viewBounds: () => ({ left: 0, top: 0, right: 4000, bottom: 4000, width: 4000, height: 4000 }),
    setCursor: (value: string) => (cursor.value = value),
    capturePointer: () => {},
    releasePointer: () => {},
    setPanning: () => {},
    requestFrame: () => 0,
    cancelFrame: () => {},
    selectionChanged: () => {},
    ensureActiveYarnResolved: () => host.pen.ensureActiveYarnResolved(),
    get activeStitchId() {
      return host.pen.activeStitchId;
    },
    get activeYarnId() {
      return host.pen.activeYarnId;
    },
  } as unknown as ToolHost & ConstructorParameters<typeof CanvasSelection>[0];
  Object.assign(host, { pen: new Pen(host) });
  const tools = new CanvasTools(host, () => 0);
  const selection = new CanvasSelection(host);
  tools.selection = selection;
  const entries = () => real.history.getUndoStack().length;
  return { ...real, commands, logged, host, tools, selection, entries, cursor, claims: () => claims };
}

/** A mouse sample at a cell's centre (rows count up from the chart's bottom). */
function at(rows: number, col: number, row: number, buttons = 1, extra: Partial<CanvasPointer> = {}): CanvasPointer {
  return {
    pointerId: 1,
    pointerType: 'mouse',
    isPrimary: true,
    button: 0,
    buttons,
    altKey: false,
    shiftKey: false,
    clientX: MARGIN + CELL * col + CELL / 2,
    clientY: MARGIN + CELL * (rows - 1 - row) + CELL / 2,
    ...extra,
  };
}

test('a stroke over a cable is one Draw entry; its logged commit replayed on the chart before it gives the same chart, undone in one step', async () => {
  const { chart, edits, host, tools, logged, entries, commands, claims, text } = rig();
  const yarn = chart.yarns[0]!.id;
  chart.placeCable(4, 2, '2/2 LC', yarn);
  chart.setStitch(9, 2, 'knit', chart.ensureYarnForColor('#aa3300'));
  edits.clear();
  const start = text();
  host.pen.activeStitchId = 'purl';
  const rows = chart.numRows;
  tools.toolDown(at(rows, 2, 2));
  for (const col of [3, 5, 9]) tools.toolMove(at(rows, col, 2));
  tools.toolUp(at(rows, 9, 2, 0));
  const drawn = text();
  assert.equal(entries(), 1);
  assert.equal(claims(), 0, 'the release gives the editing claim back');
  // The cable dissolved: its cells left empty are part of the commit.
  const [[id, args]] = logged as [[string, { tool: string; cells: { col: number }[] }]];
  assert.equal(id, 'tesk.draw.commit');
  assert.deepEqual(
    args.cells.map((c) => c.col).sort((a, b) => a - b),
    [2, 3, 4, 5, 6, 7, 9],
  );

  await edits.undo();
  assert.equal(text(), start);
  await commands.executeCommand('tesk.draw.commit', args);
  assert.equal(text(), drawn, 'the replay leaves the chart the stroke left');
  assert.equal(entries(), 1);
  await edits.undo();
  assert.equal(text(), start);
});

test('an aborted stroke keeps its painted cells as one entry and logs nothing', () => {
  const { chart, host, tools, logged, entries, claims } = rig();
  host.pen.activeStitchId = 'purl';
  const rows = chart.numRows;
  tools.toolDown(at(rows, 1, 1));
  tools.toolMove(at(rows, 2, 1));
  tools.abort();
  assert.deepEqual([entries(), logged.length, claims()], [1, 0, 0]);
  const cell = chart.getCell(2, 1);
  assert.equal(cell.type === 'stitch' && cell.stitchId, 'purl');
});

test('a selection dragged through the tool layer moves its cells as one entry; undo puts cells and marquee back', async () => {
  const { chart, host, tools, selection, entries, claims, cursor } = rig();
  const yarn = chart.yarns[0]!.id;
  chart.setStitch(1, 1, 'purl', yarn);
  const rows = chart.numRows;
  (host as { activeTool: string }).activeTool = 'select';
  tools.toolDown(at(rows, 1, 1));
  tools.toolMove(at(rows, 2, 2));
  tools.toolUp(at(rows, 2, 2, 0));
  assert.deepEqual(selection.selection, { start: { col: 1, row: 1 }, end: { col: 2, row: 2 } });
  tools.toolMove(at(rows, 1, 1, 0));
  assert.equal(cursor.value, 'move', 'over the selection the cursor offers a move');
  const before = entries();
  tools.toolDown(at(rows, 1, 1));
  tools.toolMove(at(rows, 4, 3));
  tools.toolUp(at(rows, 4, 3, 0));
  assert.equal(entries(), before + 1);
  assert.equal(claims(), 0);
  const moved = chart.getCell(4, 3);
  assert.equal(moved.type === 'stitch' && moved.stitchId, 'purl');
  assert.equal(chart.getCell(1, 1).type, 'no-stitch');
  assert.deepEqual(selection.selection, { start: { col: 4, row: 3 }, end: { col: 5, row: 4 } });
  await host.history!.undo();
  const back = chart.getCell(1, 1);
  assert.equal(back.type === 'stitch' && back.stitchId, 'purl');
  assert.deepEqual(selection.selection, { start: { col: 1, row: 1 }, end: { col: 2, row: 2 } });
});

test('an insert-row drag upwards adds its rows as one entry, logged as the command that does the same', async () => {
  const { chart, edits, host, tools, logged, entries, commands, claims, text } = rig();
  const yarn = chart.yarns[0]!.id;
  chart.setStitch(0, 5, 'purl', yarn);
  edits.clear();
  const start = text();
  const rows = chart.numRows;
  (host as { activeTool: string }).activeTool = 'insert-row';
  // The gap below row 5, dragged up across three rows.
  const gapY = MARGIN + CELL * (rows - 5);
  const press = { ...at(rows, 0, 0), clientY: gapY };
  tools.toolDown(press);
  tools.toolMove({ ...press, clientY: gapY - 2.5 * CELL });
  tools.toolUp({ ...press, clientY: gapY - 2.5 * CELL, buttons: 0 });
  assert.equal(chart.numRows, rows + 3);
  assert.equal(entries(), 1);
  assert.equal(claims(), 0);
  const purl = chart.getCell(0, 8);
  assert.equal(purl.type === 'stitch' && purl.stitchId, 'purl', 'the rows open below the purl row');
  const drawn = text();
  assert.deepEqual(logged, [['tesk.chart.insertRow', { gapIndex: 5, count: 3 }]]);
  await edits.undo();
  assert.equal(text(), start);
  await commands.executeCommand('tesk.chart.insertRow', logged[0]![1]);
  assert.equal(text(), drawn);
});
