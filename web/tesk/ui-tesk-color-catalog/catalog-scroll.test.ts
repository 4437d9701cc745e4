import { test } from 'node:test';
import assert from 'node:assert/strict';
import { activeGroupIndex, spacerHeight } from './catalog-scroll.ts';

test('the active group is the last one starting at or above the scroll position, 1 px of slack', () => {
  const tops = [0, 120, 300, 310];
  const cases: [number, number][] = [
    [0, 0],
    [118, 0],
    [119, 1],
    [299, 2],
    [308, 2],
    [309, 3],
    [5000, 3],
  ];
  for (const [scrollTop, expected] of cases) assert.equal(activeGroupIndex(tops, scrollTop), expected, `${scrollTop}`);
  assert.equal(activeGroupIndex([], 50), 0);
  assert.equal(activeGroupIndex([40, 80], 0), 0, 'nothing reached yet: the first group');
});

test('the spacer fills what the last group leaves of the visible height, never less than nothing', () => {
  assert.equal(spacerHeight(500, 120), 380);
  assert.equal(spacerHeight(100, 120), 0);
});
