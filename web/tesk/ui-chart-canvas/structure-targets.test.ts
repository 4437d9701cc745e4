import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { RepeatGroup } from '../chart-model/api.ts';
import {
  adjustEdge,
  colGapAt,
  edgeAt,
  fixedSide,
  gapKeepingCell,
  insertReach,
  nearestSpan,
  rowAt,
  rowGapAt,
  spanBetween,
} from './structure-targets.ts';

test('gaps under the pointer: the nearest boundary, half a cell of reach past the outer ones', () => {
  // 10 rows: world y 32 is the top boundary (gap 10), 272 the bottom one (gap 0).
  const rows: [number, number | null][] = [
    [32 - 12, 10],
    [32 - 13, null],
    [32 + 96 + 11, 6],
    [32 + 96 + 13, 5],
    [272 + 12, 0],
    [272 + 13, null],
  ];
  for (const [wy, gap] of rows) assert.equal(rowGapAt(wy, 10), gap, `row gap at ${wy}`);
  const cols: [number, number | null][] = [
    [32 - 12, 0],
    [32 - 13, null],
    [32 + 48 + 11, 2],
    [32 + 48 + 13, 3],
    [32 + 120 + 12, 5],
    [32 + 120 + 13, null],
  ];
  for (const [wx, gap] of cols) assert.equal(colGapAt(wx, 5), gap, `column gap at ${wx}`);
  assert.deepEqual(
    [31, 32, 32 + 240 - 1, 32 + 240].map((wy) => rowAt(wy, 10)),
    [null, 9, 0, null],
  );
});

test('an insert drag reaches whole cells from the gap, at least one, within the room left', () => {
  const cases: [number, number, number, 1 | -1][] = [
    // d, room, count, dir
    [0, 100, 1, 1],
    [-68, 100, 3, -1],
    [72, 100, 3, 1],
    [73, 100, 4, 1],
    [500, 2, 2, 1],
    [-500, 0, 1, -1],
  ];
  for (const [d, room, count, dir] of cases) assert.deepEqual(insertReach(d, room), { count, dir }, `d ${d}`);
});

test('a press on a row with a span adjusts its nearer edge so that the pressed cell ends inside', () => {
  const span = { startCol: 3, endCol: 7 };
  const cases: [number, boolean, string][] = [
    // column, left half of the cell, resulting span
    [1, true, '1-7'],
    [9, false, '3-10'],
    [7, true, '3-8'],
    [4, false, '4-7'],
    [5, true, '3-6'],
  ];
  for (const [col, leftHalf, expected] of cases) {
    const edge = adjustEdge(span, col, leftHalf);
    const fixed = fixedSide(span, edge);
    const result = spanBetween(fixed, gapKeepingCell(col, fixed))!;
    assert.equal(`${result.startCol}-${result.endCol}`, expected, `column ${col}`);
  }
  // Equally near both edges: the half of the cell decides.
  assert.equal(adjustEdge({ startCol: 3, endCol: 8 }, 5, true), 'start');
  assert.equal(adjustEdge({ startCol: 3, endCol: 8 }, 5, false), 'end');
  assert.equal(spanBetween(4, 4), null, 'an edge dragged onto the other one leaves no span');
});

test('the nearest span and the edge under the pointer go to the first group on ties', () => {
  const a = { groupId: 'a', span: { startCol: 0, endCol: 2 } };
  const b = { groupId: 'b', span: { startCol: 5, endCol: 7 } };
  assert.equal(nearestSpan([a, b], 3)?.groupId, 'a', 'two away after a and two before b');
  assert.equal(nearestSpan([a, b], 4)?.groupId, 'b');
  assert.equal(nearestSpan([], 4), null);

  const groups: RepeatGroup[] = [
    { id: 'g1', repeatCount: 2, rows: { '1': { startCol: 2, endCol: 4 } } },
    { id: 'g2', repeatCount: 2, rows: { '1': { startCol: 4, endCol: 6 } } },
  ];
  // 3 rows: row 1 spans world y 56..80. Column boundary 4 lies at x 128.
  assert.deepEqual(edgeAt(groups, 3, 128 + 5, 60, 6), { groupId: 'g1', row: 1, edge: 'end' });
  assert.deepEqual(edgeAt(groups, 3, 80 - 6, 60, 6), { groupId: 'g1', row: 1, edge: 'start' });
  assert.equal(edgeAt(groups, 3, 128 + 7, 60, 6), null);
  assert.equal(edgeAt(groups, 3, 128, 90, 6), null, 'another row');
});
