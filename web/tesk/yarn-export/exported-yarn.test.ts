// The yarn a 3-D export writes: the frame on screen (render-vertex records, back-end positions
// in metres, a kept frame, the centre-lines) moved into metres around the settled centre, the
// yarns' colours, and the refusals of what a chart file or a back end can get wrong.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { exportedYarn, simFramePositions } from './api.ts';
import { exportTexts, type ExportedYarnSource } from './exported-yarn.ts';

// Two curves of 2 and 3 points in chart units (inches), two colour runs.
const lines = {
  positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0]),
  curveLengths: new Uint32Array([2, 3]),
  colorRunLengths: new Uint32Array([3, 2]),
  colorRunYarnIds: ['main', 'contrast'],
  yarnRadius: 0.05,
};
const source = (patch: Partial<ExportedYarnSource> = {}): ExportedYarnSource => ({
  centre: [1, 0.5, 0],
  centerlines: lines,
  frame: null,
  unit: 'inch',
  yarns: [
    { id: 'main', name: 'Main', color: '#ff8000' },
    { id: 'contrast', name: 'Contrast', color: '#0000FF' },
  ],
  maxPoints: 1000,
  ...patch,
});
const round = (values: Float32Array) => Array.from(values, (v) => Math.round(v * 1e6) / 1e6 + 0);

describe('the exported yarn', () => {
  test('centre-lines: metres around the centre, radius per curve, colours per run', () => {
    const yarn = exportedYarn(source());
    assert.deepEqual(round(yarn.positions.subarray(0, 6)), [-0.0254, -0.0127, 0, 0, -0.0127, 0]);
    assert.deepEqual(round(yarn.radii), [0.00127, 0.00127]);
    assert.deepEqual(Array.from(yarn.curveLengths), [2, 3]);
    assert.deepEqual(round(yarn.colors.subarray(6, 12)), [1, 0.501961, 0, 0, 0, 1]);
    const cm = exportedYarn(source({ unit: 'cm' }));
    assert.deepEqual(round(cm.radii), [0.0005, 0.0005]);
  });

  test('a simulation frame: from render-vertex records, from positions in metres (3 or 4 a point), or kept', () => {
    const shifted = lines.positions.map((v, i) => (i % 3 === 2 ? v + 2 : v));
    const records = new Float32Array(5 * 10);
    for (let p = 0; p < 5; p++)
      records.set([shifted[p * 3]!, shifted[p * 3 + 1]!, shifted[p * 3 + 2]!, 9, 9, 9], p * 10);
    const native = {
      hasRenderVertData: () => true,
      getRenderVertData: () => records,
      getPositions: (): Float32Array => {
        throw new Error('The last result holds no yarn positions.');
      },
    };
    const metres3 = { getPositions: () => shifted.map((v) => v * 0.0254) };
    const metres4 = {
      hasRenderVertData: () => false,
      getPositions: () =>
        new Float32Array(20).map((_, i) => (i % 4 === 3 ? 1 : shifted[(i >> 2) * 3 + (i % 4)]! * 0.0254)),
    };
    for (const backend of [native, metres3, metres4]) {
      const frame = simFramePositions(backend, 5, 0.0254);
      assert.deepEqual(round(frame), round(shifted));
      const yarn = exportedYarn(source({ frame }));
      assert.deepEqual(round(yarn.positions.filter((_, i) => i % 3 === 2)), [0.0508, 0.0508, 0.0508, 0.0508, 0.0508]);
    }
    assert.throws(() => simFramePositions({ ...native, getRenderVertData: () => records.subarray(10) }, 5, 0.0254), {
      message: 'There are 4 simulated yarn points where the centrelines have 5.',
    });
    assert.throws(() => exportedYarn(source({ frame: new Float32Array(12) })), {
      message: 'There are 4 simulated yarn points where the centrelines have 5.',
    });
  });

  test('refusals: not settled, no yarn, too many points, a non-finite frame, yarns and colours from a file', () => {
    const cases: [Partial<ExportedYarnSource>, string][] = [
      [{ centre: null }, exportTexts.notSettled],
      [{ centerlines: null }, exportTexts.noYarn],
      [{ maxPoints: 4 }, 'The yarn has 5 points, more than the 4 this memory tier allows.'],
      [{ frame: new Float32Array(15).fill(Number.NaN) }, 'The yarn to export has a non-finite coordinate at point 0.'],
      [
        { yarns: [{ id: 'main', name: 'Main', color: '#ff8000' }] },
        'The yarn refers to a yarn, "contrast", that the chart does not have.',
      ],
      [
        {
          yarns: [
            { id: 'main', name: 'Main', color: 'red' },
            { id: 'contrast', name: 'Contrast', color: '#0000ff' },
          ],
        },
        'The yarn "Main" has the colour "red", which is not of the form #rrggbb.',
      ],
      [
        { centerlines: { ...lines, colorRunLengths: new Uint32Array([3, 1]) } },
        'The yarn colours cover 4 points where 5 are needed.',
      ],
      [
        { centerlines: { ...lines, colorRunLengths: new Uint32Array([3, 3]) } },
        'The yarn colours cover 6 points where 5 are needed.',
      ],
    ];
    for (const [patch, message] of cases) assert.throws(() => exportedYarn(source(patch)), { message });
  });
});
