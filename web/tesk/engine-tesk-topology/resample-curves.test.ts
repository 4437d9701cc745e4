import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadBuiltCurveResample } from '../wasm-kernels/testing.ts';
import {
  DenseCut,
  resampleCurves,
  resamplePiecedCurves,
  type CurvePiece,
  type PiecedCurve,
} from './resample-curves.ts';
import { ScratchBuffers } from './scratch-buffers.ts';

const lcg = (start: number) => {
  let seed = start;
  return () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed / 2 ** 32;
  };
};

/** A wavy path cut into chains; each piece is a chain stored in its own direction, so walking
 *  it backwards gives the path's order, and a piece after the first repeats the path's last
 *  point. */
function curveOf(lengths: readonly number[], reversed: readonly boolean[], random = lcg(99)) {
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
}

/** A curve of one chain through the given points, spans counting up. */
const chainOf = (points: readonly number[]): PiecedCurve => ({
  pieces: [
    {
      points: Float64Array.from(points),
      spanIds: Int32Array.from({ length: points.length / 3 }, (_, i) => i),
      reversed: false,
      skipFirst: false,
    },
  ],
});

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
  const random = lcg(99);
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
  const other = curveOf([4500, 10], [true, false], random);
  const [otherExpected] = resampleCurves([other.whole], 0.01, 2);
  for (const [name, lengths, reversed] of cases) {
    const { pieces, whole } = curveOf(lengths, reversed, random);
    const [expected] = resampleCurves([whole], 0.01, 2);
    const both = resamplePiecedCurves([{ pieces }, { pieces: other.pieces }], 0.01, 2, new ScratchBuffers());
    for (const [k, want] of [expected!, otherExpected!].entries()) {
      assert.deepEqual([...both[k]!.points], [...want.points], `${name}, curve ${k}`);
      assert.deepEqual([...both[k]!.spanIds], [...want.spanIds], `${name}, curve ${k}`);
    }
  }
});

test("the resampling module gives the script walk's samples and refusals, bit for bit", async () => {
  const kernel = await loadBuiltCurveResample();
  const random = lcg(7);
  const wavy = (lengths: number[], reversed: boolean[]) => ({ pieces: curveOf(lengths, reversed, random).pieces });
  // A zigzag whose corners need more than four dense parts, points with zeros of both signs
  // (a sample drawn from a polynomial at t = 0 turns -0 into +0), repeated points (steps of
  // no length) and a curve shorter than half the spacing.
  const zigzag = chainOf(Array.from({ length: 60 }, (_, i) => [i * 0.01, (i % 2) * 0.2, 0]).flat());
  const zeros = chainOf([-0, -0, -0, 0.05, -0, 0, 0.1, 0.02, -0, 0.15, -0, -0]);
  const repeated = chainOf([0, 0, 0, 0, 0, 0, 0.1, 0, 0, 0.1, 0, 0, 0.2, 0.05, 0]);
  const tiny = chainOf([0, 0, 0, 0.001, 0, 0]);
  const cases: [string, PiecedCurve[], number][] = [
    [
      'chains forwards and backwards, joints inside one segment',
      [wavy([3, 4094, 1, 2, 900, 5], [false, true, true, false, true, false]), wavy([2, 1, 1], [true, false, true])],
      0.01,
    ],
    ['sharp corners, signed zeros, repeated points, a tiny curve', [zigzag, zeros, repeated, tiny], 0.01],
    ['more samples than the renderer holds', [zigzag], 1e-9],
    ['a curve of one point', [zigzag, chainOf([1, 2, 3])], 0.01],
    ['a point no cut reaches', [chainOf([0, 0, 0, 1, 0, 0, NaN, 0, 0, 2, 0, 0])], 0.01],
    // Counted on from the curves before, each adding its points and one.
    ['dense points past the bound', [zigzag, chainOf([0, 0, 0, 1, 0, 0, 1, 1e5, 0, 2, 0, 0, 3, 0, 0])], 1e-4],
  ];
  const outcome = (curves: PiecedCurve[], radius: number, module: typeof kernel | null) => {
    try {
      return resamplePiecedCurves(curves, radius, 2, new ScratchBuffers(), module).map((r) => ({
        points: [...r.points],
        spanIds: [...r.spanIds],
      }));
    } catch (error) {
      return (error as Error).message;
    }
  };
  for (const [name, curves, radius] of cases) {
    const script = outcome(curves, radius, null);
    assert.deepEqual(outcome(curves, radius, kernel), script, name);
  }
  assert.equal(kernel.usable, true);
});
