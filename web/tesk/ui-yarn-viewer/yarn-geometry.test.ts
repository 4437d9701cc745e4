import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { type Yarn } from '../chart-model/api.ts';
import { buildYarnRods, hexToRgb, PLAIN_TUBE } from './build-rods.ts';
import { FRAME_FLOATS, YarnFrames } from './yarn-frames.ts';
import {
  buildTemplate,
  instanceRecords,
  INSTANCE_FLOATS,
  plyProfile,
  samplesPerLobe,
  type YarnRod,
} from './yarn-rod.ts';
import {
  COARSE_FRAME_FLOATS,
  coarseIndices,
  coarseSamplesPerLobe,
  coarseStride,
  coarseVertices,
  gatherCoarseFrames,
} from './coarse-yarn.ts';
import { defaultYarnModel } from '../chart-model/yarn-model.ts';

const near = (a: number, b: number, eps = 1e-6) => assert.ok(Math.abs(a - b) < eps, `${a} vs ${b}`);

function rod(over: Partial<YarnRod> = {}): YarnRod {
  return {
    vertStart: 0,
    vertCount: 4,
    color: [1, 0, 0],
    radius: 0.1,
    sheen: 0.3,
    plyCount: 1,
    plyOverlap: 1,
    plyTwistPerUnit: 2,
    fiberTwistPerUnit: 1,
    fibersAroundPly: 100,
    ...over,
  };
}

describe('ply profiles and cross-section templates', () => {
  it('put the plies on a ring inside a unit envelope; one ply is a round tube', () => {
    assert.deepEqual(plyProfile(1, 1), { ring: 0, ply: 1 });
    const three = plyProfile(3, 1);
    near(three.ring + three.ply, 1);
    near(three.ply / three.ring, Math.sin(Math.PI / 3));
    assert.throws(() => plyProfile(0, 1), /plyCount must be a positive integer, got 0/);
    assert.throws(() => plyProfile(2.5, 1), /plyCount must be a positive integer, got 2.5/);
    assert.throws(() => plyProfile(2, 0.5), /plyOverlap must be at least 1, got 0.5/);
  });

  it('count corners and triangles by lobes and samples (3 plies at 32 ring samples: 66 triangles)', () => {
    for (const [lobes, ring, perLobe, triangles] of [
      [3, 32, 11, 66],
      [1, 32, 32, 64],
      [4, 4, 4, 32],
      [2, 100, 16, 64],
    ] as const) {
      const samples = samplesPerLobe(ring, lobes);
      assert.equal(samples, perLobe);
      const t = buildTemplate(lobes, samples);
      assert.equal(t.indices.length / 3, triangles);
      assert.equal(t.corners.length / 3, lobes * (samples + 1) * 2);
      assert.ok(t.indices.every((i) => i < t.corners.length / 3));
    }
    assert.throws(() => buildTemplate(0, 4), /lobeCount must be a positive integer, got 0/);
  });
});

describe('instance records', () => {
  it('collapse the segment bridging two rods and give every vertex its run colour and arc code', () => {
    const rods = [
      rod({
        colorRuns: [
          { start: 0, count: 2, color: [1, 0, 0] },
          { start: 2, count: 2, color: [0, 0, 1], sheen: 0.9 },
        ],
      }),
      rod({ vertStart: 4, vertCount: 3 }),
    ];
    const r = instanceRecords(rods, 7);
    const at = (v: number, k: number) => r[v * 14 + k]!;
    assert.deepEqual(
      [at(0, 0), at(3, 0), at(4, 0), at(6, 0)].map((x) => Math.round(x * 10) / 10),
      [0.1, 0, 0.1, 0],
    );
    assert.deepEqual(
      [at(2, 1), at(2, 3), at(2, 4)].map((x) => Math.round(x * 10) / 10),
      [0, 1, 0.9],
    );
    assert.deepEqual([at(0, 13), at(3, 13), at(4, 13)], [0, 3, 4 + 256]);
  });

  it('refuse runs that do not tile a rod and codes past 2^24', () => {
    assert.throws(
      () => instanceRecords([rod({ colorRuns: [{ start: 1, count: 3, color: [0, 0, 0] }] })], 4),
      /initMesh: rod 0 colorRuns must tile \[0, vertCount\) in order/,
    );
    assert.throws(
      () => instanceRecords([rod({ colorRuns: [{ start: 0, count: 3, color: [0, 0, 0] }] })], 4),
      /initMesh: rod 0 colorRuns cover 3 of 4 vertices/,
    );
    const rods = Array.from({ length: 65537 }, (_, i) => rod({ vertStart: i * 2, vertCount: 2 }));
    assert.throws(
      () => instanceRecords(rods, 65537 * 2),
      /initMesh: arc-identity code space exhausted \(\d+ >= 2\^24\)/,
    );
  });
});

describe('rods from centre-lines', () => {
  const yarn = (id: string, color: string, patch: Record<string, unknown> = {}): Yarn => ({
    id,
    name: id,
    color,
    model: { ...defaultYarnModel(id, id, color), ...patch },
  });
  const lines = { curveLengths: Uint32Array.from([3, 4]), yarnRadius: 0.05 };
  const runs = [
    [{ start: 0, count: 3, yarnId: 'a' }],
    [
      { start: 0, count: 2, yarnId: 'a' },
      { start: 2, count: 2, yarnId: 'b' },
    ],
  ];

  it('take twist from the first yarn (S positive, Z negative) per chart unit and colours per run', () => {
    const yarns = [yarn('a', '#ff8000', { twistDirection: 'S', tpi: 4, fiberTpi: 6 }), yarn('b', '#0000ff')];
    const [first, second] = buildYarnRods(lines, runs, yarns, 0.01, false);
    // 4 twists an inch over 2.54 cm units: 4 / 2.54 a unit.
    near(first!.plyTwistPerUnit, 4 / 2.54);
    near(first!.fiberTwistPerUnit, 2 / 2.54);
    assert.deepEqual(first!.color, hexToRgb('#ff8000'));
    assert.equal(first!.colorRuns, undefined);
    assert.deepEqual(
      second!.colorRuns!.map((run) => [run.start, run.count, run.color[2]]),
      [
        [0, 2, 0],
        [2, 2, 1],
      ],
    );
    assert.equal(second!.vertStart, 3);
    const z = buildYarnRods(
      lines,
      runs,
      [yarn('a', '#ff8000', { twistDirection: 'Z', tpi: 4 }), yarns[1]!],
      0.0254,
      false,
    );
    near(z[0]!.plyTwistPerUnit, -4);
    assert.ok(z[0]!.fiberTwistPerUnit >= 0);
  });

  it('draw plain tubes on request and refuse a run whose yarn the chart lacks', () => {
    const yarns = [yarn('a', '#ff8000'), yarn('b', '#0000ff')];
    const plain = buildYarnRods(lines, runs, yarns, 0.0254, true);
    assert.ok(plain.every((r) => r.plyCount === PLAIN_TUBE.plyCount && r.fibersAroundPly === 2048));
    assert.throws(
      () => buildYarnRods(lines, runs, [yarns[0]!], 0.0254, false),
      /^Error: The yarn refers to a yarn, "b", that the chart does not have\.$/,
    );
  });
});

describe('vertex frames', () => {
  const straight = (n: number, dir: [number, number, number]) =>
    Float32Array.from({ length: n * 3 }, (_, i) => dir[i % 3]! * Math.floor(i / 3));

  it('seed a rod along the fallback perpendicular and keep normal, binormal and tangent orthonormal', () => {
    const frames = new YarnFrames([rod({ vertCount: 5 })]);
    frames.update(straight(5, [0, 0, 1]), true);
    const d = frames.data;
    for (let v = 0; v < 5; v++) {
      const n = [d[v * FRAME_FLOATS + 3]!, d[v * FRAME_FLOATS + 4]!, d[v * FRAME_FLOATS + 5]!];
      const b = [d[v * FRAME_FLOATS + 6]!, d[v * FRAME_FLOATS + 7]!, d[v * FRAME_FLOATS + 8]!];
      near(Math.hypot(...n), 1);
      near(n[2]!, 0);
      near(n[0]! * b[0]! + n[1]! * b[1]! + n[2]! * b[2]!, 0);
    }
    // Twist accumulates with length: 2 twists a unit.
    near(d[4 * FRAME_FLOATS + 9]!, 4 * 2 * Math.PI * 2, 1e-4);
  });

  it('transport the normal round a bend without twisting it about the tangent', () => {
    const frames = new YarnFrames([rod({ vertCount: 3 })]);
    frames.update(Float32Array.from([0, 0, 0, 1, 0, 0, 1, 1, 0]), true);
    const d = frames.data;
    // The seed normal of a rod along +x is (0, 0, -1); the bend lies in XY, so the normal
    // stays off the plane of the bend all along.
    near(d[5]!, -1);
    near(d[FRAME_FLOATS + 5]!, -1);
    near(d[FRAME_FLOATS * 2 + 5]!, -1);
  });

  it('leave frames unchanged by the first orientations and refuse a wrong count', () => {
    const frames = new YarnFrames([rod({ vertCount: 3 }), rod({ vertStart: 3, vertCount: 3 })]);
    const positions = Float32Array.from([0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0]);
    frames.update(positions, true);
    const before = frames.data.slice();
    const quats = Float32Array.from({ length: 4 * 4 }, (_, i) => (i % 4 === 3 ? 1 : 0));
    frames.update(positions, false, quats);
    frames.data.forEach((v, i) => near(v, before[i]!, 1e-6));
    assert.throws(
      () => frames.update(positions, false, new Float32Array(12)),
      /simOrientations has 3 quats for 4 segments/,
    );
    assert.throws(() => frames.setVertData(new Float32Array(10)), /sim vertData has 1 verts, mesh has 6/);
  });
});

describe('the coarse yarn of moving frames', () => {
  const rods = [rod({ vertCount: 10 }), rod({ vertStart: 10, vertCount: 3 }), rod({ vertStart: 13, vertCount: 1 })];

  it("keeps every n-th point and each rod's last, so the step between rods stays collapsed", () => {
    const kept = coarseVertices(rods, 4);
    assert.deepEqual([...kept], [0, 4, 8, 9, 10, 12, 13]);
    assert.deepEqual([...coarseVertices(rods, 1)], [...Array(14).keys()]);
    const records = instanceRecords(rods, 14);
    // A coarse segment takes its radius from its first point: the rods' last points have none.
    for (const last of [9, 12, 13]) assert.equal(records[last * INSTANCE_FLOATS], 0);
    assert.throws(() => coarseVertices(rods, 0), /coarse stride must be a positive integer, got 0/);
  });

  it('choose the stride from the triangle budget, within its limits, and sides for the fewest plies', () => {
    for (const [instances, triangles, stride] of [
      [100, 12, 1],
      [14_057, 12, 2],
      [1_000_000, 12, 4],
    ] as const) {
      assert.equal(coarseStride(instances, triangles), stride, `${instances} x ${triangles}`);
    }
    assert.equal(coarseSamplesPerLobe([rod({ plyCount: 3 })]), 2);
    assert.equal(coarseSamplesPerLobe([rod({ plyCount: 3 }), rod({ plyCount: 1 })]), 6);
  });

  it('pack the kept frames three texels each without twist, and number corners segment by segment', () => {
    const frames = new YarnFrames([rod({ vertCount: 5 })]);
    frames.update(new Float32Array([0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0]), true);
    const kept = Uint32Array.from([0, 2, 4]);
    const packed = gatherCoarseFrames(frames.data, kept, new Float32Array(kept.length * COARSE_FRAME_FLOATS));
    for (let i = 0; i < kept.length; i++) {
      const from = kept[i]! * FRAME_FLOATS;
      const at = i * COARSE_FRAME_FLOATS;
      assert.deepEqual([...packed.subarray(at, at + 9)], [...frames.data.subarray(from, from + 9)]);
      assert.equal(packed[at + 9], 0);
    }
    assert.ok(frames.data[4 * FRAME_FLOATS + 9]! > 0, 'the full frames keep their twist');
    const template = buildTemplate(3, 2);
    const corners = template.corners.length / 3;
    const indices = coarseIndices(2, template);
    assert.deepEqual([...indices.subarray(0, template.indices.length)], [...template.indices]);
    assert.deepEqual(
      [...indices.subarray(template.indices.length)],
      [...template.indices].map((i) => i + corners),
    );
  });
});
