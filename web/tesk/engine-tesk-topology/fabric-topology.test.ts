import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chartOf, knits } from '../chart-problems/test-charts.ts';
import { cableCrossingMetrics, placeCableMidNodes } from './cable-plates.ts';
import { buildFabricTopology, buildMesh, emitMeshRender } from './fabric-topology.ts';
import type { FabricTopology, MeshFace } from './mesh-types.ts';
import { planarRadii } from './round-embedding.ts';

const W = 1 / 5;
const H = 1 / 7;
const close = (a: number, b: number, eps = 1e-9) => Math.abs(a - b) <= eps;

function topologyOf(rows: string[], options: Parameters<typeof chartOf>[1] = {}): FabricTopology {
  return buildFabricTopology(chartOf(rows, options).chart);
}

function faceOf(t: FabricTopology, id: string): MeshFace {
  const face = t.faces.find((f) => f.stitchId === id);
  assert.ok(face, id);
  return face;
}

function springBetween(t: FabricTopology, a: number, b: number) {
  return t.springs.find((s) => (s.n0 === a && s.n1 === b) || (s.n0 === b && s.n1 === a));
}

/** Invariants every mesh keeps: indices in range, one rest area per quad, positive areas. */
function checkInvariants(t: FabricTopology): void {
  const n = t.boundaryNodes.length;
  const inRange = (i: number) => Number.isInteger(i) && i >= 0 && i < n;
  assert.ok(t.springs.every((s) => inRange(s.n0) && inRange(s.n1) && s.n0 !== s.n1 && s.restLength >= 0));
  assert.equal(t.subQuadRestAreas.length, t.subQuads.length);
  assert.ok(t.subQuadRestAreas.every((a) => a > 0));
  assert.ok(t.subQuads.every((q) => q.every(inRange)));
  assert.equal(t.strutRestBends.length, t.waleStruts.length);
  assert.ok(t.faces.every((f) => [...f.bottomNodes, ...f.topNodes].every(inRange)));
  // One spring per node pair, but for the hat's seam closure.
  const keys = new Set(
    t.springs.filter((s) => s.restLength > 0).map((s) => `${Math.min(s.n0, s.n1)}:${Math.max(s.n0, s.n1)}`),
  );
  assert.equal(keys.size, t.springs.filter((s) => s.restLength > 0).length, 'one spring per node pair');
  assert.equal(new Set(t.waleStruts.map((s) => s.join(':'))).size, t.waleStruts.length, 'one strut per node triple');
}

describe('wale struts', () => {
  // Plain knitting: one strut on every node between the cast-on edge and the top edge. Flat
  // fabrics have w + 1 wales over the r rows plus the added cast-on and closing passes; a
  // tube's helix has w nodes a ring and one more where it starts; a hat's top ring is its apex.
  const sizes = [
    [1, 1],
    [3, 2],
    [5, 4],
    [8, 6],
  ] as const;
  const cases = [
    { mode: 'flat', count: (w: number, r: number) => (w + 1) * (r + 1) },
    { mode: 'tube', count: (w: number, r: number) => w * (r + 1) + 1 },
    { mode: 'hat', count: (w: number, r: number) => w * r + 1 },
  ] as const;
  for (const { mode, count } of cases) {
    it(`gives a ${mode} knit fabric one strut per node between its edges`, () => {
      for (const [w, r] of sizes) {
        if (mode !== 'flat' && w < 3) continue;
        const rows = Array.from({ length: r }, () => knits(w));
        const t = topologyOf(rows, mode === 'flat' ? {} : { mode: 'round', form: mode });
        checkInvariants(t);
        assert.equal(t.waleStruts.length, count(w, r), `${w} x ${r}`);
        assert.equal(new Set(t.waleStruts.map((s) => s[1])).size, t.waleStruts.length, `${w} x ${r} middles`);
      }
    });
  }

  it('keeps one strut per combination of neighbours around decreases, increases and yarn overs', () => {
    const t = topologyOf([knits(6), 'k k2tog yo k kfb k', knits(7)]);
    checkInvariants(t);
    const below = new Map<number, Set<number>>();
    const above = new Map<number, Set<number>>();
    for (const [b, m, a] of t.waleStruts) {
      (below.get(m) ?? below.set(m, new Set()).get(m)!).add(b);
      (above.get(m) ?? above.set(m, new Set()).get(m)!).add(a);
    }
    const combinations = [...below].reduce((sum, [m, set]) => sum + set.size * above.get(m)!.size, 0);
    assert.equal(t.waleStruts.length, combinations);
  });
});

describe('flat stitch mesh', () => {
  it('lays a one-stitch chart out with fixed corners at the bottom and top', () => {
    const t = topologyOf(['k']);
    checkInvariants(t);
    assert.deepEqual(t.passContinuations, ['selvedge-turn', 'selvedge-turn', 'selvedge-turn']);
    const fixed = t.boundaryNodes.map((n, i) => (n.fixed ? i : -1)).filter((i) => i >= 0);
    assert.equal(fixed.length, 4);
    assert.ok(fixed.slice(0, 2).every((i) => t.boundaryNodes[i]!.y === 0));
    const topY = Math.max(...t.boundaryNodes.map((n) => n.y));
    assert.ok(fixed.slice(2).every((i) => close(t.boundaryNodes[i]!.y, topY)));
    // cast-on and closing rows are half height; the knit row a full one.
    assert.ok(close(topY, H * 0.5 + H + H * 0.5));
  });

  it('gives a k2tog three bottom nodes, two quads onto its one top segment and a base chord', () => {
    const t = topologyOf([knits(4), 'k k2tog k']);
    checkInvariants(t);
    const face = faceOf(t, 'k2tog');
    assert.equal(face.bottomNodes.length, 3);
    assert.equal(face.topNodes.length, 2);
    const quads = t.subQuads.filter((q) => q[2] === face.topNodes[1] && q[3] === face.topNodes[0]);
    assert.equal(quads.length, 2);
    const chord = springBetween(t, face.bottomNodes[0]!, face.bottomNodes[2]!);
    assert.ok(chord && close(chord.restLength, 2 * W));
  });

  it('gives a yarn over one bottom node and no quads, a kfb two quads on one bottom span', () => {
    const yo = topologyOf([knits(2), 'k yo k']);
    checkInvariants(yo);
    const face = faceOf(yo, 'yo');
    assert.equal(face.bottomNodes.length, 1);
    const rowFaces = yo.faces.filter((f) => f.row === face.row);
    assert.equal(face.bottomNodes[0], rowFaces[0]!.bottomNodes[1], 'sits on the right node of the loop before it');
    assert.equal(yo.subQuads.filter((q) => q[2] === face.topNodes[1]).length, 0);
    const kfb = topologyOf([knits(1), 'kfb', 'k k']);
    checkInvariants(kfb);
    const inc = faceOf(kfb, 'kfb');
    assert.deepEqual([inc.bottomNodes.length, inc.topNodes.length], [2, 3]);
    const quads = kfb.subQuads.filter((q) => q[0] === inc.bottomNodes[0] && q[1] === inc.bottomNodes[1]);
    assert.equal(quads.length, 2);
    // Rest area of each: H (bottom + top)/2 with a bottom w and a top w.
    const i = kfb.subQuads.indexOf(quads[0]!);
    assert.ok(close(kfb.subQuadRestAreas[i]!, H * W));
  });

  it('builds a 2/2 cable plate with shared span id, folded mid nodes and settled targets', () => {
    const t = topologyOf([knits(4), '2/2_LC > > >', knits(4)]);
    checkInvariants(t);
    const cable = t.faces.filter((f) => f.depthSign !== undefined);
    assert.equal(cable.length, 4);
    assert.equal(new Set(cable.map((f) => f.cableSpanId)).size, 1);
    assert.ok(cable.every((f) => f.cableMidNodes?.length === 2));
    const front = cable.find((f) => f.depthSign === 1)!;
    assert.ok(t.boundaryNodes[front.cableMidNodes![0]]!.z > 0);
    const positions = t.boundaryNodes.flatMap((n) => [n.x, n.y, n.z]);
    const [metric] = cableCrossingMetrics(t.faces, positions, W, H);
    assert.ok(metric);
    assert.equal(metric.n, 4);
    assert.ok(close(metric.targetWidth, (4 - 1.4) * W));
    assert.ok(close(metric.targetHeight, H * (1 - 1.3 / 3)));
    // The plate's wales rest at the target height.
    const wale = springBetween(t, front.bottomNodes[0]!, front.topNodes[0]!);
    assert.ok(wale === undefined || wale.restLength <= H);
    // Refreshing the mid nodes from the rest positions changes nothing.
    const before = [...positions];
    placeCableMidNodes(t.faces, positions, W, 3);
    assert.ok(positions.every((v, i) => close(v, before[i]!, 1e-12)));
    assert.throws(
      () => placeCableMidNodes([{ ...t.faces[0]!, cableMidNodes: [0, 1] }], positions, W),
      /^Error: cableMidNodes on non-cable face co$/,
    );
  });

  it('stacks an even block of turned rows and keeps an odd one flat', () => {
    const even = topologyOf([knits(4), 'k k k TR .', 'TL k k', 'k k k', knits(4)]);
    checkInvariants(even);
    assert.equal(even.hasTurnBlocks, true);
    const lifted = even.boundaryNodes.filter((n) => n.z > 0);
    assert.ok(lifted.length > 0);
    // The turned mesh pins nothing at its top edge.
    assert.equal(even.boundaryNodes.filter((n) => n.fixed).length, 2);
    const odd = topologyOf([knits(4), 'k k TR . .', 'k k', knits(4)]);
    assert.equal(odd.boundaryNodes.filter((n) => n.z !== 0).length, 0);
  });

  it('draws each face as one polygon, a cable column as two', () => {
    const mesh = buildMesh(chartOf([knits(2), '1/1_RC >']).chart);
    const cableFaces = mesh.faces.filter((f) => f.cableMidNodes !== undefined).length;
    assert.equal(mesh.polygonSizes.length, mesh.faces.length + cableFaces);
    assert.equal(mesh.polygonColors.length, mesh.polygonSizes.length * 3);
    assert.equal(
      mesh.polygonNodes.length,
      [...mesh.polygonSizes].reduce((s, n) => s + n, 0),
    );
    assert.deepEqual([...mesh.polygonColors.slice(0, 3)], [1, 0.6000000238418579, 0.20000000298023224]);
    assert.throws(
      () => emitMeshRender({ faces: mesh.faces, faceColors: [] }),
      /^Error: emitMeshRender: faceColors length 0 !== faces length/,
    );
  });
});

describe('the stitch mesh as flat lists', () => {
  // Cable rails and a hat's spokes have their rests changed after they were added; a disc has
  // radial guards; turned rows stack their nodes.
  const charts: [string, string[], Parameters<typeof chartOf>[1]][] = [
    ['flat cables and decreases', [knits(8), 'k 2/2_LC > > > k2tog k', knits(7)], {}],
    ['turned rows', [knits(4), 'k k k TR .', 'TL k k', 'k k k', knits(4)], {}],
    [
      'round hat with cables',
      [knits(8), '1/1_LC > 1/1_RC > k k k k', 'k k2tog k k k2tog k', knits(6)],
      { mode: 'round', form: 'hat' },
    ],
    ['round disc', [knits(8), 'k k2tog k k k2tog k', knits(6)], { mode: 'round', form: 'flat' }],
  ];
  for (const [name, rows, options] of charts) {
    it(`holds what the records hold: ${name}`, () => {
      const { chart } = chartOf(rows, options);
      const mesh = buildMesh(chart);
      const t = buildFabricTopology(chart);
      assert.equal(mesh.nodeCount, t.boundaryNodes.length);
      assert.deepEqual(
        [...mesh.nodePositions],
        t.boundaryNodes.flatMap((n) => [n.x, n.y, n.z]),
      );
      assert.deepEqual(
        [...mesh.fixed],
        t.boundaryNodes.map((n) => (n.fixed ? 1 : 0)),
      );
      assert.deepEqual(
        [...mesh.springs],
        t.springs.flatMap((s) => [s.n0, s.n1, s.restLength]),
      );
      assert.deepEqual([...mesh.subQuads], t.subQuads.flat());
      assert.deepEqual([...mesh.subQuadRestAreas], t.subQuadRestAreas);
      assert.deepEqual(
        [...mesh.radialGuards],
        t.radialGuards.flatMap((g) => [g.inner, g.outer, g.targetDelta]),
      );
      assert.deepEqual([...mesh.waleStruts], t.waleStruts.flat());
      assert.deepEqual([...mesh.strutRestBends], t.strutRestBends);
    });
  }
});

describe('round fabrics', () => {
  it('closes a tube into a helix pinned only at its cast-on ring', () => {
    const t = topologyOf([knits(6), knits(6)], { mode: 'round', form: 'tube' });
    checkInvariants(t);
    const fixed = t.boundaryNodes.filter((n) => n.fixed);
    const castOn = t.faces.filter((f) => f.row === 0).flatMap((f) => f.bottomNodes);
    assert.equal(new Set(castOn).size, 7);
    assert.equal(fixed.length, 7);
    const first = t.boundaryNodes[castOn[0]!]!;
    const last = t.boundaryNodes[castOn[castOn.length - 1]!]!;
    // The ring's end sits one axial rise below its start, at the same angle.
    assert.ok(close(Math.atan2(first.y, first.x), Math.atan2(last.y, last.x), 1e-9));
    assert.ok(last.z < first.z);
    const radius = Math.hypot(first.x, first.y);
    assert.ok(close(radius, (6 * W) / (2 * Math.PI), 1e-9));
  });

  it('gathers a hat crown into one apex on the axis with equal spokes and a closed seam', () => {
    const t = topologyOf([knits(6), knits(6)], { mode: 'round', form: 'hat' });
    checkInvariants(t);
    const apexFaces = t.faces.filter((f) => f.apex);
    assert.equal(apexFaces.length, 6);
    const apex = apexFaces[0]!.topNodes[0]!;
    const node = t.boundaryNodes[apex]!;
    assert.ok(close(node.x, 0) && close(node.y, 0));
    const spokes = t.springs.filter((s) => s.n0 === apex || s.n1 === apex);
    assert.ok(spokes.length > 0 && spokes.every((s) => close(s.restLength, spokes[0]!.restLength)));
    assert.ok(t.springs.some((s) => s.restLength === 0));
  });

  it('opens a flat disc in the plane, the other way round, with radial guards', () => {
    const t = topologyOf([knits(6), 'k yo k yo k yo k yo k yo k yo'], { mode: 'round', form: 'flat' });
    checkInvariants(t);
    assert.ok(t.boundaryNodes.every((n) => n.z === 0));
    assert.ok(t.radialGuards.length > 0);
    assert.ok(t.radialGuards.every((g) => g.targetDelta > 0));
    const ring = t.faces.filter((f) => f.row === 0).flatMap((f) => f.bottomNodes);
    const a = t.boundaryNodes[ring[1]!]!;
    assert.ok(Math.atan2(a.y, a.x) < 0, 'turns clockwise');
    const radii = planarRadii([1, 1.5, 2], [0, 0.1, 0.2]);
    for (let i = 1; i < radii.length; i++) assert.ok(radii[i]! - radii[i - 1]! <= 0.1 * 1.15 + 1e-12);
    assert.throws(() => planarRadii([], []), /^Error: planar radii require matching non-empty ring arrays$/);
    assert.throws(
      () => planarRadii([1, 1], [0, 0]),
      /^Error: planar radius rings must advance through positive cloth height$/,
    );
  });

  it('refuses a round chart without a round form', () => {
    const { chart } = chartOf([knits(4)], { mode: 'round', form: 'tube' });
    const noForm = new Proxy(chart, { get: (t, k) => (k === 'roundForm' ? null : Reflect.get(t, k, t)) });
    assert.throws(() => buildFabricTopology(noForm), /round/);
  });
});
