import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DenseCut } from './resample-curves.ts';

/** The cut as the rule states it, both roots taken. */
function ruleParts(m1: number, m2: number, epsilon: number): number {
  const m = Math.max(1, Math.ceil(Math.sqrt(Math.max(Math.sqrt(m1), Math.sqrt(m2)) / (8 * epsilon))));
  return m <= 2 ** 26 ? m : -1;
}

test('dense parts follow the rule bit for bit, at and around every edge the shortcut uses', () => {
  let seed = 12345;
  const random = () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed / 2 ** 32;
  };
  for (const epsilon of [0.0003, 1e-7, 0.123, 3e-4 * (1 + 2 ** -40)]) {
    const cut = new DenseCut(epsilon);
    const scale = 8 * epsilon;
    const measures = [0, NaN, Infinity, 1e300];
    for (let j = 1; j <= 6; j++) {
      const edge = (j * j * scale) ** 2;
      for (let k = -6; k <= 6; k++)
        measures.push(edge * (1 + k * 2 ** -52), edge * (1 + k * 1e-9), edge * (1 + k * 1e-3));
    }
    // Spread over the range charts meet, and far past it.
    for (let i = 0; i < 2000; i++) measures.push(scale ** 2 * 10 ** (random() * 12 - 4));
    for (const m of measures) {
      const other = m * random();
      assert.equal(cut.parts(m, other), ruleParts(m, other, epsilon), `measure ${m} at epsilon ${epsilon}`);
      assert.equal(cut.parts(other, m), ruleParts(other, m, epsilon), `measure ${m} second at epsilon ${epsilon}`);
    }
  }
});
