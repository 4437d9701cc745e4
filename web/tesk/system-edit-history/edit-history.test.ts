// The edit history over the real chart state and history service, with a hand-run coordinator
// and the gzip worker's real session in-process.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  EMPTY_CELL,
  TeskChartStateImpl,
  continuationCell,
  createChartSectionCodec,
  stitchCell,
  type CellWrite,
  type ChartCell,
} from '../chart-model/api.ts';
import type { WorkRequest } from '../system-coordinator/api.ts';
import { HistoryServiceImpl } from '../system-history/history-service.ts';
import { recordingLogger } from '../system-logger/testing/recording-logger.ts';
import { loopbackGzipWorker } from '../workers/testing/loopback-worker.ts';
import { editHistoryAdapter } from './edit-history-adapter.ts';
import { TeskEditHistory } from './edit-history.ts';
import { EngineSnapshotCommand, type SnapshotHooks } from './entries.ts';
import { computeGrowth } from './growth.ts';
import { snapshotComparisonText } from './snapshot-engine.ts';

function harness() {
  const chart = new TeskChartStateImpl({ section: createChartSectionCodec() });
  chart.resetChart();
  const requests: WorkRequest[] = [];
  const logger = recordingLogger();
  const coordinator = {
    enqueue: <T>(request: WorkRequest<T>) =>
      new Promise<T>((resolve, reject) => {
        requests.push({ ...request, fn: () => Promise.resolve(request.fn()).then(resolve, reject) } as WorkRequest);
      }),
  };
  const history = new HistoryServiceImpl({
    logger,
    coordinator,
    memory: { reportAllocation: () => {}, reportFree: () => {} },
  });
  const edits = new TeskEditHistory({ chart, history, logger });
  // Runs queued coordinator work until none of that name is left.
  const run = async (name?: string) => {
    for (let at = requests.findIndex((r) => !name || r.name === name); at >= 0; ) {
      const [request] = requests.splice(at, 1);
      await request!.fn();
      at = requests.findIndex((r) => !name || r.name === name);
    }
  };
  const undo = async () => {
    const done = edits.undo();
    await run();
    await done;
  };
  const redo = async () => {
    const done = edits.redo();
    await run();
    await done;
  };
  const yarn = chart.yarns[0]!.id;
  const text = () => snapshotComparisonText(chart.serialize());
  const labels = () => history.getUndoStack().map((e) => e.label);
  return { chart, history, edits, logger, requests, run, undo, redo, yarn, text, labels };
}

test('gestures: one entry for the outermost bracket, nothing for no change, undo ignored mid-stroke', async () => {
  const { chart, edits, undo, redo, yarn, text, labels } = harness();
  const start = text();
  edits.beginGesture();
  edits.editCell(0, 0, 'knit', yarn); // already there
  edits.endGesture();
  assert.deepEqual(labels(), []);

  edits.beginGesture();
  edits.editCell(0, 0, 'purl', yarn);
  edits.beginGesture();
  edits.eraseCell(1, 0);
  assert.deepEqual(edits.endGesture(), []);
  await undo(); // a stroke is open: nothing happens
  assert.deepEqual(chart.getCell(0, 0), stitchCell('purl', yarn));
  const deltas = edits.endGesture();
  assert.equal(deltas.length, 2);
  assert.deepEqual(labels(), ['Draw']);
  const drawn = text();
  await undo();
  assert.ok(text() === start, 'start');
  await redo();
  assert.ok(text() === drawn, 'drawn');
  assert.throws(() => edits.editCell(0, 0, 'no-such-stitch', yarn), { message: 'Unknown stitch id: no-such-stitch' });
  assert.throws(() => edits.editCable(0, 0, 'no-such-stitch', yarn), { message: 'Unknown stitch id: no-such-stitch' });
});

test('a one-cell stitch drawn into a cable dissolves the cable; one undo brings it back', async () => {
  const { chart, edits, undo, yarn, text, labels } = harness();
  edits.editCable(2, 1, '2/1 LC', yarn);
  assert.deepEqual(chart.getCell(4, 1), continuationCell(2, 1));
  const withCable = text();
  edits.editCell(3, 1, 'purl', yarn);
  assert.deepEqual(
    [2, 3, 4].map((c) => chart.getCell(c, 1)),
    [EMPTY_CELL, stitchCell('purl', yarn), EMPTY_CELL],
  );
  edits.eraseCell(3, 1);
  edits.editCable(2, 1, '2/1 LC', yarn);
  edits.eraseCell(4, 1); // erasing a continuation clears the whole cable
  assert.deepEqual(
    [2, 3, 4].map((c) => chart.getCell(c, 1)),
    [EMPTY_CELL, EMPTY_CELL, EMPTY_CELL],
  );
  assert.deepEqual(labels(), ['Draw', 'Draw', 'Draw', 'Draw', 'Draw']);
  await undo();
  assert.ok(text() === withCable, 'withCable');
  for (let i = 0; i < 3; i++) await undo();
  assert.ok(text() === withCable, 'back to the cable before the one-cell stitch');
});

test('growth: which edges grow and by how much', () => {
  const knit = stitchCell('knit', 'y');
  const w = (col: number, row: number, cell: ChartCell = knit): CellWrite => ({ col, row, cell });
  const chart = { numStitches: 24, castOnWidth: 24, numRows: 32 };
  const cases: [string, CellWrite[], typeof chart, { dCol: number; dRow: number; topRows: number }][] = [
    ['inside', [w(0, 0), w(23, 31)], chart, { dCol: 0, dRow: 0, topRows: 0 }],
    ['paste from column -3', [w(-3, 2), w(5, 2)], chart, { dCol: 3, dRow: 0, topRows: 0 }],
    [
      'near the column limit',
      [w(-3, 2), w(-2, 2), w(-1, 2)],
      { ...chart, numStitches: 998 },
      { dCol: 2, dRow: 0, topRows: 0 },
    ],
    ['above the top', [w(0, 40), w(1, 35)], chart, { dCol: 0, dRow: 0, topRows: 9 }],
    ['below row 0', [w(0, -2)], chart, { dCol: 0, dRow: 2, topRows: 0 }],
    [
      'no-stitch writes never grow',
      [w(-5, -5, EMPTY_CELL), w(0, 50, EMPTY_CELL)],
      chart,
      { dCol: 0, dRow: 0, topRows: 0 },
    ],
    ['negative columns on unreachable rows', [w(-4, 2500), w(2, 3)], chart, { dCol: 0, dRow: 0, topRows: 0 }],
    ['rows at the row limit', [w(0, -3)], { ...chart, numRows: 2000 }, { dCol: 0, dRow: 0, topRows: 0 }],
  ];
  for (const [name, writes, size, expected] of cases) assert.deepEqual(computeGrowth(writes, size), expected, name);
});

test('region writes: one entry each, growth as a snapshot undone exactly, a failure half-way still undoable', async () => {
  const { chart, edits, undo, redo, yarn, text, labels } = harness();
  const start = text();
  const purl = stitchCell('purl', yarn);
  const small = edits.commitWrites([
    { col: 0, row: 0, cell: purl },
    { col: 1, row: 0, cell: purl },
    { col: 2, row: 0, cell: continuationCell(1, 0) }, // continuations are never written
  ]);
  assert.deepEqual([small.dCol, small.deltas.length], [0, 2]);
  const grown = edits.commitWrites([
    { col: -3, row: 0, cell: purl },
    { col: 0, row: 40, cell: stitchCell('2/2 RC', yarn) },
  ]);
  assert.deepEqual([grown.dCol, grown.dRow, grown.topRows, grown.deltas], [3, 0, 9, []]);
  assert.deepEqual([chart.numRows, chart.getCell(0, 0), chart.getCell(6, 40)], [41, purl, continuationCell(3, 40)]);
  assert.deepEqual(labels(), ['Draw', 'tesk-edit']);
  const afterGrowth = text();
  await undo();
  assert.equal(chart.numRows, 32);
  await redo();
  assert.ok(text() === afterGrowth, 'afterGrowth');
  await undo();
  await undo();
  assert.ok(text() === start, 'start');

  assert.throws(
    () =>
      edits.commitWrites([
        { col: 5, row: 5, cell: purl },
        { col: 6, row: 5, cell: stitchCell('nope', yarn) },
      ]),
    { message: 'Unknown stitch id: nope' },
  );
  assert.equal(edits.isBracketOpen(), false);
  await undo();
  assert.ok(text() === start, 'start');

  edits.beginGesture();
  assert.throws(() => edits.commitWrites([]), { message: 'commitWrites: a history bracket is already open' });
  edits.endGesture();
});

test('a region filled with single stitches over cables is the cells drawn one by one, undone and redone exactly', async () => {
  const filled = harness();
  const drawn = harness();
  for (const { chart, yarn } of [filled, drawn]) {
    chart.placeCable(2, 1, '2/2 LC', yarn);
    chart.placeCable(6, 3, '3/3 RC', yarn);
    chart.setStitch(9, 2, 'purl', yarn);
  }
  const start = filled.text();
  const writes = [];
  for (let row = 0; row < 5; row++)
    for (let col = 0; col < 12; col++)
      writes.push({ col, row, cell: stitchCell((col + row) % 3 === 0 ? 'knit' : 'purl', filled.yarn) });
  const result = filled.edits.commitWrites(writes);
  for (const { col, row, cell } of writes)
    if (cell.type === 'stitch') drawn.edits.editCell(col, row, cell.stitchId, cell.yarnId);
  assert.equal(filled.text(), drawn.text());
  assert.deepEqual(filled.labels(), ['Draw']);
  assert.ok(result.deltas.length > 0);
  const after = filled.text();
  await filled.undo();
  assert.ok(filled.text() === start, 'undone');
  await filled.redo();
  assert.ok(filled.text() === after, 'redone');
  assert.throws(() => filled.edits.commitWrites([{ col: 0, row: 0, cell: stitchCell('knit', 'id_999') }]), {
    message: 'Unknown yarn id: id_999',
  });
});

test('a stroke closed with writes outside the chart is one growth entry; repeat moves ride their writes', async () => {
  const { chart, edits, undo, redo, yarn, text, labels, logger } = harness();
  const start = text();
  const purl = stitchCell('purl', yarn);
  edits.beginGesture();
  edits.beginGesture();
  edits.editCell(4, 4, 'purl', yarn);
  const result = edits.endGestureWithWrites([{ col: 0, row: -2, cell: purl }]);
  assert.ok(logger.lines.some((l) => l.includes('endGestureWithWrites at nested depth 2')));
  assert.deepEqual([result.dRow, result.deltas.length, chart.getCell(4, 6)], [2, 1, purl]);
  assert.deepEqual(labels(), ['Draw']);
  const stroked = text();
  await undo();
  assert.ok(text() === start, 'start');
  await redo();
  assert.ok(text() === stroked, 'stroked');
  await undo();

  const mutate = (r: { attachmentsChanged: boolean }) => {
    assert.equal(r.attachmentsChanged, false);
    chart.addRepeatGroup({ rows: { '0': { startCol: 0, endCol: 2 } } });
  };
  const moved = edits.commitWritesWithRepeatMutation([{ col: 0, row: 0, cell: purl }], mutate);
  assert.equal(moved.attachmentsChanged, true);
  await undo();
  assert.ok(text() === start, 'start');
  assert.throws(
    () =>
      edits.commitWritesWithRepeatMutation([{ col: 0, row: 0, cell: purl }], () => {
        throw new Error('mutate failed');
      }),
    { message: 'mutate failed' },
  );
  assert.equal(edits.isBracketOpen(), false);
  await undo();
  assert.ok(text() === start, 'start');
});

test('coalescing commands merge until an undo breaks the chain; a throwing command leaves its entry', async () => {
  const { chart, edits, undo, text, labels } = harness();
  const adapter = editHistoryAdapter(edits);
  const start = text();
  const id = chart.yarns[0]!.id;
  const recolor = (color: string) =>
    adapter.coalesce(`yarn-recolor:${id}`, 'Recolor', () => chart.updateYarn(id, { color }));
  assert.deepEqual(
    ['#111111', '#222222', '#333333'].map((c) => (recolor(c) as { outcome: string }).outcome),
    ['pushed', 'merged', 'merged'],
  );
  assert.equal(labels().length, 1);
  await undo();
  assert.ok(text() === start, 'start');
  assert.equal((recolor('#444444') as { outcome: string }).outcome, 'pushed');
  assert.equal((recolor('#444444') as { outcome: string }).outcome, 'skipped');
  adapter.endCoalesce(`yarn-recolor:${id}`);
  assert.equal((recolor('#555555') as { outcome: string }).outcome, 'pushed');
  assert.deepEqual(labels(), ['tesk-edit', 'tesk-edit']);

  assert.throws(() =>
    adapter.transact('Half', () => {
      chart.setStitch(0, 0, 'purl', id);
      throw new Error('half-way');
    }),
  );
  assert.equal(labels().length, 3);
});

test('leaked brackets are logged and closed; the first snapshot becomes a "recover" entry', () => {
  const { chart, edits, yarn, labels, logger } = harness();
  edits.beginSnapshot();
  chart.setStitch(0, 0, 'purl', yarn);
  edits.beginSnapshot();
  edits.endSnapshot();
  assert.deepEqual(labels(), ['recover']);
  edits.beginGesture();
  edits.editCell(1, 1, 'purl', yarn);
  edits.beginGesture();
  edits.beginSnapshot();
  assert.equal(edits.endSnapshot(), 'skipped');
  assert.deepEqual(labels(), ['recover', 'Draw']);
  assert.deepEqual(
    logger.lines.filter((l) => l.includes('leaked')),
    [
      'warn: edit-history: leaked snapshot bracket — force-closing.',
      'warn: edit-history: leaked gesture bracket (depth 2) — force-closing. A gesture was opened and never closed; there is a real bug upstream.',
    ],
  );
  assert.throws(() => edits.endSnapshot(), {
    message: 'SnapshotHistoryEngine.endSnapshot: no snapshot bracket is open',
  });
  edits.beginSnapshot('k');
  assert.throws(() => edits.endSnapshot({ onUndo() {}, onRedo() {} }), {
    message: 'SnapshotHistoryEngine.endSnapshot: a uiMemo cannot ride a coalescing bracket',
  });
  assert.equal(edits.isBracketOpen(), false);
});

test('selection entries: refused inside a bracket and before a restorer exists, applied on undo and redo', async () => {
  const { edits, undo, redo } = harness();
  assert.throws(() => edits.pushSelectionChange(1, 2), {
    message: 'pushSelectionChange: applySelectionFn not registered',
  });
  const applied: unknown[] = [];
  edits.setApplySelectionFn((s) => applied.push(s));
  edits.beginGesture();
  assert.throws(() => edits.pushSelectionChange(1, 2), {
    message: 'pushSelectionChange: cannot be called inside a gesture or snapshot bracket',
  });
  edits.endGesture();
  edits.pushSelectionChange('a', 'b');
  await undo();
  await redo();
  assert.deepEqual(applied, ['a', 'b']);
});

test('snapshot sides go live -> raw -> gzip in the worker and come back exactly on undo and redo', async () => {
  const { chart, history, edits, run, undo, redo, yarn, text } = harness();
  history.setBackgroundCompressionWorkerFactory(loopbackGzipWorker);
  const start = text();
  edits.beginSnapshot();
  chart.resizeRows(60);
  chart.setStitch(3, 50, 'purl', yarn);
  edits.endSnapshot();
  const changed = text();
  const entry = history.getUndoStack()[0] as EngineSnapshotCommand;
  assert.deepEqual(entry.sideForms(), { before: 'state', after: 'state' });
  const live = entry.estimateMemoryBytes();
  for (let i = 0; i < 100 && entry.hasUncompressedSnapshots(); i++) {
    await run('history-background-compression-tick');
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  assert.deepEqual(entry.sideForms(), { before: 'compressed', after: 'compressed' });
  // A side is a compact capture already; the gzip of a small chart is mostly its yarn table.
  assert.ok(entry.estimateMemoryBytes() < live / 4, 'compressed sides are far smaller');
  await undo();
  assert.ok(text() === start, 'start');
  await redo();
  assert.ok(text() === changed, 'changed');
  assert.deepEqual(entry.sideForms(), { before: 'compressed', after: 'compressed' });
});

test('a coalesced drag is one entry held live until it ends, packed once, undone and redone exactly', async () => {
  const steps = [
    // A recolour leaves the cells alone: the after side keeps none of its own.
    {
      name: 'recolour',
      light: true,
      step: (chart: TeskChartStateImpl, id: string, i: number) =>
        chart.updateYarn(id, { color: `#${(16 + i).toString(16)}4c7e` }),
    },
    {
      name: 'cell writes',
      light: false,
      step: (chart: TeskChartStateImpl, id: string, i: number) => chart.setStitch(i, 30, 'purl', id),
    },
  ];
  for (const { name, light, step } of steps) {
    const { chart, history, edits, run, undo, redo, yarn, text } = harness();
    history.setBackgroundCompressionWorkerFactory(loopbackGzipWorker);
    const adapter = editHistoryAdapter(edits);
    chart.resizeRows(60);
    const start = text();
    const key = `drag:${yarn}`;
    for (let i = 0; i < 30; i++) {
      adapter.coalesce(key, 'Drag', () => step(chart, yarn, i));
      await run('history-background-compression-tick');
    }
    const end = text();
    const entry = history.getUndoStack().at(-1) as EngineSnapshotCommand;
    assert.equal(history.getUndoStack().length, 1, name);
    assert.deepEqual(entry.sideForms(), { before: 'state', after: 'state' }, `${name}: nothing packed mid-drag`);
    assert.equal(entry.afterIsLight(), light, name);
    adapter.endCoalesce(key);
    for (let i = 0; i < 100 && entry.hasUncompressedSnapshots(); i++) {
      await run('history-background-compression-tick');
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    assert.equal(entry.sideForms().before, 'compressed', name);
    // A light side is only the yarns and other small fields: too small to be worth the worker.
    assert.equal(entry.sideForms().after, light ? 'state' : 'compressed', name);
    await undo();
    assert.ok(text() === start, `${name}: undone in one step`);
    await redo();
    assert.ok(text() === end, `${name}: redone`);
    await undo();
    assert.ok(text() === start, `${name}: undone again`);
  }
});

test('the snapshot command contract: codecs, keys and callers', async () => {
  const restored: number[] = [];
  const hooks: SnapshotHooks<number> = {
    capture: () => 0,
    restore: (n) => void restored.push(n),
    isEqual: (a, b) => a === b,
    estimateBytes: () => 8,
    toBuffer: (n) => new Float64Array([n]).buffer,
  };
  const inFlightKeys = new Set<string>();
  const noDecoder = new EngineSnapshotCommand('Edit', 1, 2, hooks);
  assert.equal(noDecoder.hasUncompressedSnapshots(), false);
  assert.equal(noDecoder.getNextRawSnapshotForCompressionOrNull({ caller: 't', inFlightKeys }), null);

  const full = { ...hooks, fromBuffer: (b: ArrayBuffer) => new Float64Array(b)[0]! };
  const entry = new EngineSnapshotCommand('Edit', 1, 2, full);
  assert.throws(() => entry.getNextRawSnapshotForCompressionOrNull({ caller: '', inFlightKeys }), {
    message: 'EngineSnapshotCommand.getNextRawSnapshotForCompressionOrNull: caller required',
  });
  const first = entry.getNextRawSnapshotForCompressionOrNull({ caller: 't', inFlightKeys: new Set(['before']) });
  assert.equal(first?.key, 'after');
  assert.deepEqual(entry.sideForms(), { before: 'state', after: 'raw' });
  assert.equal(entry.estimateMemoryBytes(), 8 + 8);
  assert.throws(
    () => entry.applyCompressedSnapshotOrThrow({ caller: 'c', key: 'middle', compressed: new ArrayBuffer(1) }),
    {
      message: 'c: invalid snapshot key "middle"',
    },
  );
  assert.equal(
    entry.applyCompressedSnapshotOrThrow({ caller: 'c', key: 'before', compressed: new ArrayBuffer(1) }),
    false,
  );
  await entry.redo(); // raw bytes read back through the codec
  entry.updateAfter(5);
  await entry.redo();
  assert.deepEqual(restored, [2, 5]);

  const broken = new EngineSnapshotCommand('Edit', 1, 2, full);
  broken.getNextRawSnapshotForCompressionOrNull({ caller: 't', inFlightKeys });
  assert.equal(
    broken.applyCompressedSnapshotOrThrow({ caller: 'c', key: 'before', compressed: new ArrayBuffer(3) }),
    true,
  );
  await assert.rejects(broken.undo()); // not gzip: the decompression stream fails
  const rawOnly = new EngineSnapshotCommand('Edit', 1, 2, hooks);
  (rawOnly as unknown as { sides: { before: object } }).sides.before = { raw: new ArrayBuffer(8) };
  await assert.rejects(rawOnly.undo(), { message: 'Edit: raw snapshot without fromBuffer codec' });
  (rawOnly as unknown as { sides: { before: object } }).sides.before = {};
  await assert.rejects(rawOnly.undo(), { message: 'Edit: snapshot side has no payload' });
});
