// Row inserts and deletes run through the command registry keep the rows they moved as their
// undo entry, and undo and redo give back the very chart (cells, continuation anchors, repeats,
// yarns, turn rows) a whole-chart snapshot would; any other change in the bracket keeps the
// snapshot.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chartCommandDefs } from '../action-tesk-chart/chart-commands.ts';
import { TeskChartStateImpl, captureBytes, continuationCell, createChartSectionCodec } from '../chart-model/api.ts';
import { editHistoryAdapter } from './api.ts';
import { EngineSnapshotCommand, TeskRowMovesCommand } from './entries.ts';
import { realCommandRegistry, realEditHistory } from './testing/real-history.ts';

/** Ten rows of twelve, each row different: a cable in row 2, a second yarn in row 5, a short
 *  row ending in a turn in row 6, repeat spans on rows 1 and 7. */
function setup() {
  const real = realEditHistory();
  const { chart } = real;
  chart.resize({ castOnWidth: 12, numRows: 10 });
  const yarn = chart.yarns[0]!.id;
  const moss = chart.addYarn({ name: 'Moss', color: '#2e8a3b' });
  chart.batch(() => {
    for (let row = 0; row < 10; row++)
      for (let col = 0; col < 12; col++) if ((col + row) % 3 === 0) chart.setStitch(col, row, 'purl', yarn);
    chart.placeCable(3, 2, '2/2 LC', yarn);
    chart.setStitch(1, 5, 'knit', moss);
    chart.setRowCells(6, chart.cells[6]!.slice(0, 6));
    chart.setStitch(6, 6, 'turnl', yarn);
    chart.addRepeatGroup({ repeatCount: 2, rows: { 1: { startCol: 2, endCol: 6 }, 7: { startCol: 0, endCol: 4 } } });
  });
  const registry = realCommandRegistry(real.logger);
  registry.registerCommandDefs(chartCommandDefs({ chart, settings: { set: () => {} }, dispatch: () => {} }), {
    history: editHistoryAdapter(real.edits),
  });
  const run = (id: string, arg?: unknown) => registry.executeCommand(id, arg);
  return { ...real, run, top: () => real.history.getUndoStack().at(-1) };
}

/** The problems a chart of this record has, worked out afresh. */
function freshProblems(record: unknown) {
  const chart = new TeskChartStateImpl({ section: createChartSectionCodec() });
  chart.deserialize(record);
  return chart.chartProblems();
}

const ROW_EDITS: { name: string; prepare?: (chart: TeskChartStateImpl) => void; id: string; arg: unknown }[] = [
  { name: 'delete one row between the spans', id: 'tesk.chart.deleteRows', arg: { startIndex: 4, endIndex: 4 } },
  { name: 'delete the cable row and the next', id: 'tesk.chart.deleteRows', arg: { startIndex: 3, endIndex: 2 } },
  { name: 'delete a span row and the turn row', id: 'tesk.chart.deleteRows', arg: { startIndex: 6, endIndex: 7 } },
  { name: 'delete all rows but one', id: 'tesk.chart.deleteRows', arg: { startIndex: 0, endIndex: 9 } },
  { name: 'insert three rows at the bottom', id: 'tesk.chart.insertRow', arg: { gapIndex: 0, count: 3 } },
  { name: 'insert rows below a span', id: 'tesk.chart.insertRow', arg: { gapIndex: 7, count: 2 } },
  { name: 'insert past the last row', id: 'tesk.chart.insertRow', arg: { gapIndex: 10, count: 1 } },
  {
    // A file may hold a continuation naming another row; the move names its own, undo must not.
    name: 'delete above a continuation that names another row',
    prepare: (chart) => chart.setCellRaw(11, 8, continuationCell(10, 3)),
    id: 'tesk.chart.deleteRows',
    arg: { startIndex: 1, endIndex: 1 },
  },
  {
    name: 'insert below a continuation that names another row',
    prepare: (chart) => chart.setCellRaw(11, 8, continuationCell(10, 3)),
    id: 'tesk.chart.insertRow',
    arg: { gapIndex: 2, count: 2 },
  },
];

test('row commands undo and redo to the whole chart as it was, kept as the rows they moved', async () => {
  for (const { name, prepare, id, arg } of ROW_EDITS) {
    const { chart, history, run, text, top } = setup();
    prepare?.(chart);
    const start = text();
    const startProblems = chart.chartProblems();
    const entries = history.getUndoStack().length;

    await run(id, arg);
    const edited = text();
    assert.notEqual(edited, start, name);
    assert.equal(history.getUndoStack().length, entries + 1, name);
    const entry = top();
    assert.ok(entry instanceof TeskRowMovesCommand, `${name}: kept as rows`);
    assert.equal(entry.label, 'tesk-edit', name);
    const bytes = entry.estimateMemoryBytes();
    assert.ok(Number.isFinite(bytes) && bytes > 0, `${name}: ${bytes} bytes`);
    const editedProblems = chart.chartProblems();
    assert.deepEqual(editedProblems, freshProblems(chart.serialize()), name);

    for (const step of [1, 2]) {
      await history.undo();
      assert.equal(text(), start, `${name}: undo ${step}`);
      assert.deepEqual(chart.chartProblems(), startProblems, `${name}: problems after undo ${step}`);
      await history.redo();
      assert.equal(text(), edited, `${name}: redo ${step}`);
      assert.deepEqual(chart.chartProblems(), editedProblems, `${name}: problems after redo ${step}`);
    }
  }
});

test('cell edits made after a row delete undo back through it to the chart as it was', async () => {
  const { chart, edits, history, run, text } = setup();
  const start = text();
  await run('tesk.chart.deleteRows', { startIndex: 2, endIndex: 2 });
  // The row that moved into the gap, and the cable's row moved down one, are drawn on.
  const afterDelete = text();
  edits.editCell(0, 2, 'knit', chart.yarns[1]!.id);
  edits.editCell(4, 1, 'purl', chart.yarns[0]!.id);
  await run('tesk.chart.insertRow', { gapIndex: 5, count: 1 });
  const end = text();
  for (let i = 0; i < 4; i++) await history.undo();
  assert.equal(text(), start);
  for (let i = 0; i < 4; i++) await history.redo();
  assert.equal(text(), end);
  for (let i = 0; i < 3; i++) await history.undo();
  assert.equal(text(), afterDelete);
});

test('a bracket that changes more than rows, or nothing, keeps the snapshot or no entry', async () => {
  const { chart, edits, history, text, top } = setup();
  const start = text();
  const yarn = chart.yarns[0]!.id;
  const cases: { name: string; change: () => void; kept: 'rows' | 'snapshot' | 'none' }[] = [
    { name: 'rows inserted and deleted', change: () => (chart.insertRow(3), chart.deleteRow(8)), kept: 'rows' },
    {
      name: 'a row inserted, then a cell drawn',
      change: () => (chart.insertRow(3), chart.setStitch(0, 3, 'knit', yarn)),
      kept: 'snapshot',
    },
    {
      name: 'a cell drawn, then a row deleted',
      change: () => (chart.setStitch(0, 3, 'knit', yarn), chart.deleteRow(4)),
      kept: 'snapshot',
    },
    {
      name: 'a row deleted and the gauge set',
      change: () => (chart.deleteRow(4), chart.setGauge({ stitchesPerUnit: 6, rowsPerUnit: 8, unit: 'inch' })),
      kept: 'snapshot',
    },
    {
      name: 'a row deleted, then a repeat span set',
      change: () => (chart.deleteRow(4), chart.setRowRepeat(chart.repeatGroups[0]!.id, 2, 0, 3)),
      kept: 'snapshot',
    },
    {
      name: 'a delete of the only row left',
      change: () => chart.resize({ castOnWidth: 12, numRows: 1 }),
      kept: 'snapshot',
    },
    { name: 'nothing', change: () => {}, kept: 'none' },
  ];
  for (const { name, change, kept } of cases) {
    const before = text();
    const entries = history.getUndoStack().length;
    edits.beginSnapshot();
    try {
      chart.batch(change);
    } finally {
      edits.endSnapshot();
    }
    const after = text();
    const added = history.getUndoStack().length - entries;
    const got = added === 0 ? 'none' : top() instanceof TeskRowMovesCommand ? 'rows' : 'snapshot';
    assert.equal(got, kept, name);
    if (kept === 'snapshot') assert.ok(top() instanceof EngineSnapshotCommand, name);
    if (kept === 'none') continue;
    await history.undo();
    assert.equal(text(), before, `${name}: undo`);
    await history.redo();
    assert.equal(text(), after, `${name}: redo`);
  }
  while (history.getState().canUndo) await history.undo();
  assert.equal(text(), start);
});

test('a row entry accounts for the rows it keeps, far below a copy of the chart', async () => {
  const { chart, history, run } = setup();
  chart.resize({ castOnWidth: 100, numRows: 400 });
  const knit = chart.shareCell({ type: 'stitch', stitchId: 'knit', yarnId: chart.yarns[0]!.id });
  chart.batch(() => {
    for (let row = 0; row < 400; row++) chart.setRowCells(row, new Array(100).fill(knit));
  });
  const kept = async (arg: unknown) => {
    await run('tesk.chart.deleteRows', arg);
    return history.getUndoStack().at(-1)!.estimateMemoryBytes();
  };
  const one = await kept({ startIndex: 200, endIndex: 200 });
  const ten = await kept({ startIndex: 100, endIndex: 109 });
  assert.ok(one > 0 && ten > 5 * one, `${one} and ${ten} bytes`);
  assert.ok(ten * 5 < captureBytes(chart.capture()), `${ten} bytes`);
});

test('after a row command, undo or redo, the chart keeps its capture current between tasks', async () => {
  const { chart, history, run } = setup();
  chart.capture();
  const settled = () => new Promise((resolve) => setTimeout(resolve, 20));
  for (const step of [
    () => run('tesk.chart.deleteRows', { startIndex: 4, endIndex: 5 }),
    () => history.undo(),
    () => history.redo(),
  ]) {
    await step();
    // The next bracket's before side would otherwise copy every cell inside its command.
    assert.notEqual(chart.cellsCaptureBuilder(), null);
    await settled();
    assert.equal(chart.cellsCaptureBuilder(), null);
  }
});
