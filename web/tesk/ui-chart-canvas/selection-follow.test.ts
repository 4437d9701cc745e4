import { test } from 'node:test';
import assert from 'node:assert/strict';
import { selectionAfterDeletion } from './selection-follow.ts';

test('deleted rows or columns take the selection with the cells it held', () => {
  // Rows 4..7 selected (corners given top first), columns 1..3.
  const selection = { start: { col: 1, row: 7 }, end: { col: 3, row: 4 } };
  const cases: Array<[string, 'rows' | 'columns', number, number, unknown]> = [
    ['rows above it: unchanged', 'rows', 9, 2, selection],
    ['rows below it: it moves down', 'rows', 0, 2, { start: { col: 1, row: 5 }, end: { col: 3, row: 2 } }],
    ['its own rows: nothing is left', 'rows', 4, 4, null],
    ['more than its rows: nothing is left', 'rows', 2, 8, null],
    ['its top rows: it keeps the rest', 'rows', 6, 3, { start: { col: 1, row: 5 }, end: { col: 3, row: 4 } }],
    ['across its bottom: it moves and shrinks', 'rows', 3, 2, { start: { col: 1, row: 5 }, end: { col: 3, row: 3 } }],
    ['columns left of it', 'columns', 0, 1, { start: { col: 0, row: 7 }, end: { col: 2, row: 4 } }],
    ['its columns', 'columns', 1, 3, null],
    ['nothing deleted', 'rows', 4, 0, selection],
  ];
  for (const [name, axis, first, count, expected] of cases)
    assert.deepEqual(selectionAfterDeletion(selection, axis, first, count), expected, name);
});
