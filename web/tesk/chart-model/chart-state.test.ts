import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  EMPTY_CELL,
  IdCounter,
  TeskChartStateImpl,
  continuationCell,
  lookupStitch,
  stitchCell,
  type ChartCell,
  type StitchDefinition,
} from './api.ts';
import { SharedCells, type ChartContents } from './chart-types.ts';

function freshChart(): { chart: TeskChartStateImpl; yarn: string; notified: () => number } {
  const chart = new TeskChartStateImpl({ now: () => new Date('2024-05-01T10:00:00Z') });
  let count = 0;
  chart.subscribe(() => {
    count++;
  });
  return { chart, yarn: chart.yarns[0]!.id, notified: () => count };
}

const describe = (cell: ChartCell): string =>
  cell.type === 'stitch' ? cell.stitchId : cell.type === 'continuation' ? `>${cell.anchorCol}@${cell.anchorRow}` : '.';
const rowText = (chart: TeskChartStateImpl, row: number): string => chart.cells[row]!.map(describe).join(', ');
const rowPart = (chart: TeskChartStateImpl, row: number, from: number, to: number): string =>
  chart.cells[row]!.slice(from, to).map(describe).join(', ');

test('a new chart is 24 knits by 32 rows in "Yarn A", flat, 5 x 7 per inch', () => {
  const { chart, notified } = freshChart();
  assert.equal(chart.numRows, 32);
  assert.equal(chart.numStitches, 24);
  assert.ok(chart.cells.every((row) => row.length === 24 && row.every((c) => describe(c) === 'knit')));
  assert.deepEqual(
    chart.yarns.map((y) => [y.name, y.color, y.model.name, y.model.color]),
    [['Yarn A', '#ff845c', 'Yarn A', '#ff845c']],
  );
  assert.deepEqual(chart.gauge, { stitchesPerUnit: 5, rowsPerUnit: 7, unit: 'inch' });
  assert.equal(chart.knittingMode, 'flat-rs-start');
  assert.equal(chart.roundForm, null);
  assert.equal(chart.repeatMultiplier, 2);
  assert.equal(chart.castOnConsumed(), 24);
  assert.deepEqual(chart.meta, { title: 'Untitled', createdAt: '2024-05-01T10:00:00.000Z' });
  chart.resize({ castOnWidth: 24, numRows: 32 });
  assert.equal(notified(), 0, 'resizing to the same size does nothing');
});

test('cell reads and writes, with their bounds', () => {
  const { chart, yarn } = freshChart();
  chart.resize({ castOnWidth: 3, numRows: 32 });
  assert.deepEqual(chart.getCell(5, 0), { type: 'no-stitch' });
  assert.throws(() => chart.getCell(0, 32), { message: 'Row out of bounds: 32' });
  assert.throws(() => chart.getRowWidth(-1), { message: 'Row out of bounds: -1' });
  chart.setStitch(6, 0, '2/2 LC', yarn);
  assert.equal(rowText(chart, 0), 'knit, knit, knit, ., ., ., 2/2 LC');
  chart.placeCable(3, 1, '2/2 LC', yarn);
  assert.equal(rowPart(chart, 1, 2, 8), 'knit, 2/2 LC, >3@1, >3@1, >3@1, knit');
  const errors: [() => void, string][] = [
    [() => chart.placeCable(0, 0, 'knit', yarn), 'placeCable requires a multi-width stitch, got width=1'],
    [() => chart.placeCable(-1, 99, 'nope', yarn), 'Unknown stitch id: nope'],
    [() => chart.placeCable(-1, 99, '2/2 LC', yarn), 'Column out of bounds: -1'],
    [() => chart.placeCable(0, 99, '2/2 LC', yarn), 'Row out of bounds: 99'],
    [() => chart.placeCable(0, 0, '2/2 LC', 'id_999'), 'Unknown yarn id: id_999'],
    [() => chart.setStitch(0, 0, 'no-stitch', yarn), 'Unknown stitch id: no-stitch'],
    [() => chart.setStitch(-2, 0, 'knit', yarn), 'Column out of bounds: -2'],
    [() => chart.setCellRaw(-1, 0, stitchCell('knit', yarn)), 'Column out of bounds: -1'],
    [() => chart.clearCell(7, 0), 'Cell out of bounds: (7, 0)'],
  ];
  for (const [call, message] of errors) assert.throws(call, { message });
});

test('no write makes a row wider than 1000 cells', () => {
  const { chart, yarn } = freshChart();
  chart.setStitch(999, 0, 'knit', yarn);
  assert.throws(() => chart.setStitch(1000, 0, 'knit', yarn), { message: 'Column out of bounds: 1000' });
  assert.throws(() => chart.setStitch(998, 0, '2/2 LC', yarn), { message: 'Column out of bounds: 998' });
  chart.placeCable(996, 1, '2/2 LC', yarn);
  assert.throws(() => chart.placeCable(997, 2, '2/2 LC', yarn), { message: 'Column out of bounds: 997' });
  assert.throws(() => chart.setCellRaw(1000, 0, stitchCell('knit', yarn)), { message: 'Column out of bounds: 1000' });
  assert.equal(chart.numStitches, 1000);
  chart.resize({ castOnWidth: 995, numRows: 32 });
  chart.setCastOnConsumed(995);
  chart.insertStitchInRow(0, 0, '4/4 LC', yarn);
  assert.equal(chart.getRowWidth(0), 995, 'a stitch that does not fit leaves the row as it is');
  chart.insertStitchInRow(0, 0, '2/2 LC', yarn);
  assert.equal(chart.getRowWidth(0), 999);
  assert.ok(chart.cells.every((row) => row.length <= 1000));
});

test('a row written in one call: one change, shared cells, continuations on their own row', () => {
  let walks = 0;
  const chart = new TeskChartStateImpl({
    problems: () => {
      walks++;
      return [];
    },
  });
  const yarn = chart.yarns[0]!.id;
  let heard = 0;
  chart.subscribe(() => heard++);
  chart.chartProblems();
  const revision = chart.revision;
  const purl = stitchCell('purl', yarn);
  chart.setRowCells(2, [
    purl,
    stitchCell('2/2 LC', yarn),
    continuationCell(1, 7),
    continuationCell(1, 7),
    continuationCell(1, 7),
    EMPTY_CELL,
    purl,
  ]);
  assert.equal(rowText(chart, 2), 'purl, 2/2 LC, >1@2, >1@2, >1@2, ., purl');
  assert.equal(chart.revision, revision + 1);
  assert.equal(heard, 1);
  chart.chartProblems();
  assert.equal(walks, 2, 'the problems are walked again after the write, once');
  chart.setStitch(0, 3, 'purl', yarn);
  assert.equal(chart.getCell(0, 2), chart.getCell(0, 3), 'the chart keeps its own shared cells');
  assert.notEqual(chart.getCell(0, 2), purl);

  const errors: [() => void, string][] = [
    [() => chart.setRowCells(40, [purl]), 'Row out of bounds: 40'],
    [
      () =>
        chart.setRowCells(
          2,
          Array.from({ length: 1001 }, () => purl),
        ),
      'Row 2 is wider than 1000 cells.',
    ],
    [() => chart.setRowCells(2, [purl, stitchCell('nope', yarn)]), 'Unknown stitch id: nope'],
    [() => chart.setRowCells(2, [stitchCell('knit', 'id_999')]), 'Unknown yarn id: id_999'],
    [() => chart.setRowCells(2, [continuationCell(0, 2)]), 'Continuation at column 0 names no column to its left: 0'],
    [
      () => chart.setRowCells(2, [...Array.from({ length: 997 }, () => purl), stitchCell('2/2 LC', yarn)]),
      'Column out of bounds: 997',
    ],
    // A run of one wide cell is refused from its first column past the limit.
    [
      () =>
        chart.setRowCells(2, [
          ...Array.from({ length: 995 }, () => purl),
          ...Array.from({ length: 4 }, () => chart.shareCell(stitchCell('2/2 LC', yarn))),
        ]),
      'Column out of bounds: 997',
    ],
  ];
  for (const [call, message] of errors) assert.throws(call, { message });
  assert.equal(rowText(chart, 2), 'purl, 2/2 LC, >1@2, >1@2, >1@2, ., purl', 'a refused row changes nothing');
  assert.equal(chart.revision, revision + 2);
});

test('shared continuation cells: one per position over a full chart, plain ones outside it, fresh after clearing', () => {
  const shared = new SharedCells();
  // Every 13th position of a full chart from the first: the table grows many times and probes
  // past collisions.
  const positions: [number, number][] = [];
  for (let i = 0; i < 2000 * 1000; i += 13) positions.push([i % 1000, Math.floor(i / 1000)]);
  positions.push([999, 1999]);
  const first = positions.map(([col, row]) => shared.continuation(col, row));
  positions.forEach(([col, row], i) => {
    const cell = shared.continuation(col, row);
    assert.equal(cell, first[i], `(${col}, ${row}) is one cell`);
    assert.deepEqual([cell.anchorCol, cell.anchorRow], [col, row]);
  });
  assert.equal(new Set(first).size, positions.length, 'every position its own cell');
  for (const [col, row] of [
    [1000, 0],
    [0, 2000],
    [-1, 3],
    [1.5, 3],
  ] as const) {
    const outside = shared.continuation(col, row);
    assert.deepEqual(outside, continuationCell(col, row));
    assert.notEqual(shared.continuation(col, row), outside, 'positions outside the chart are not kept');
  }
  shared.clear();
  const again = shared.continuation(999, 1999);
  assert.notEqual(again, first[first.length - 1]);
  assert.equal(shared.continuation(999, 1999), again);
});

test('clearing the last cell shortens the row; a middle cell stays as an empty cell', () => {
  const { chart } = freshChart();
  chart.clearCell(23, 0);
  assert.equal(chart.cells[0]!.length, 23);
  chart.clearCell(5, 1);
  assert.equal(chart.cells[1]!.length, 24);
  assert.equal(chart.getRowWidth(1), 24);
});

test('setting the cast-on count grows or shrinks row 0 only, within 1..1000', () => {
  const { chart, yarn } = freshChart();
  chart.setCastOnConsumed(30);
  assert.equal(chart.getRowWidth(0), 30);
  assert.equal(chart.getRowWidth(1), 24);
  chart.setCastOnConsumed(0);
  assert.equal(chart.castOnConsumed(), 1);
  chart.setCastOnConsumed(1500);
  assert.equal(chart.castOnConsumed(), 1000);

  chart.resize({ castOnWidth: 6, numRows: 32 });
  chart.setStitch(5, 0, 'k3tog', yarn);
  assert.equal(chart.castOnConsumed(), 8);
  chart.setCastOnConsumed(6);
  assert.equal(chart.castOnConsumed(), 5, 'removing a decrease may overshoot; nothing is topped up');

  chart.resize({ castOnWidth: 7, numRows: 32 });
  chart.setCastOnConsumed(6);
  chart.addRepeatGroup({ rows: { 0: { startCol: 2, endCol: 5 } }, repeatCount: 2 });
  assert.equal(chart.castOnConsumed(), 9);
  chart.setCastOnConsumed(3);
  assert.equal(chart.getRowWidth(0), 5, "shrinking stops at the end of row 0's repeat span");
});

test('rows: limits, anchors and repeat spans follow insertion and deletion', () => {
  const { chart, yarn, notified } = freshChart();
  chart.placeCable(0, 3, '2/2 LC', yarn);
  chart.addRepeatGroup({ rows: { 3: { startCol: 0, endCol: 4 }, 5: { startCol: 4, endCol: 8 } } });
  chart.insertRow(2);
  assert.equal(rowPart(chart, 4, 0, 5), '2/2 LC, >0@4, >0@4, >0@4, knit');
  assert.deepEqual(Object.keys(chart.repeatGroups[0]!.rows), ['4', '6']);
  chart.deleteRow(4);
  assert.deepEqual(chart.repeatGroups[0]!.rows, { 5: { startCol: 4, endCol: 8 } });
  assert.throws(() => chart.insertRow(34), { message: 'insertRow index out of bounds: 34' });
  assert.throws(() => chart.deleteRow(32), { message: 'deleteRow index out of bounds: 32' });

  chart.resizeRows(2000);
  const before = notified();
  chart.insertRow(0);
  chart.resizeRows(1);
  chart.deleteRow(0);
  assert.equal(chart.numRows, 1);
  assert.equal(notified(), before + 1, 'only the resize to one row notified');
  assert.deepEqual(chart.repeatGroups, [], 'cutting rows prunes their spans');
});

test('columns: appended at the edge, inserted and deleted inside, dissolving cables they cut', () => {
  const { chart, yarn } = freshChart();
  chart.insertColumn(24);
  assert.ok(chart.cells.every((row) => row.length === 25 && describe(row[24]!) === 'knit'));
  assert.equal(chart.castOnWidth, 25);

  chart.placeCable(2, 0, '2/2 LC', yarn);
  chart.placeCable(10, 0, '2/2 RC', yarn);
  chart.insertColumn(2);
  assert.equal(
    rowPart(chart, 0, 0, 16),
    'knit, knit, ., ., ., ., ., knit, knit, knit, knit, 2/2 RC, >11@0, >11@0, >11@0, knit',
  );
  assert.equal(chart.castOnWidth, 26);
  chart.deleteColumn(12);
  assert.equal(rowPart(chart, 0, 10, 15), 'knit, ., ., ., knit');
  assert.equal(chart.castOnWidth, 25);
  assert.throws(() => chart.insertColumn(-1), { message: 'insertColumn index out of bounds: -1' });
  assert.throws(() => chart.deleteColumn(-1), { message: 'deleteColumn index out of bounds: -1' });
});

test('repeat spans are half-open: a column edit at the end index leaves the span alone', () => {
  const { chart } = freshChart();
  const spanAfter = (edit: (c: TeskChartStateImpl) => void, start = 4, end = 8): unknown => {
    chart.restoreRepeatGroups([{ id: 'g', rows: { 0: { startCol: start, endCol: end } }, repeatCount: 3 }]);
    edit(chart);
    return chart.repeatGroups[0]?.rows['0'] ?? null;
  };
  const cases: [string, (c: TeskChartStateImpl) => void, unknown][] = [
    ['insert at end', (c) => c.insertColumn(8), { startCol: 4, endCol: 8 }],
    ['delete at end', (c) => c.deleteColumn(8), { startCol: 4, endCol: 8 }],
    ['insert at start', (c) => c.insertColumn(4), { startCol: 5, endCol: 9 }],
    ['insert inside', (c) => c.insertColumn(6), { startCol: 4, endCol: 9 }],
    ['delete at start', (c) => c.deleteColumn(4), { startCol: 4, endCol: 7 }],
    ['delete before', (c) => c.deleteColumn(1), { startCol: 3, endCol: 7 }],
  ];
  for (const [name, edit, expected] of cases) assert.deepEqual(spanAfter(edit), expected, name);

  assert.equal(
    spanAfter((c) => c.deleteColumn(4), 4, 5),
    null,
    'an emptied span is removed',
  );
  assert.deepEqual(chart.repeatGroups, [], 'and so is the group it left empty');
  assert.equal(chart.repeatMultiplier, 3, 'structural edits keep the shared multiplier');
});

test('stitches inserted into and deleted from one row keep whole stitches whole', () => {
  const { chart, yarn } = freshChart();
  chart.resize({ castOnWidth: 4, numRows: 32 });
  chart.insertStitchInRow(1, 0, '2/1 LC', yarn);
  assert.equal(rowText(chart, 0), 'knit, 2/1 LC, >1@0, >1@0, knit, knit, knit');
  chart.insertStitchInRow(50, 0, 'purl', yarn);
  assert.equal(rowText(chart, 0), 'knit, 2/1 LC, >1@0, >1@0, knit, knit, knit, purl');
  chart.insertStitchInRow(2, 0, 'purl', yarn);
  assert.equal(rowText(chart, 0), 'knit, ., purl, ., ., knit, knit, knit, purl');
  chart.placeCable(1, 1, '1/1 RC', yarn);
  chart.deleteStitchInRow(2, 1);
  assert.equal(rowPart(chart, 1, 0, 3), 'knit, knit, knit');
  assert.equal(chart.getRowWidth(1), 22);
  assert.throws(() => chart.insertStitchInRow(0, 0, 'nope', yarn), { message: 'Unknown stitch id: nope' });
  assert.throws(() => chart.insertStitchInRow(0, 40, 'knit', yarn), {
    message: 'insertStitchInRow row out of bounds: 40',
  });
  assert.throws(() => chart.deleteStitchInRow(-1, 0), { message: 'deleteStitchInRow col out of bounds: -1' });
});

test('yarns: unique colours, numbered names, and recolouring into a palette colour merges', () => {
  const { chart, yarn: a } = freshChart();
  const b = chart.addYarn({ name: 'Blue', color: '#0000ff' });
  assert.throws(() => chart.addYarn({ name: 'Again', color: '#0000ff' }), {
    message: 'addYarn: a yarn with colour "#0000ff" already exists — use ensureYarnForColor',
  });
  assert.equal(chart.ensureYarnForColor('#0000ff'), b);
  const c = chart.ensureYarnForColor('#00ff00');
  assert.equal(chart.yarns.find((y) => y.id === c)!.name, 'Yarn 3');

  chart.setStitch(0, 0, 'purl', b);
  chart.setStitch(3, 5, 'knit', b);
  assert.deepEqual(
    chart.yarnsInUse().map((y) => y.id),
    [b, a],
  );
  const palette = chart.yarns;
  chart.updateYarn(a, { color: '#0000ff' });
  assert.notEqual(chart.yarns, palette, 'the palette is replaced, not mutated');
  assert.deepEqual(
    chart.yarns.map((y) => [y.id, y.name, y.color]),
    [
      [a, 'Blue', '#0000ff'],
      [c, 'Yarn 3', '#00ff00'],
    ],
  );
  assert.equal(chart.yarns[0]!.model.id, a);
  assert.equal(chart.yarns[0]!.model.name, 'Blue');
  assert.ok(chart.cells.every((row) => row.every((cell) => cell.type !== 'stitch' || cell.yarnId === a)));

  chart.updateYarn(c, { name: 'Green' });
  assert.equal(chart.yarns[1]!.model.name, 'Green');
  chart.removeYarn(c);
  assert.throws(() => chart.removeYarn(a), { message: 'Cannot remove the last yarn' });
  assert.throws(() => chart.updateYarn('id_404', { name: 'x' }), { message: 'Unknown yarn id: id_404' });
});

test('repeat groups share one multiplier, clamped to 2..100', () => {
  const { chart, notified } = freshChart();
  const before = notified();
  chart.setRepeatMultiplier(5);
  assert.equal(notified(), before, 'no group: nothing to do');
  const g = chart.addRepeatGroup({ rows: { 0: { startCol: 0, endCol: 2 } }, repeatCount: 1.6 });
  assert.equal(chart.repeatMultiplier, 2);
  chart.setRepeatMultiplier(250);
  assert.equal(chart.repeatMultiplier, 100);
  const h = chart.addRepeatGroup({ rows: { 1: { startCol: 0, endCol: 2 } }, repeatCount: 7 });
  assert.deepEqual(
    chart.repeatGroups.map((x) => x.repeatCount),
    [100, 100],
  );
  chart.updateRepeatGroup(h, { repeatCount: 4 });
  assert.deepEqual(
    chart.repeatGroups.map((x) => x.repeatCount),
    [4, 4],
  );
  const count = notified();
  chart.setRepeatMultiplier(4);
  chart.updateRepeatGroup('missing', { repeatCount: 9 });
  assert.equal(notified(), count, 'unchanged multiplier and unknown group notify nobody');
  chart.setRowRepeat(g, 2, 3, 5);
  assert.deepEqual(chart.repeatGroups[0]!.rows['2'], { startCol: 3, endCol: 5 });
  chart.clearRowRepeat(h, 1);
  chart.removeRepeatGroup(g);
  assert.equal(chart.repeatMultiplier, 2, 'removing the last group returns the multiplier to 2');
});

test('mode, round form and gauge', () => {
  const { chart } = freshChart();
  chart.setKnittingMode('round');
  assert.equal(chart.roundForm, 'tube');
  chart.setRoundForm('hat');
  chart.setKnittingMode('round');
  assert.equal(chart.roundForm, 'hat');
  chart.setKnittingMode('flat-slide-rs-start');
  assert.equal(chart.roundForm, null);
  assert.throws(() => chart.setRoundForm('hat'), { message: 'setRoundForm requires knittingMode "round"' });
  assert.throws(() => chart.setKnittingMode('spiral' as never), { message: 'Unknown knitting mode: spiral' });
  chart.setKnittingMode('round');
  assert.throws(() => chart.setRoundForm('cone' as never), { message: 'Unknown round form: cone' });

  const gauge = chart.gauge;
  chart.setGauge({ stitchesPerUnit: 0.1, rowsPerUnit: 50, unit: 'cm' });
  assert.notEqual(chart.gauge, gauge);
  assert.equal(chart.gauge.stitchesPerUnit, 1 / 2.54);
  assert.equal(chart.gauge.rowsPerUnit, 100 / 2.54);
  chart.setGauge({ stitchesPerUnit: 500, rowsPerUnit: Number.NaN, unit: 'inch' });
  assert.deepEqual(chart.gauge, { stitchesPerUnit: 100, rowsPerUnit: 1, unit: 'inch' });
});

test('a batch notifies once at the end of the outermost batch, also when it throws', () => {
  const { chart, yarn, notified } = freshChart();
  const result = chart.batch(() => {
    chart.setStitch(0, 0, 'purl', yarn);
    chart.batch(() => chart.setStitch(1, 0, 'purl', yarn));
    assert.equal(notified(), 0);
    return 'done';
  });
  assert.equal(result, 'done');
  assert.equal(notified(), 1);
  assert.throws(
    () =>
      chart.batch(() => {
        chart.setStitch(2, 0, 'purl', yarn);
        chart.setStitch(3, 0, 'nope', yarn);
      }),
    { message: 'Unknown stitch id: nope' },
  );
  assert.equal(notified(), 2);
  assert.deepEqual(chart.getCell(2, 0), stitchCell('purl', yarn), 'changes made before the failure stay');
});

test('a hold notifies once when released, and a second release does nothing', () => {
  const { chart, yarn, notified } = freshChart();
  const release = chart.holdNotifications();
  chart.setStitch(0, 0, 'purl', yarn);
  chart.batch(() => chart.setStitch(1, 1, 'purl', yarn));
  assert.equal(notified(), 0);
  release();
  assert.equal(notified(), 1);
  release();
  chart.setStitch(2, 2, 'purl', yarn);
  assert.equal(notified(), 2, 'notification runs again after the release');
});

test('the rows changed since a revision: cell writes by row, anything else the whole chart', () => {
  const { chart, yarn } = freshChart();
  const start = chart.revision;
  assert.deepEqual(chart.rowsChangedSince(start), []);
  chart.setStitch(0, 3, 'purl', yarn);
  chart.placeCable(4, 7, '2/2 LC', yarn);
  chart.clearCell(0, 3);
  chart.setRowCells(9, [stitchCell('knit', yarn)]);
  chart.setCellRaw(30, 10, stitchCell('knit', yarn));
  chart.insertStitchInRow(0, 11, 'knit', yarn);
  chart.deleteStitchInRow(0, 12);
  assert.deepEqual(
    chart.rowsChangedSince(start)?.sort((a, b) => a - b),
    [3, 7, 9, 10, 11, 12],
  );
  const afterCells = chart.revision;
  chart.insertRow(0);
  assert.equal(chart.rowsChangedSince(start), null, 'a row insert moves every row');
  assert.equal(chart.rowsChangedSince(afterCells), null);
  assert.deepEqual(chart.rowsChangedSince(chart.revision), []);
  for (let i = 0; i < 10_000; i++) chart.setStitch(0, 0, i % 2 ? 'knit' : 'purl', yarn);
  assert.equal(chart.rowsChangedSince(afterCells + 1), null, 'too far behind to tell');
  assert.deepEqual(chart.rowsChangedSince(chart.revision - 5), [0]);
});

test('problems are computed on the first request after a change and cached', () => {
  let runs = 0;
  const chart = new TeskChartStateImpl({
    problems: (c) => {
      runs++;
      return [
        { row: 0, fromCol: 0, toCol: 0, severity: 'over', text: { key: 'k', params: {} }, message: String(c.numRows) },
      ];
    },
  });
  chart.chartProblems();
  chart.chartProblems();
  assert.equal(runs, 1);
  chart.insertRow(0);
  assert.equal(chart.chartProblems()[0]!.message, '33');
  assert.equal(runs, 2);
  assert.throws(() => chart.generateInstructions(), { message: 'The written-instruction generator is not installed.' });
});

test('loading contents: custom stitches, the id counter and tolerance of impossible stitch ids', () => {
  const warnings: string[] = [];
  const ids = new IdCounter();
  const chart = new TeskChartStateImpl({ ids, warn: (m) => warnings.push(m) });
  const knit = chart.stitchLibrary.get('knit')!;
  const custom: StitchDefinition[] = [
    { ...knit, id: 'knit', name: 'Mine' },
    { ...knit, id: 'bobble', name: 'Bobble' },
  ];
  const yarn = { ...chart.yarns[0]!, id: 'id_41' };
  const contents: ChartContents = {
    cells: [
      [stitchCell('bobble', 'id_41'), stitchCell('9/1 RC', 'id_41'), stitchCell('knit', 'id_41')],
      [stitchCell('knit', 'id_41'), { type: 'continuation', anchorCol: 0, anchorRow: 7 }],
    ],
    castOnWidth: 3,
    knittingMode: 'flat-rs-start',
    roundForm: null,
    gauge: { stitchesPerUnit: 5, rowsPerUnit: 7, unit: 'inch' },
    yarns: [yarn],
    repeatGroups: [{ id: 'id_7', rows: { 1: { startCol: 0, endCol: 1 } }, repeatCount: 3 }],
    meta: { title: 'Loaded', createdAt: '2020-01-01T00:00:00.000Z' },
    customStitches: custom,
  };
  chart.replaceContents(contents);
  assert.deepEqual(warnings, [
    'tesk chart: 1 custom stitch(es) collide with builtin ids and were not applied (file data kept): knit',
  ]);
  assert.equal(lookupStitch('bobble', chart.stitchLibrary)!.name, 'Bobble');
  assert.equal(chart.stitchLibrary.get('knit')!.name, 'Knit');
  assert.equal(chart.customStitches, custom, 'the list itself is kept for writing back');
  assert.deepEqual(chart.getCell(1, 1), { type: 'continuation', anchorCol: 0, anchorRow: 1 });
  assert.equal(chart.repeatMultiplier, 3);
  assert.equal(ids.next(), 'id_42');

  assert.equal(chart.castOnConsumed(), 2, 'an impossible cable id reads as an unknown stitch');
  chart.insertColumn(1);
  chart.deleteColumn(0);
  assert.equal(rowText(chart, 0), '., 9/1 RC, knit');

  chart.resetChart();
  assert.equal(chart.stitchLibrary.has('bobble'), false);
  assert.equal(chart.stitchLibrary.size, 94);
  assert.equal(chart.customStitches, undefined);
  assert.equal(chart.yarns[0]!.id, 'id_43');
});
