import assert from 'node:assert/strict';
import { test } from 'node:test';
import { SpringSet } from './spring-set.ts';

test('answers every node pair as a plain map of pairs does, through many table growths', () => {
  // Seeded pairs over a few thousand nodes, many asked for more than once and in both orders.
  let seed = 7;
  const next = (n: number) => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) % n;
  const set = new SpringSet();
  const model = new Map<string, { index: number; wale: boolean; rests: number[] }>();
  const key = (a: number, b: number) => (a < b ? `${a}-${b}` : `${b}-${a}`);
  for (let step = 0; step < 20000; step++) {
    const a = next(3000);
    const b = a + 1 + next(90);
    const [n0, n1] = next(2) === 0 ? [a, b] : [b, a];
    const rest = 1 + next(100) / 100;
    const held = model.get(key(n0, n1));
    if (next(2) === 0) {
      set.addFirst(n0, n1, rest, 'course');
      if (held === undefined) model.set(key(n0, n1), { index: model.size, wale: false, rests: [rest] });
    } else {
      set.addWale(n0, n1, rest);
      if (held === undefined) model.set(key(n0, n1), { index: model.size, wale: true, rests: [rest] });
      else if (held.wale) held.rests.push(rest);
    }
  }
  assert.equal(set.springs.length, model.size);
  for (const [pair, { index, rests }] of model) {
    const [a, b] = pair.split('-').map(Number) as [number, number];
    assert.equal(set.indexOf(b, a), index, pair);
    const mean = rests.reduce((sum, r) => sum + r, 0) / rests.length;
    assert.ok(Math.abs(set.get(a, b)!.restLength - mean) < 1e-12, pair);
  }
  assert.equal(set.has(5, 5000), false);
  assert.equal(set.indexOf(2999, 1), -1);
});
