import { test } from 'node:test';
import assert from 'node:assert/strict';
import { analyzeRepeats, stitchCell, TeskChartStateImpl, type ProblemSeverity } from '../chart-model/api.ts';
import {
  cellMarkKey,
  computeChartProblems,
  markedColumnsOf,
  marksWidth,
  problemCellMarks,
} from '../chart-problems/api.ts';
import {
  buildCellBitmap,
  emptyCellBitmap,
  repaintBitmapRows,
  repaintBitmapRowsUntil,
  type BitmapInputs,
} from './cell-bitmap.ts';
import { over, packRgba, unpackRgba, YarnColors, type Rgba } from './cell-colors.ts';
import { overWord } from './cell-sprites.ts';

function inputs(chart: TeskChartStateImpl, marks: Map<number, ProblemSeverity>): BitmapInputs {
  return {
    chart,
    yarns: new YarnColors(chart.yarns, new Set(), () => {}),
    marks,
    markKey: cellMarkKey,
    ghost: analyzeRepeats(chart),
    width: 14,
  };
}

const pixel = (data: Uint8ClampedArray, width: number, x: number, y: number) => [
  ...data.subarray((y * width + x) * 4, (y * width + x) * 4 + 4),
];

test('rows repainted after cell writes equal a fresh build, with marks, tints, cables and the ghost', () => {
  const chart = new TeskChartStateImpl();
  const yarn = chart.yarns[0]!.id;
  const blue = chart.addYarn({ name: 'B', color: '#2b4c7e' });
  chart.resize({ castOnWidth: 8, numRows: 4 });
  for (let row = 0; row < 4; row++) chart.setRowCells(row, Array(8).fill(stitchCell('knit', yarn)));
  chart.addRepeatGroup({ rows: { 1: { startCol: 2, endCol: 5 } }, repeatCount: 2 });
  const marks = new Map<number, ProblemSeverity>([
    [cellMarkKey(2, 1), 'over'],
    [cellMarkKey(3, 8), 'under'],
  ]);
  const bitmap = buildCellBitmap(inputs(chart, marks));
  assert.deepEqual(pixel(bitmap.data, 14, 0, 0), [255, 132, 92, 255], 'row 3 is the top image row');
  assert.deepEqual(pixel(bitmap.data, 14, 8, 0), over([0, 0, 0, 0], [50, 180, 80, 51]), 'a mark past the edge');

  const since = chart.revision;
  chart.placeCable(1, 0, '2/2 LC', blue);
  chart.clearCell(7, 3);
  chart.setStitch(6, 1, 'purl', blue);
  const rows = chart.rowsChangedSince(since)!;
  repaintBitmapRows(bitmap, inputs(chart, marks), rows);
  assert.deepEqual([...bitmap.data], [...buildCellBitmap(inputs(chart, marks)).data]);
  assert.deepEqual(pixel(bitmap.data, 14, 4, 3), [43, 76, 126, 255], 'the cable covers its four cells');
  assert.deepEqual(pixel(bitmap.data, 14, 7, 0), [128, 128, 128, 56], 'the cleared cell is tinted');
  // Row 1 repeats [2, 5) once: its tail moves three cells on, drawn at 0.3 past the row.
  assert.deepEqual(pixel(bitmap.data, 14, 9, 2), [43, 76, 126, 77]);
  assert.throws(() => repaintBitmapRows(bitmap, { ...inputs(chart, marks), width: 9 }, [0]), /same size/);
});

test('a yarn recoloured or removed is written into its pixels as a fresh build would paint them', () => {
  const chart = new TeskChartStateImpl();
  const first = chart.yarns[0]!.id;
  const blue = chart.addYarn({ name: 'B', color: '#2b4c7e' });
  const cream = chart.addYarn({ name: 'C', color: '#f2e8cf' });
  chart.resize({ castOnWidth: 8, numRows: 4 });
  for (let row = 0; row < 4; row++) {
    chart.setRowCells(
      row,
      Array.from({ length: 8 }, (_, col) => stitchCell('knit', [first, blue, cream][(row + col) % 3]!)),
    );
  }
  chart.placeCable(2, 2, '2/2 LC', blue);
  chart.clearCell(6, 3);
  chart.addRepeatGroup({ rows: { 1: { startCol: 2, endCol: 5 } }, repeatCount: 2 });
  const marks = new Map<number, ProblemSeverity>([
    [cellMarkKey(2, 3), 'over'],
    [cellMarkKey(0, 1), 'placement'],
    [cellMarkKey(3, 8), 'under'],
  ]);
  const bitmap = buildCellBitmap(inputs(chart, marks));
  const steps: Array<[string, () => void]> = [
    ['a colour drag step', () => chart.updateYarn(blue, { color: '#aa3300' })],
    [
      'two yarns at once, one under marks',
      () => (chart.updateYarn(blue, { color: '#00ff00' }), chart.updateYarn(first, { color: '#101010' })),
    ],
    [
      'a cell write with a new colour',
      () => (chart.updateYarn(cream, { color: '#777777' }), chart.setStitch(0, 0, 'purl', cream)),
    ],
    ['a yarn removed (its cells drawn as missing)', () => chart.removeYarn(blue)],
  ];
  for (const [name, step] of steps) {
    const since = chart.revision;
    step();
    const rows = chart.rowsWithCellChangesSince(since)!;
    assert.equal(repaintBitmapRows(bitmap, inputs(chart, marks), rows), true, name);
    const fresh = buildCellBitmap(inputs(chart, marks));
    assert.deepEqual([...bitmap.data], [...fresh.data], name);
  }
  assert.equal(repaintBitmapRows(bitmap, inputs(chart, marks), []), false, 'nothing changed');
});

test('packed source-over matches the straight-alpha mix', () => {
  const cases: [Rgba, Rgba][] = [
    [
      [255, 132, 92, 255],
      [220, 50, 50, 77],
    ],
    [
      [0, 0, 0, 0],
      [50, 180, 80, 51],
    ],
    [
      [128, 128, 128, 56],
      [230, 175, 40, 77],
    ],
    [
      [16, 16, 16, 255],
      [255, 255, 255, 255],
    ],
    [
      [16, 16, 16, 255],
      [255, 255, 255, 0],
    ],
  ];
  for (const [dst, src] of cases) {
    const mixed = unpackRgba(overWord(packRgba(dst), packRgba(src)));
    const expected = over(dst, src);
    assert.ok(
      mixed.every((v, i) => Math.abs(v - expected[i]!) <= 1),
      `${src} over ${dst}: ${mixed} against ${expected}`,
    );
  }
});

test("a chart's row lists paint the same pixels as its cells read one by one", () => {
  const chart = new TeskChartStateImpl();
  const yarn = chart.yarns[0]!.id;
  const blue = chart.addYarn({ name: 'B', color: '#2b4c7e' });
  chart.resize({ castOnWidth: 10, numRows: 3 });
  const knit = chart.shareCell(stitchCell('knit', yarn));
  const purl = chart.shareCell(stitchCell('purl', blue));
  chart.batch(() => {
    // Runs of one shared cell, a short row, a cable, a cleared cell.
    chart.setRowCells(0, [knit, knit, knit, purl, purl, knit, knit, knit, knit, knit]);
    chart.setRowCells(1, [purl, purl, purl]);
    chart.setRowCells(2, Array(10).fill(knit));
    chart.placeCable(2, 2, '2/2 LC', blue);
    chart.clearCell(8, 2);
  });
  const marks = new Map<number, ProblemSeverity>([[cellMarkKey(1, 4), 'placement']]);
  const listed = buildCellBitmap(inputs(chart, marks));
  const oneByOne = {
    numRows: chart.numRows,
    numStitches: chart.numStitches,
    stitchLibrary: chart.stitchLibrary,
    getCell: (col: number, row: number) => chart.getCell(col, row),
    getRowWidth: (row: number) => chart.getRowWidth(row),
  };
  const read = buildCellBitmap({ ...inputs(chart, marks), chart: oneByOne });
  assert.deepEqual([...listed.data], [...read.data]);
  assert.deepEqual([...listed.yarnSlots], [...read.yarnSlots]);
});

test('rows painted against a deadline stop once it has passed and, painted to the end, equal a fresh build', () => {
  const chart = new TeskChartStateImpl();
  const yarn = chart.yarns[0]!.id;
  const blue = chart.addYarn({ name: 'B', color: '#2b4c7e' });
  chart.resize({ castOnWidth: 12, numRows: 40 });
  const ids = ['knit', 'purl', 'k2tog', 'yo'];
  for (let row = 0; row < 40; row++)
    chart.setRowCells(
      row,
      Array.from({ length: 12 }, (_, col) => stitchCell(ids[(row + col) % 4]!, col % 3 === 0 ? blue : yarn)),
    );
  const marks = new Map<number, ProblemSeverity>([[cellMarkKey(30, 2), 'over']]);
  const bitmap = emptyCellBitmap(inputs(chart, marks));
  const rows = Array.from({ length: 40 }, (_, i) => 39 - i);
  // A deadline already passed: the first look at the clock ends it, the rows before it painted.
  const first = repaintBitmapRowsUntil(bitmap, inputs(chart, marks), rows, Number.NEGATIVE_INFINITY);
  assert.ok(first.painted > 0 && first.painted < rows.length, `${first.painted} rows painted`);
  const fresh = buildCellBitmap(inputs(chart, marks));
  const rowBytes = 14 * 4;
  const paintedBytes = first.painted * rowBytes;
  assert.deepEqual([...bitmap.data.subarray(0, paintedBytes)], [...fresh.data.subarray(0, paintedBytes)], 'top rows');
  assert.ok(
    bitmap.data.subarray(paintedBytes).every((byte) => byte === 0),
    'the rows not painted yet stay empty',
  );
  const rest = repaintBitmapRowsUntil(bitmap, inputs(chart, marks), rows.slice(first.painted), Infinity);
  assert.equal(rest.painted, rows.length - first.painted);
  assert.deepEqual([...bitmap.data], [...fresh.data]);
  assert.deepEqual([...bitmap.yarnSlots], [...fresh.yarnSlots]);
  assert.deepEqual([...bitmap.markCodes], [...fresh.markCodes]);
});

test("problem marks paint from their rows' codes the pixels they paint read key by key", () => {
  const chart = new TeskChartStateImpl({ problems: computeChartProblems });
  const yarn = chart.yarns[0]!.id;
  const blue = chart.addYarn({ name: 'B', color: '#2b4c7e' });
  chart.resize({ castOnWidth: 10, numRows: 6 });
  // Rows too wide and too narrow for the loops below them (a row of increases makes twice its
  // width), a cable and a cleared cell: marks over stitches, past the chart's widest row and
  // beside cells left unmarked.
  const widths = [10, 10, 4, 10, 10, 4];
  chart.batch(() => {
    widths.forEach((width, row) =>
      chart.setRowCells(
        row,
        Array.from({ length: width }, (_, col) =>
          stitchCell(row === 1 ? 'kfb' : ['knit', 'purl', 'k2tog'][(row + col) % 3]!, col % 4 ? yarn : blue),
        ),
      ),
    );
    chart.placeCable(2, 3, '2/2 LC', blue);
    chart.clearCell(5, 4);
  });
  const marks = problemCellMarks(chart, chart.chartProblems());
  assert.ok(markedColumnsOf(marks).width > chart.numStitches, 'marks past the widest row');
  const width = Math.max(chart.numStitches, markedColumnsOf(marks).width);
  assert.equal(marksWidth(marks), markedColumnsOf(marks).width);
  for (const drawn of [width, 8]) {
    const coded = buildCellBitmap({ ...inputs(chart, marks), width: drawn });
    const keyed = buildCellBitmap({ ...inputs(chart, new Map(marks)), width: drawn });
    assert.deepEqual([...coded.data], [...keyed.data], `${drawn} columns`);
    assert.deepEqual([...coded.markCodes], [...keyed.markCodes], `${drawn} columns`);
  }
});
