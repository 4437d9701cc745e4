import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EMPTY_CELL, continuationCell, stitchCell, type ChartCell, type RepeatGroup } from '../chart-model/api.ts';
import {
  applyRepeatTransfer,
  effectiveRect,
  resolveRegionCell,
  touchesFabric,
  traceAttachments,
  type RepeatChart,
  type SelectionChart,
} from './selection-geometry.ts';

// Row 0: knit(A) purl(B) [2-wide cable in A]; row 1: knit(A); two rows.
const rows: ChartCell[][] = [
  [stitchCell('knit', 'A'), stitchCell('purl', 'B'), stitchCell('1/1 RC', 'A'), continuationCell(2, 0)],
  [stitchCell('knit', 'A')],
];
const chart: SelectionChart = {
  numRows: 2,
  numStitches: 4,
  getRowWidth: (r) => rows[r]?.length ?? 0,
  getCell: (c, r) => rows[r]?.[c] ?? EMPTY_CELL,
};

test('resolveRegionCell by affect, inside and outside the chart', () => {
  const knitC = stitchCell('knit', 'C');
  const cases: [string, Parameters<typeof resolveRegionCell>, ChartCell | null][] = [
    ['continuations are dropped', [{ col: 1, row: 0, cell: continuationCell(0, 0) }, 'both', chart], null],
    ['both writes the cell as it is', [{ col: 1, row: 0, cell: knitC }, 'both', chart], knitC],
    [
      'stitches keeps the destination yarn',
      [{ col: 1, row: 0, cell: knitC }, 'stitches', chart],
      stitchCell('knit', 'B'),
    ],
    [
      'a continuation destination lends its anchor yarn',
      [{ col: 3, row: 0, cell: knitC }, 'stitches', chart],
      stitchCell('knit', 'A'),
    ],
    ['stitches onto an empty cell keeps the write yarn', [{ col: 3, row: 1, cell: knitC }, 'stitches', chart], knitC],
    [
      'colors keeps the stitch, takes the yarn',
      [{ col: 1, row: 0, cell: knitC }, 'colors', chart],
      stitchCell('purl', 'C'),
    ],
    ['colors drops writes past the row width', [{ col: 2, row: 1, cell: knitC }, 'colors', chart], null],
    ['colors drops writes onto continuations', [{ col: 3, row: 0, cell: knitC }, 'colors', chart], null],
    ['no-stitch inside the width is kept', [{ col: 0, row: 1, cell: EMPTY_CELL }, 'both', chart], EMPTY_CELL],
    ['no-stitch past the width is dropped', [{ col: 1, row: 1, cell: EMPTY_CELL }, 'stitches', chart], null],
    ['stitch writes may lie outside (growth)', [{ col: -2, row: 5, cell: knitC }, 'both', chart], knitC],
    [
      'unknown yarns take the fallback',
      [{ col: -2, row: 5, cell: knitC }, 'both', chart, new Set(['A', 'B']), 'A'],
      stitchCell('knit', 'A'),
    ],
  ];
  for (const [name, args, expected] of cases) {
    assert.deepEqual(resolveRegionCell(...args)?.cell ?? null, expected, name);
  }
});

test('the effective rectangle clips rows and the left edge only; touching the fabric needs content', () => {
  assert.deepEqual(effectiveRect({ col: -2, row: -1, width: 5, height: 5 }, 2), {
    col: 0,
    row: 0,
    width: 3,
    height: 2,
  });
  assert.deepEqual(effectiveRect({ col: 6, row: 0, width: 2, height: 1 }, 2), { col: 6, row: 0, width: 2, height: 1 });
  assert.equal(effectiveRect({ col: 0, row: 2, width: 2, height: 1 }, 2), null);
  assert.equal(effectiveRect({ col: -3, row: 0, width: 2, height: 1 }, 2), null);
  assert.equal(touchesFabric({ col: 1, row: 1, width: 3, height: 1 }, chart), false, 'row 1 is one stitch wide');
  assert.equal(touchesFabric({ col: 1, row: 0, width: 1, height: 2 }, chart), true);
  assert.equal(touchesFabric({ col: 6, row: 0, width: 2, height: 2 }, chart), false);
});

function repeatChart(groups: RepeatGroup[], numRows = 10): RepeatChart & { groups: RepeatGroup[] } {
  const self = {
    groups,
    numRows,
    get repeatGroups() {
      return self.groups;
    },
    clearRowRepeat(id: string, row: number) {
      self.groups = self.groups.map((g) => {
        if (g.id !== id) return g;
        const next = { ...g.rows };
        delete next[String(row)];
        return { ...g, rows: next };
      });
    },
    setRowRepeat(id: string, row: number, startCol: number, endCol: number) {
      self.groups = self.groups.map((g) =>
        g.id === id ? { ...g, rows: { ...g.rows, [row]: { startCol, endCol } } } : g,
      );
    },
    addRepeatGroup(input: { rows: RepeatGroup['rows']; repeatCount?: number }) {
      const id = `g${self.groups.length + 1}`;
      self.groups = [...self.groups, { id, rows: input.rows, repeatCount: input.repeatCount ?? 2 }];
      return id;
    },
  };
  return self;
}

test('a region transfer carries repeat spans: cut clears, move re-places, clashes make a group, growth shifts', () => {
  const attachment = { sourceGroupId: 'g1', repeatCount: 3, rowOffset: 0, startCol: 1, endCol: 3 };
  const source = { col: 0, row: 2, width: 4, height: 1 };

  const cut = repeatChart([{ id: 'g1', rows: { 2: { startCol: 1, endCol: 3 } }, repeatCount: 3 }]);
  applyRepeatTransfer(cut, { kind: 'cut', attachments: [attachment], source, target: null }, { dCol: 0, dRow: 0 });
  assert.deepEqual(cut.groups[0]!.rows, {});

  const move = repeatChart([
    { id: 'g1', rows: { 2: { startCol: 1, endCol: 3 }, 6: { startCol: 0, endCol: 1 } }, repeatCount: 3 },
  ]);
  const transfer = { kind: 'move' as const, attachments: [attachment], source, target: { col: 2, row: 4 } };
  applyRepeatTransfer(move, transfer, { dCol: 1, dRow: 0 });
  assert.deepEqual(move.groups[0]!.rows, { 4: { startCol: 4, endCol: 6 }, 6: { startCol: 0, endCol: 1 } });
  applyRepeatTransfer(move, { ...transfer, kind: 'duplicate', target: { col: 0, row: 6 } }, { dCol: 0, dRow: 0 });
  assert.deepEqual(move.groups[1], { id: 'g2', rows: { 6: { startCol: 1, endCol: 3 } }, repeatCount: 3 });
  applyRepeatTransfer(move, { ...transfer, kind: 'stamp', target: { col: 0, row: 40 } }, { dCol: 0, dRow: 0 });
  assert.equal(move.groups.length, 2, 'a span off the chart is skipped');
  assert.throws(() => applyRepeatTransfer(move, { ...transfer, kind: 'stamp', target: null }, { dCol: 0, dRow: 0 }), {
    message: 'stamp repeat transfer has no target',
  });
});

test('attachments follow a transform when their cells stay side by side on one row', () => {
  const attachments = [
    { sourceGroupId: 'g', repeatCount: 2, rowOffset: 0, startCol: 0, endCol: 2 },
    { sourceGroupId: 'g', repeatCount: 2, rowOffset: 1, startCol: 1, endCol: 2 },
  ];
  // Rows swapped: both kept on their new rows.
  const swapped = [
    [
      { col: 0, row: 1 },
      { col: 1, row: 1 },
    ],
    [
      { col: 0, row: 0 },
      { col: 1, row: 0 },
    ],
  ];
  assert.deepEqual(
    traceAttachments(attachments, swapped).map((a) => [a.rowOffset, a.startCol, a.endCol]),
    [
      [1, 0, 2],
      [0, 1, 2],
    ],
  );
  // A quarter turn of a 2 x 2 block stands the two-cell span upright: dropped.
  const turned = [
    [
      { col: 1, row: 0 },
      { col: 1, row: 1 },
    ],
    [
      { col: 0, row: 0 },
      { col: 0, row: 1 },
    ],
  ];
  assert.deepEqual(
    traceAttachments(attachments, turned).map((a) => [a.rowOffset, a.startCol, a.endCol]),
    [[0, 1, 2]],
  );
});
