import { test } from 'node:test';
import assert from 'node:assert/strict';
import { findRepeat, type FoundRepeat } from './repeat-search.ts';

/** Every period and every start, the slow way the result is defined by. */
function everyStart(codes: readonly number[], minPeriod: number, skipUniform: boolean): FoundRepeat | null {
  const n = codes.length;
  let best: FoundRepeat | null = null;
  let bestCover = 0;
  for (let p = minPeriod; p <= Math.floor(n / 2); p++) {
    for (let s = 0; s < n; s++) {
      let m = 0;
      while (s + m + p < n && codes[s + m] === codes[s + m + p]) m++;
      if (m < p) continue;
      if (skipUniform && codes.slice(s, s + p).every((c) => c === codes[s])) continue;
      const repetitions = 1 + Math.floor(m / p);
      if (repetitions * p > bestCover) {
        bestCover = repetitions * p;
        best = { start: s, period: p, repetitions };
      }
    }
  }
  return best;
}

/** A small deterministic generator, so a failure can be replayed. */
function random(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

test('the repeat search finds what trying every start and period finds', () => {
  const next = random(7);
  for (let trial = 0; trial < 3000; trial++) {
    const n = Math.floor(next() * 40);
    const alphabet = 1 + Math.floor(next() * 4);
    // Half the sequences are built from a repeated unit with noise, where repeats are long.
    const unit = Array.from({ length: 1 + Math.floor(next() * 5) }, () => Math.floor(next() * alphabet));
    const codes = Array.from({ length: n }, (_, i) =>
      trial % 2 === 0 && next() > 0.1 ? unit[i % unit.length]! : Math.floor(next() * alphabet),
    );
    for (const [minPeriod, skip] of [
      [2, true],
      [1, false],
    ] as const) {
      assert.deepEqual(findRepeat(codes, minPeriod, skip), everyStart(codes, minPeriod, skip), `${codes.join(',')}`);
    }
  }
});

test('ties go to the shorter unit, then to the earlier start', () => {
  // "a b a b c c c c": period 2 covers 4 from 0, period 1 covers 4 from 4 (units of one code).
  assert.deepEqual(findRepeat([0, 1, 0, 1, 2, 2, 2, 2], 1, false), { start: 4, period: 1, repetitions: 4 });
  assert.deepEqual(findRepeat([0, 1, 0, 1, 2, 2, 2, 2], 2, true), { start: 0, period: 2, repetitions: 2 });
  assert.deepEqual(findRepeat([0, 1, 0, 1, 2, 3, 2, 3], 2, true), { start: 0, period: 2, repetitions: 2 });
});
