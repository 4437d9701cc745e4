// Round fabrics: the flat layout closed into a helix and wrapped around the axis (tube and
// hat), or opened into a disc in the x-y plane (flat), with curvature-corrected rests, the
// hat's cinch and the disc's radial guards.
import type { RoundForm } from '../chart-model/api.ts';
import { addCableMidNodes, addCablePlates } from './cable-plates.ts';
import { addDecreaseChords, stackTurnBlocks, strutRestBends } from './mesh-steps.ts';
import type { FlatLayout } from './fabric-layout.ts';
import type { MeshFace, MeshNode, RadialGuard, SubQuad, TopologyParts, WaleStrut } from './mesh-types.ts';
import { plainNumber } from './numbers.ts';
import { pairKeyOf, SpringSet } from './spring-set.ts';

interface BoundaryRecord {
  readonly xmin: number;
  readonly xmax: number;
  readonly minNode: number;
  readonly maxNode: number;
  readonly y: number;
}

/** Radii of the rings of a flat disc: each ring grows by its row spacing, a little more where
 *  its circumference falls short of a free circle's. */
export function planarRadii(circumferences: readonly number[], heights: readonly number[]): number[] {
  if (circumferences.length === 0 || circumferences.length !== heights.length) {
    throw new Error('planar radii require matching non-empty ring arrays');
  }
  if (circumferences.some((c) => !(c > 0))) throw new Error('planar radius ring has no circumference');
  for (let i = 1; i < heights.length; i++) {
    if (!(heights[i]! > heights[i - 1]!))
      throw new Error('planar radius rings must advance through positive cloth height');
  }
  const radii = [circumferences[0]! / (2 * Math.PI)];
  for (let s = 1; s < circumferences.length; s++) {
    const delta = heights[s]! - heights[s - 1]!;
    const free = 2 * Math.PI * (radii[0]! + heights[s]! - heights[0]!);
    const shortfall = Math.max(0, 1 - circumferences[s]! / free);
    const extra = Math.min(0.15, 0.5 * shortfall);
    radii.push(radii[s - 1]! + delta * (1 + extra));
  }
  return radii;
}

export function unsignedVectorArea(nodes: readonly MeshNode[], quad: SubQuad): number {
  const [bl, br, tr, tl] = quad.map((i) => nodes[i]!) as [MeshNode, MeshNode, MeshNode, MeshNode];
  const a = [tr.x - bl.x, tr.y - bl.y, tr.z - bl.z];
  const b = [tl.x - br.x, tl.y - br.y, tl.z - br.z];
  const area =
    0.5 * Math.hypot(a[1]! * b[2]! - a[2]! * b[1]!, a[2]! * b[0]! - a[0]! * b[2]!, a[0]! * b[1]! - a[1]! * b[0]!);
  if (!(area > 0)) throw new Error('unsignedVectorArea: degenerate sub-quad');
  return area;
}

export function radialGuards(nodes: readonly MeshNode[], quads: readonly SubQuad[]): RadialGuard[] {
  const guards: RadialGuard[] = [];
  const seen = new Set<number>();
  const radius = (i: number) => Math.hypot(nodes[i]!.x, nodes[i]!.y);
  for (const [bl, br, tr, tl] of quads) {
    for (const [a, b] of [
      [bl, tl],
      [br, tr],
    ] as const) {
      const key = pairKeyOf(a, b);
      const ra = radius(a);
      const rb = radius(b);
      const delta = Math.abs(rb - ra);
      if (!(delta > 1e-9) || seen.has(key)) continue;
      seen.add(key);
      guards.push(ra < rb ? { inner: a, outer: b, targetDelta: delta } : { inner: b, outer: a, targetDelta: delta });
    }
  }
  return guards;
}

export function embedRound(layout: FlatLayout, roundForm: RoundForm | null): TopologyParts {
  if (roundForm === null) throw new Error('round topology requires a round form');
  const { passes, nodes, boundaries, faces, w, h } = layout;
  const disc = roundForm === 'flat';
  const hasTurnBlocks = passes.some((p) => p.continuation === 'mid-course-turn');
  if (hasTurnBlocks) stackTurnBlocks(layout);
  if (disc) addDecreaseChords(faces, nodes, layout.springs);
  const flat = nodes.map((n) => ({ ...n }));
  const nodeBoundary = new Array<number>(nodes.length).fill(-1);
  boundaries.forEach((b, bi) => b.nodes.forEach((n) => (nodeBoundary[n] = bi)));

  const records: BoundaryRecord[] = boundaries.map((b) => {
    if (b.nodes.length === 0) return { xmin: 0, xmax: 0, minNode: -1, maxNode: -1, y: 0 };
    const minNode = b.nodes[0]!;
    const maxNode = b.nodes[b.nodes.length - 1]!;
    return { xmin: flat[minNode]!.x, xmax: flat[maxNode]!.x, minNode, maxNode, y: flat[minNode]!.y };
  });
  const inBlock = new Array<boolean>(passes.length).fill(false);
  for (const block of layout.turnBlocks) {
    for (let p = block.first; p < block.first + block.count; p++) inBlock[p] = true;
    if (block.closing >= 0) inBlock[block.closing] = true;
  }
  const isRing = boundaries.map((_, b) => b === 0 || (layout.full[b - 1] === true && !inBlock[b - 1]));
  const isSeam = boundaries.map((_, b) => b === 1 || (b >= 2 && passes[b - 2]!.continuation === 'seam-wrap'));

  // Seam merge: the end of each round meets the start of the round below.
  const mergedInto = new Map<number, number>();
  for (let b = 1; b < boundaries.length; b++) {
    if (!isSeam[b]) continue;
    const here = records[b]!;
    const below = records[b - 1]!;
    if (here.maxNode < 0 || below.minNode < 0) continue;
    if (here.maxNode === here.minNode || here.maxNode === below.minNode) continue;
    mergedInto.set(here.maxNode, below.minNode);
  }
  const newIndex = new Array<number>(nodes.length).fill(-1);
  let next = 0;
  for (let i = 0; i < nodes.length; i++) if (!mergedInto.has(i)) newIndex[i] = next++;
  const resolve = (i: number): number => {
    let target = i;
    for (let guard = 0; mergedInto.has(target) && guard < nodes.length; guard++) target = mergedInto.get(target)!;
    return newIndex[target]!;
  };
  for (let i = 0; i < nodes.length; i++) if (mergedInto.has(i)) newIndex[i] = resolve(i);

  // Rings, radii and axial heights.
  const rings = boundaries.map((_, b) => b).filter((b) => isRing[b]);
  if (rings.length === 0) throw new Error('round embed: chart has no ring boundaries');
  const ringOf = new Map<number, number>();
  rings.forEach((b, r) => ringOf.set(b, r));
  const Y = rings.map((b) => records[b]!.y);
  const C = rings.map((b) => records[b]!.xmax - records[b]!.xmin);
  const R = disc ? planarRadii(C, Y) : C.map((c) => (c <= 1e-9 ? 0 : c / (2 * Math.PI)));
  const rise: number[] = [];
  for (let r = 0; r + 1 < rings.length; r++) {
    const dy = Y[r + 1]! - Y[r]!;
    const dr = R[r + 1]! - R[r]!;
    const sq = dy * dy - dr * dr;
    rise.push(!disc && sq > 0 ? Math.sqrt(sq) : 0);
  }
  const Z = [0];
  for (let r = 0; r < rise.length; r++) Z.push(disc ? 0 : Z[r]! + rise[r]!);
  const s = disc ? -1 : 1;
  const below = (r: number) => (r === 0 ? { R: R[0]!, Z: Z[0]! - (rise[0] ?? 0) } : { R: R[r - 1]!, Z: Z[r - 1]! });

  const embedded: MeshNode[] = new Array<MeshNode>(next);
  for (let i = 0; i < nodes.length; i++) {
    if (mergedInto.has(i)) continue;
    const n = flat[i]!;
    const b = nodeBoundary[i]!;
    const e = disc ? 0 : n.z;
    let position: [number, number, number];
    const r = ringOf.get(b);
    if (r !== undefined) {
      const c = C[r]!;
      if (c <= 1e-9) position = [0, 0, Z[r]!];
      else {
        const f = (n.x - records[b]!.xmin) / c;
        const theta = s * 2 * Math.PI * f;
        const p = below(r);
        const radius = R[r]! + (p.R - R[r]!) * f + e;
        position = [radius * Math.cos(theta), radius * Math.sin(theta), Z[r]! + (p.Z - Z[r]!) * f];
      }
    } else {
      let J = Y.findIndex((y, k) => k >= 1 && y >= n.y);
      if (J < 0) J = rings.length - 1;
      J = Math.max(1, J);
      const lo = Math.min(J - 1, rings.length - 1);
      const hi = Math.min(J, rings.length - 1);
      const q = Y[hi]! - Y[lo]!;
      if (q <= 1e-12) throw new Error('round embed: bracketing rings share a y');
      const t = (n.y - Y[lo]!) / q;
      const xmin = records[rings[lo]!]!.xmin + (records[rings[hi]!]!.xmin - records[rings[lo]!]!.xmin) * t;
      const circumference = C[lo]! + (C[hi]! - C[lo]!) * t;
      if (circumference <= 1e-9) throw new Error('round embed: degenerate circumference at a block chain');
      const theta = (s * 2 * Math.PI * (n.x - xmin)) / circumference;
      const radius = R[lo]! + (R[hi]! - R[lo]!) * t + e;
      position = [radius * Math.cos(theta), radius * Math.sin(theta), disc ? 0 : Z[lo]! + (Z[hi]! - Z[lo]!) * t];
    }
    embedded[newIndex[i]!] = { x: position[0], y: position[1], z: position[2], fixed: b === 0 };
  }

  // Plain stitches keep a curvature-corrected rest.
  const plain = new Set<number>();
  if (!disc && isRing.every(Boolean)) {
    for (const face of faces) {
      if (face.bottomNodes.length !== 2 || face.topNodes.length !== 2) continue;
      const [bl, br] = face.bottomNodes as [number, number];
      const [tl, tr] = face.topNodes as [number, number];
      const P = (i: number) => flat[i]!;
      const near = (a: number, b: number) => Math.abs(a - b) <= 1e-9;
      if (near(P(bl).x, P(tl).x) && near(P(br).x, P(tr).x) && near(P(bl).y, P(br).y) && near(P(tl).y, P(tr).y)) {
        for (const [a, b] of [
          [bl, br],
          [tl, tr],
          [bl, tl],
          [br, tr],
          [bl, tr],
          [br, tl],
        ] as const) {
          plain.add(pairKeyOf(a, b));
        }
      }
    }
  }
  for (const face of faces) {
    face.bottomNodes = face.bottomNodes.map((n) => newIndex[n]!);
    face.topNodes = face.topNodes.map((n) => newIndex[n]!);
  }
  const springs = new SpringSet();
  const ringNode = (i: number) => ringOf.get(nodeBoundary[i]!);
  const flatSprings = layout.springs;
  for (let i = 0; i < flatSprings.size; i++) {
    const n0 = flatSprings.n0(i);
    const n1 = flatSprings.n1(i);
    const a = newIndex[n0]!;
    const b = newIndex[n1]!;
    if (a === b || springs.has(a, b)) continue;
    let rest = flatSprings.rest(i);
    const ra = ringNode(n0);
    const rb = ringNode(n1);
    if (plain.has(pairKeyOf(n0, n1)) && ra !== undefined && rb !== undefined && Math.abs(C[ra]! - C[rb]!) <= 1e-9) {
      rest = roundStitchRest(n0, n1, rest, flat, R[ra]!, R[rb]!, slopeOf(ra), slopeOf(rb));
    }
    springs.addFirst(a, b, rest, 'other');
  }
  function slopeOf(r: number): number {
    return C[r]! > 0 ? (Z[r]! - below(r).Z) / C[r]! : 0;
  }

  if (roundForm === 'hat') closeCinch(faces, embedded, springs);
  if (!disc) addDecreaseChords(faces, embedded, springs);
  addCableMidNodes(faces, embedded, w);
  const plates = addCablePlates(faces, springs, w, h);

  const subQuads = layout.subQuads.map((q) => q.map((n) => newIndex[n]!) as SubQuad);
  const allQuads = [...subQuads, ...plates.quads];
  const areas = hasTurnBlocks
    ? [...layout.subQuadRestAreas, ...plates.areas]
    : [...subQuads.map((q) => unsignedVectorArea(embedded, q)), ...plates.areas];
  const struts: WaleStrut[] = [];
  const strutSeen = new Set<string>();
  for (const strut of layout.waleStruts) {
    const renumbered = strut.map((n) => newIndex[n]!) as WaleStrut;
    const key = renumbered.join(':');
    if (strutSeen.has(key)) continue;
    strutSeen.add(key);
    struts.push(renumbered);
  }
  return {
    boundaryNodes: embedded,
    faces,
    faceColors: layout.faceColors,
    springs,
    subQuads: allQuads,
    subQuadRestAreas: areas,
    radialGuards: disc && !hasTurnBlocks ? radialGuards(embedded, allQuads) : [],
    waleStruts: struts,
    strutRestBends: strutRestBends(struts, embedded),
    hasTurnBlocks,
    passContinuations: passes.map((p) => p.continuation),
    stitchWidth: w,
    rowHeight: h,
  };
}

function roundStitchRest(
  a: number,
  b: number,
  r0: number,
  flat: readonly MeshNode[],
  radiusA: number,
  radiusB: number,
  slopeA: number,
  slopeB: number,
): number {
  const dx = flat[b]!.x - flat[a]!.x;
  const dy = flat[b]!.y - flat[a]!.y;
  const span = Math.abs(dx);
  if (r0 < span - 1e-9) {
    throw new Error(
      `round stitch rest: spring ${a}–${b} rests at ${plainNumber(r0)}, shorter than its course span ${plainNumber(span)}`,
    );
  }
  if (dy === 0 && r0 > span + 1e-9) {
    throw new Error(
      `round stitch rest: course spring ${a}–${b} rests at ${plainNumber(r0)}, longer than its course span ${plainNumber(span)}`,
    );
  }
  const q = Math.sign(dy) * Math.sqrt(Math.max(0, r0 * r0 - dx * dx));
  const R = (radiusA + radiusB) / 2;
  const chord = R > 0 ? 2 * R * Math.sin(dx / (2 * R)) : dx;
  const slope = (slopeA + slopeB) / 2;
  const W = q - slope * dx;
  return Math.hypot(chord, W);
}

function closeCinch(faces: readonly MeshFace[], nodes: MeshNode[], springs: SpringSet): void {
  const apexFaces = faces.filter((f) => f.apex === true);
  if (apexFaces.length === 0) return;
  const tops = new Set(apexFaces.flatMap((f) => f.topNodes));
  if (tops.size !== 1) throw new Error(`cinch must share one apex node, got ${tops.size}`);
  const apex = [...tops][0]!;
  const bottoms = apexFaces.flatMap((f) => f.bottomNodes);
  if (bottoms.length === 0) throw new Error('cinch has no last-round ring nodes');
  const meanZ = bottoms.reduce((sum, n) => sum + nodes[n]!.z, 0) / bottoms.length;
  nodes[apex] = { x: 0, y: 0, z: meanZ, fixed: false };
  const spokes: number[] = [];
  for (let i = 0; i < springs.size; i++) if (springs.n0(i) === apex || springs.n1(i) === apex) spokes.push(i);
  if (spokes.length === 0) throw new Error('cinch apex has no spokes');
  const length = (i: number) => {
    const p = nodes[springs.n0(i)]!;
    const q = nodes[springs.n1(i)]!;
    return Math.hypot(p.x - q.x, p.y - q.y, p.z - q.z);
  };
  const mean = spokes.reduce((sum, i) => sum + length(i), 0) / spokes.length;
  for (const spoke of spokes) springs.setRest(spoke, mean);
  const uses = new Map<number, number>();
  for (const n of bottoms) uses.set(n, (uses.get(n) ?? 0) + 1);
  const open = [...uses].filter(([, count]) => count === 1).map(([n]) => n);
  if (open.length !== 2) throw new Error(`cinch seam expects 2 open crown ends, got ${open.length}`);
  // The crown ends are one round apart on the helix and already share a wale; the seam
  // closure is a spring of its own beside it.
  springs.append(open[0]!, open[1]!, 0);
}
