import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rulerStep } from './rulers.ts';

test('ruler steps: every cell while cells are 4 px, else the first multiple of the interval that spans enough', () => {
  const cases: [number, number, number, number][] = [
    // cell px, major, min px, step
    [4, 4, 4, 1],
    [3.9, 4, 4, 4],
    [0.5, 4, 4, 4 * 2],
    [0.2, 4, 4, 4 * 10],
    [0.001, 4, 4, 400],
    [30, 5, 26, 1],
    [10, 5, 26, 5 * 1],
    [2, 5, 26, 5 * 4],
  ];
  for (const [cell, major, minPx, step] of cases)
    assert.equal(rulerStep(cell, major, minPx), step, `${cell} ${major} ${minPx}`);
  assert.throws(() => rulerStep(0, 4, 4), /^Error: screen rulers: cell size 0 is not positive$/);
  assert.throws(
    () => rulerStep(2, 2.5, 4),
    /^Error: screen rulers: major interval 2.5 is not a positive whole number$/,
  );
});
