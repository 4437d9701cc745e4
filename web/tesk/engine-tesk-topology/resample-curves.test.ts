import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DenseCut, resampleCurves, resamplePiecedCurves, type CurvePiece } from './resample-curves.ts';
import { ScratchBuffers } from './scratch-buffers.ts';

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

test('a curve read through its chains resamples as the same curve copied whole', () => {
  let seed = 99;
  const random = () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed / 2 ** 32;
  };
  // A wavy path cut into chains; each piece is a chain stored in its own direction, so walking
  // it backwards gives the path's order, and a piece after the first repeats the path's last point.
  const curveOf = (lengths: readonly number[], reversed: readonly boolean[]) => {
    const path: number[] = [];
    const spans: number[] = [];
    const pieces: CurvePiece[] = [];
    let t = 0;
    lengths.forEach((length, p) => {
      const points: number[] = [];
      const ids: number[] = [];
      const count = length + (p > 0 ? 1 : 0);
      for (let i = 0; i < count; i++) {
        if (p > 0 && i === 0) {
          points.push(...path.slice(-3));
          ids.push(spans[spans.length - 1]!);
          continue;
        }
        t += 0.004 + 0.004 * random();
        const point = [t, 0.05 * Math.sin(t * 40), 0.02 * Math.cos(t * 17)];
        points.push(...point);
        path.push(...point);
        ids.push(p * 1000 + i);
        spans.push(p * 1000 + i);
      }
      const order = reversed[p] ? [...Array(count).keys()].reverse() : [...Array(count).keys()];
      pieces.push({
        points: Float64Array.from(order.flatMap((i) => points.slice(i * 3, i * 3 + 3))),
        spanIds: Int32Array.from(order.map((i) => ids[i]!)),
        reversed: reversed[p]!,
        skipFirst: p > 0,
      });
    });
    return { pieces, whole: { points: path, spanIds: spans } };
  };
  const cases: [string, number[], boolean[]][] = [
    ['one chain backwards', [5000], [true]],
    [
      'short chains, several joints inside the four points of one segment',
      [3, 4094, 1, 2, 9000, 5],
      [false, true, true, false, true, false],
    ],
    ['two-point chains', [2, 1, 1, 1], [true, false, true, false]],
  ];
  // A second curve in the same call: each walk must read each curve's own points.
  const other = curveOf([4500, 10], [true, false]);
  const [otherExpected] = resampleCurves([other.whole], 0.01, 2);
  for (const [name, lengths, reversed] of cases) {
    const { pieces, whole } = curveOf(lengths, reversed);
    const [expected] = resampleCurves([whole], 0.01, 2);
    const both = resamplePiecedCurves([{ pieces }, { pieces: other.pieces }], 0.01, 2, new ScratchBuffers());
    for (const [k, want] of [expected!, otherExpected!].entries()) {
      assert.deepEqual([...both[k]!.points], [...want.points], `${name}, curve ${k}`);
      assert.deepEqual([...both[k]!.spanIds], [...want.spanIds], `${name}, curve ${k}`);
    }
  }
});
