// Cable crossings: the folded mid nodes of every cable column and the plate that holds the
// crossing's columns to their settled width and height.
import type { MeshFace, MeshNode, SubQuad } from './mesh-types.ts';
import type { SpringSet } from './spring-set.ts';

type Vec = [number, number, number];

const sub = (a: Vec, b: Vec): Vec => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const add = (a: Vec, b: Vec): Vec => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const scale = (a: Vec, s: number): Vec => [a[0] * s, a[1] * s, a[2] * s];
const dot = (a: Vec, b: Vec) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a: Vec, b: Vec): Vec => [
  a[1] * b[2] - a[2] * b[1],
  a[2] * b[0] - a[0] * b[2],
  a[0] * b[1] - a[1] * b[0],
];
const norm = (a: Vec) => Math.hypot(a[0], a[1], a[2]);

const MID_DEPTH = 0.48;

function groupSize(g: number): number {
  if (!(Number.isInteger(g) && g >= 1)) throw new Error(`cable group size must be a positive integer, got ${g}`);
  return g;
}

export function cableWidthLoss(g: number): number {
  groupSize(g);
  return g === 1 ? 0.9 : g === 2 ? 1.4 : 1.5;
}

export function cableHeightFactor(g: number): number {
  groupSize(g);
  return 1 - (g === 1 ? 0.9 : g === 2 ? 1.3 : 1.4) / 3;
}

function faceLabel(face: MeshFace): string {
  return face.stitchId;
}

/** Mid-node positions of a cable face from its corner positions. */
export function cableMidPositions(face: MeshFace, at: (node: number) => Vec, w: number): [Vec, Vec] {
  if (face.bottomNodes.length !== 2 || face.topNodes.length !== 2) {
    throw new Error(`cable face ${faceLabel(face)} is not a 1→1 quad`);
  }
  const BL = at(face.bottomNodes[0]!);
  const BR = at(face.bottomNodes[1]!);
  const TL = at(face.topNodes[0]!);
  const TR = at(face.topNodes[1]!);
  const ML = scale(add(BL, TL), 0.5);
  const MR = scale(add(BR, TR), 0.5);
  const W = scale(sub(add(TL, TR), add(BL, BR)), 0.5);
  const nRaw = cross(sub(MR, ML), W);
  const nLen = norm(nRaw);
  if (nLen <= 1e-12) throw new Error(`degenerate fold normal on cable face ${faceLabel(face)}`);
  const N = scale(nRaw, 1 / nLen);
  const bottom = sub(BR, BL);
  const top = sub(TR, TL);
  const lb = norm(bottom);
  const lt = norm(top);
  if (lb <= 1e-12 || lt <= 1e-12) throw new Error(`degenerate fold edge on cable face ${faceLabel(face)}`);
  const ub = scale(bottom, 1 / lb);
  const ut = scale(top, 1 / lt);
  const cos = Math.max(-1, Math.min(1, dot(ub, ut)));
  let bulge = 0;
  if (cos < 1 - 1e-9) {
    const U = add(ub, ut);
    const lu = norm(U);
    if (lu <= 1e-12) throw new Error(`fold edges reverse on cable face ${faceLabel(face)}`);
    bulge = (Math.abs(dot(W, U)) / lu / 2) * Math.tan(Math.acos(cos) / 4);
  }
  const off = bulge + (face.depthSign ?? 0) * MID_DEPTH * w;
  return [add(ML, scale(N, off)), add(MR, scale(N, off))];
}

/** Adds shared mid nodes to every cable face. */
export function addCableMidNodes(faces: MeshFace[], nodes: MeshNode[], w: number): void {
  const shared = new Map<string, number>();
  const at = (i: number): Vec => [nodes[i]!.x, nodes[i]!.y, nodes[i]!.z];
  for (const face of faces) {
    if (face.depthSign === undefined) continue;
    const [ml, mr] = cableMidPositions(face, at, w);
    const rail = (b: number, t: number, p: Vec) => {
      const key = `${b}:${t}:${face.depthSign}`;
      let id = shared.get(key);
      if (id === undefined) {
        nodes.push({ x: p[0], y: p[1], z: p[2], fixed: false });
        id = nodes.length - 1;
        shared.set(key, id);
      }
      return id;
    };
    face.cableMidNodes = [
      rail(face.bottomNodes[0]!, face.topNodes[0]!, ml),
      rail(face.bottomNodes[1]!, face.topNodes[1]!, mr),
    ];
  }
}

/** Recomputes every cable face's mid nodes from current positions (stride 3 or 4). */
export function placeCableMidNodes(
  faces: readonly MeshFace[],
  positions: Float32Array | number[],
  w: number,
  stride = 3,
): void {
  const at = (i: number): Vec => [positions[i * stride]!, positions[i * stride + 1]!, positions[i * stride + 2]!];
  const done = new Set<number>();
  for (const face of faces) {
    if (face.cableMidNodes === undefined) continue;
    if (face.depthSign === undefined) throw new Error(`cableMidNodes on non-cable face ${face.stitchId}`);
    const mids = cableMidPositions(face, at, w);
    face.cableMidNodes.forEach((node, k) => {
      if (done.has(node)) return;
      done.add(node);
      const p = mids[k]!;
      positions[node * stride] = p[0];
      positions[node * stride + 1] = p[1];
      positions[node * stride + 2] = p[2];
    });
  }
}

interface CableGroup {
  readonly faces: MeshFace[];
  readonly bottom: number[];
  readonly top: number[];
  readonly minTravel: number;
}

function cableGroups(faces: readonly MeshFace[], gapText: (k: number) => string): CableGroup[] {
  const groups = new Map<number, MeshFace[]>();
  for (const face of faces) {
    if (face.depthSign === undefined) continue;
    if (face.cableSpanId === undefined) throw new Error(`cable face ${face.stitchId} lacks cableSpanId`);
    if (face.cableTravel === undefined) throw new Error(`cable face ${face.stitchId} lacks cableTravel`);
    if (face.cableInputCol === undefined) throw new Error(`cable face ${face.stitchId} lacks cableInputCol`);
    const list = groups.get(face.cableSpanId) ?? [];
    list.push(face);
    groups.set(face.cableSpanId, list);
  }
  const out: CableGroup[] = [];
  for (const list of groups.values()) {
    const n = list.length;
    const bottom = new Array<number | undefined>(n + 1).fill(undefined);
    const top = new Array<number | undefined>(n + 1).fill(undefined);
    const put = (rail: (number | undefined)[], k: number, node: number) => {
      if (rail[k] !== undefined && rail[k] !== node) throw new Error(`cable plate rail conflict at ${k}`);
      rail[k] = node;
    };
    list.forEach((face, k) => {
      const input = face.cableInputCol!;
      put(bottom, input, face.bottomNodes[0]!);
      put(bottom, input + 1, face.bottomNodes[face.bottomNodes.length - 1]!);
      put(top, k, face.topNodes[0]!);
      put(top, k + 1, face.topNodes[face.topNodes.length - 1]!);
    });
    for (let k = 0; k <= n; k++) if (bottom[k] === undefined || top[k] === undefined) throw new Error(gapText(k));
    out.push({
      faces: list,
      bottom: bottom as number[],
      top: top as number[],
      minTravel: Math.min(...list.map((f) => f.cableTravel!)),
    });
  }
  return out;
}

/** Plate springs and quads of every cable crossing; returns the plate quads and rests. */
export function addCablePlates(
  faces: readonly MeshFace[],
  springs: SpringSet,
  w: number,
  h: number,
): { quads: SubQuad[]; areas: number[] } {
  const quads: SubQuad[] = [];
  const areas: number[] = [];
  for (const group of cableGroups(faces, (k) => `cable plate rail gap at column ${k}`)) {
    const n = group.faces.length;
    const g = group.minTravel;
    const f = ((n - cableWidthLoss(g)) / n) * w;
    if (!(f > 0)) throw new Error(`cable plate settled width collapsed (n=${n})`);
    const v = h * group.faces[0]!.heightScale * cableHeightFactor(g);
    if (!(v > 0)) throw new Error(`cable plate settled height collapsed (n=${n})`);
    const plate = (a: number, b: number, rest: number, label: string) => {
      if (!(rest > 1e-12)) throw new Error(`degenerate ${label} (${a}-${b})`);
      springs.addOrLower(a, b, rest);
    };
    for (let k = 0; k <= n; k++) plate(group.bottom[k]!, group.top[k]!, v, 'cable plate wale');
    const diagonal = Math.hypot(f, v);
    for (let k = 0; k < n; k++) {
      for (const rail of [group.bottom, group.top]) {
        const spring = springs.indexOf(rail[k]!, rail[k + 1]!);
        if (spring < 0) throw new Error(`missing cable rail course spring (${rail[k]}-${rail[k + 1]})`);
        if (springs.rest(spring) > f) springs.setRest(spring, f);
      }
      plate(group.bottom[k]!, group.top[k + 1]!, diagonal, 'cable plate diagonal');
      plate(group.bottom[k + 1]!, group.top[k]!, diagonal, 'cable plate diagonal');
      quads.push([group.bottom[k]!, group.bottom[k + 1]!, group.top[k + 1]!, group.top[k]!]);
      areas.push(f * v);
    }
  }
  return { quads, areas };
}

export interface CableCrossingMetric {
  readonly n: number;
  readonly minGroup: number;
  readonly chartWidth: number;
  readonly targetWidth: number;
  readonly realizedWidth: number;
  readonly chartHeight: number;
  readonly targetHeight: number;
  readonly realizedHeight: number;
}

/** How close each cable crossing has settled to its plate's targets. */
export function cableCrossingMetrics(
  faces: readonly MeshFace[],
  positions: Float32Array | number[],
  w: number,
  h: number,
  stride = 3,
): CableCrossingMetric[] {
  const at = (i: number): Vec => [positions[i * stride]!, positions[i * stride + 1]!, positions[i * stride + 2]!];
  const dist = (a: number, b: number) => norm(sub(at(a), at(b)));
  return cableGroups(faces, (k) => `cable rail gap at column ${k}`).map((group) => {
    const n = group.faces.length;
    const g = group.minTravel;
    let bottomLength = 0;
    let topLength = 0;
    for (let k = 0; k < n; k++) {
      bottomLength += dist(group.bottom[k]!, group.bottom[k + 1]!);
      topLength += dist(group.top[k]!, group.top[k + 1]!);
    }
    let wales = 0;
    for (let k = 0; k <= n; k++) wales += dist(group.bottom[k]!, group.top[k]!);
    const chartHeight = h * group.faces[0]!.heightScale;
    return {
      n,
      minGroup: g,
      chartWidth: n * w,
      targetWidth: (n - cableWidthLoss(g)) * w,
      realizedWidth: (bottomLength + topLength) / 2,
      chartHeight,
      targetHeight: chartHeight * cableHeightFactor(g),
      realizedHeight: wales / (n + 1),
    };
  });
}
