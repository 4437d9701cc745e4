// Yarn path composition: every face shows its template stretched over its corners, segment
// ends meet at matching ports, and the walk through those meetings gives continuous chains,
// cut into spans (one stitch's yarn between side exits, or half a loop).
import { controlWeights, FaceFrame, smoothstep, unitOr, type Vec3 } from './face-geometry.ts';
import type { MeshFace } from './mesh-types.ts';
import { ReachComposer, type ReachComposite, type ReceiverEntry } from './reach-composite.ts';
import type { PassContinuation } from './stitch-passes.ts';
import type { ScratchBuffers } from './scratch-buffers.ts';
import type { Edge, PortLocation, ReachSide, TemplateSegment } from './tangle-types.ts';
import { templatePorts } from './template-ports.ts';
import type { TemplateStore } from './template-store.ts';

/** Length of a 3-vector; Math.hypot's overflow guard costs several times more and these
 *  lengths are far from overflow. */
function length3(x: number, y: number, z: number): number {
  return Math.sqrt(x * x + y * y + z * z);
}

export interface YarnSpan {
  readonly faceIdx: number;
  readonly stitchId: string;
  readonly heightScale: number;
  readonly selvedgeTurn: boolean;
  readonly courseSkip: boolean;
  readonly connector: boolean;
  readonly drawnLength: number;
  readonly chordLength: number;
  readonly rowMin: number;
  readonly rowMax: number;
  readonly cableTravel?: number;
  readonly consumedBy?: string;
  readonly underYarnOver?: boolean;
  readonly faceParts?: number;
  sharesWith?: readonly YarnSpan[];
}

type Mutable<T> = { -readonly [K in keyof T]: T[K] };

export interface TurningSettings {
  readonly arcOffsetMultiplier: number;
  readonly ghostExtendFactor: number;
  readonly controlPoints: readonly { readonly t: number; readonly offsetMultiplier: number; readonly z: number }[];
}

export const DEFAULT_TURNING: TurningSettings = Object.freeze({
  arcOffsetMultiplier: 8,
  ghostExtendFactor: 0.3,
  controlPoints: Object.freeze([Object.freeze({ t: 0.5, offsetMultiplier: 3, z: 0 })]),
});

/**
 * Storage for the chains of one composition, sized once from a bound on their points: the
 * chains are walked one after another, so each takes the room after the one before.
 */
export class ChainArena {
  readonly data: Float64Array;
  readonly spans: Int32Array;
  used = 0;

  /** Room for `points` points: the scratch's arrays when given (the chains then live only
   *  until its next use), else arrays of its own. */
  constructor(points: number, scratch?: ScratchBuffers) {
    this.data = scratch?.float64('chain points', points * 3) ?? new Float64Array(points * 3);
    this.spans = scratch?.int32('chain spans', points) ?? new Int32Array(points);
  }

  /** A chain writing from the first free point on; `settle` it before the next one starts. */
  chain(): PointChain {
    return new PointChain(0, this, this.used);
  }

  settle(chain: PointChain): void {
    this.used += chain.length;
  }
}

/** Points of one chain, packed x, y, z, with one span index per point. */
export class PointChain {
  private data: Float64Array;
  private spans: Int32Array;
  private count = 0;
  private view: Int32Array | null = null;

  /** A chain of its own room (growing when full), or one in an arena from point `at` on. */
  constructor(capacity = 16, arena?: ChainArena, at = 0) {
    if (arena !== undefined) {
      this.data = arena.data.subarray(at * 3);
      this.spans = arena.spans.subarray(at);
    } else {
      this.data = new Float64Array(Math.max(1, capacity) * 3);
      this.spans = new Int32Array(Math.max(1, capacity));
    }
  }

  get length(): number {
    return this.count;
  }

  /** The span index of every point. */
  get spanIds(): Int32Array {
    return (this.view ??= this.spans.subarray(0, this.count));
  }

  private grow(): void {
    const data = new Float64Array(Math.max(48, this.data.length * 2));
    data.set(this.data.subarray(0, this.count * 3));
    const spans = new Int32Array(data.length / 3);
    spans.set(this.spans.subarray(0, this.count));
    this.data = data;
    this.spans = spans;
  }

  push(p: Vec3, span: number): void {
    this.push3(p[0], p[1], p[2], span);
  }

  push3(x: number, y: number, z: number, span: number): void {
    if (this.count >= this.spans.length) this.grow();
    const at = this.count * 3;
    this.data[at] = x;
    this.data[at + 1] = y;
    this.data[at + 2] = z;
    this.spans[this.count] = span;
    this.count++;
    this.view = null;
  }

  /**
   * Appends points `from` to `to` (exclusive) of `line` in walking order, point i at
   * `origin + i * stride`, with span -1. `walk` holds the point before (x, y, z) and a drawn
   * length that each step from the point before is added to, in order; with `joined` false the
   * first point adds no step. `walk` ends holding the last point appended.
   */
  appendRun(
    line: Float64Array,
    origin: number,
    stride: number,
    from: number,
    to: number,
    walk: Float64Array,
    joined: boolean,
  ): void {
    if (to <= from) return;
    while (this.count + (to - from) > this.spans.length) this.grow();
    const data = this.data;
    let px = walk[0]!;
    let py = walk[1]!;
    let pz = walk[2]!;
    let length = walk[3]!;
    let at = this.count * 3;
    for (let i = from; i < to; i++) {
      const o = origin + i * stride;
      const x = line[o]!;
      const y = line[o + 1]!;
      const z = line[o + 2]!;
      if (joined) {
        const dx = x - px;
        const dy = y - py;
        const dz = z - pz;
        length = length + Math.sqrt(dx * dx + dy * dy + dz * dz);
      }
      joined = true;
      data[at] = x;
      data[at + 1] = y;
      data[at + 2] = z;
      at += 3;
      px = x;
      py = y;
      pz = z;
    }
    this.spans.fill(-1, this.count, this.count + (to - from));
    this.count += to - from;
    this.view = null;
    walk[0] = px;
    walk[1] = py;
    walk[2] = pz;
    walk[3] = length;
  }

  setSpans(from: number, to: number, span: number): void {
    this.spans.fill(span, from, to);
  }

  distance(i: number, j: number): number {
    const d = this.data;
    return length3(d[i * 3]! - d[j * 3]!, d[i * 3 + 1]! - d[j * 3 + 1]!, d[i * 3 + 2]! - d[j * 3 + 2]!);
  }

  /** Coordinate c (0 x, 1 y, 2 z) of point i. */
  coord(i: number, c: number): number {
    return this.data[i * 3 + c]!;
  }

  at(i: number): Vec3 {
    return [this.data[i * 3]!, this.data[i * 3 + 1]!, this.data[i * 3 + 2]!];
  }

  last(): Vec3 {
    return this.at(this.count - 1);
  }

  setSpan(i: number, span: number): void {
    this.spans[i] = span;
  }

  points(): Float64Array {
    return this.data.subarray(0, this.count * 3);
  }
}

export interface ComposeInput {
  readonly faces: readonly MeshFace[];
  readonly positions: ArrayLike<number>;
  readonly yarnRadius: number;
  readonly store: TemplateStore;
  readonly composer: ReachComposer;
  readonly seamWrap: boolean;
  readonly continuations: readonly PassContinuation[];
  readonly turning?: TurningSettings;
  /** Working memory to reuse; the chains returned then stay valid only until its next use. */
  readonly scratch?: ScratchBuffers;
}

export interface Composition {
  readonly chains: PointChain[];
  readonly spans: YarnSpan[];
  /** Per span: "{chain}:{row}", or a key of its own for turns and skips. */
  readonly groupKeys: string[];
}

const dist = (a: Vec3, b: Vec3) => length3(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
const near = (a: number, b: number) => Math.abs(a - b) < 1e-6;

/** What `links` holds for sub-edge j of a face (numbered from base[face]), or -1. */
function subEdge(base: Int32Array, face: number, j: number, links: Int32Array): number {
  return j >= 0 && j < base[face + 1]! - base[face]! ? links[base[face]! + j]! : -1;
}

/** Seven interior points of a Hermite bridge whose projection advances monotonically. */
export function bridgeCurve(a: Vec3, b: Vec3, ta: Vec3, tb: Vec3, m: number): Vec3[] {
  const chord: Vec3 = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
  const length = Math.hypot(...chord);
  const curve = (sa: number, sb: number) => {
    const out: Vec3[] = [];
    for (let k = 1; k <= 7; k++) {
      const t = k / 8;
      const t2 = t * t;
      const t3 = t2 * t;
      const h00 = 2 * t3 - 3 * t2 + 1;
      const h10 = t3 - 2 * t2 + t;
      const h01 = -2 * t3 + 3 * t2;
      const h11 = t3 - t2;
      out.push([0, 1, 2].map((c) => h00 * a[c]! + h10 * ta[c]! * sa + h01 * b[c]! + h11 * tb[c]! * sb) as Vec3);
    }
    return out;
  };
  let scale = m;
  for (let attempt = 0; attempt < 8; attempt++) {
    const points = curve(scale, scale);
    let previous = 0;
    const ok =
      length > 0 &&
      points.every((p) => {
        const proj = ((p[0] - a[0]) * chord[0] + (p[1] - a[1]) * chord[1] + (p[2] - a[2]) * chord[2]) / length;
        const fine = proj > previous && proj < length;
        previous = proj;
        return fine;
      });
    if (ok) return points;
    scale *= 0.6;
  }
  return curve(0, 0);
}

export function compose(input: ComposeInput): Composition {
  const { faces, positions, yarnRadius: r, store, seamWrap, continuations } = input;
  const turning = input.turning ?? DEFAULT_TURNING;
  if (seamWrap && continuations.includes('mid-course-turn')) {
    throw new Error('round turn charts: yarn composition lands at R3 (short-rows doc §8f)');
  }
  const chains: PointChain[] = [];
  const spans: YarnSpan[] = [];
  const groupKeys: string[] = [];
  if (faces.length === 0) return { chains, spans, groupKeys };
  const at = (node: number): Vec3 => [positions[node * 3]!, positions[node * 3 + 1]!, positions[node * 3 + 2]!];

  // Neighbours.
  const rows = new Map<number, number[]>();
  faces.forEach((face, i) => {
    const list = rows.get(face.row) ?? [];
    list.push(i);
    rows.set(face.row, list);
  });
  const rowNumbers = [...rows.keys()].sort((a, b) => a - b);
  const left = new Array<number>(faces.length).fill(-1);
  const right = new Array<number>(faces.length).fill(-1);
  for (const list of rows.values()) {
    for (let k = 0; k + 1 < list.length; k++) {
      right[list[k]!] = list[k + 1]!;
      left[list[k + 1]!] = list[k]!;
    }
  }
  if (seamWrap) {
    for (let k = 0; k + 1 < rowNumbers.length; k++) {
      const lower = rows.get(rowNumbers[k]!)!;
      const upper = rows.get(rowNumbers[k + 1]!)!;
      left[lower[0]!] = upper[upper.length - 1]!;
      right[upper[upper.length - 1]!] = lower[0]!;
    }
  }
  // Above / below by shared top-bottom sub-edges. Sub-edges are numbered face by face (top
  // and bottom apart); a face's sub-edge j is base[face] + j.
  const topBase = new Int32Array(faces.length + 1);
  const bottomBase = new Int32Array(faces.length + 1);
  faces.forEach((face, i) => {
    topBase[i + 1] = topBase[i]! + Math.max(0, face.topNodes.length - 1);
    bottomBase[i + 1] = bottomBase[i]! + Math.max(0, face.bottomNodes.length - 1);
  });
  const topCount = topBase[faces.length]!;
  const bottomCount = bottomBase[faces.length]!;
  const topFace = new Int32Array(topCount);
  const bottomFace = new Int32Array(bottomCount);
  // Top sub-edges by their left node: a list per node, the latest first, so the latest of
  // two sub-edges over the same nodes is the one found.
  let nodeCount = 0;
  for (let f = 0; f < faces.length; f++) {
    const top = faces[f]!.topNodes;
    for (let j = 0; j < top.length; j++) nodeCount = Math.max(nodeCount, top[j]! + 1);
  }
  const topByLeftNode = new Int32Array(nodeCount).fill(-1);
  const topRightNode = new Int32Array(topCount);
  const nextTop = new Int32Array(topCount);
  faces.forEach((face, i) => {
    for (let j = 0; j + 1 < face.topNodes.length; j++) {
      const edge = topBase[i]! + j;
      topFace[edge] = i;
      topRightNode[edge] = face.topNodes[j + 1]!;
      nextTop[edge] = topByLeftNode[face.topNodes[j]!]!;
      topByLeftNode[face.topNodes[j]!] = edge;
    }
  });
  const aboveOf = new Int32Array(topCount).fill(-1);
  const belowOf = new Int32Array(bottomCount).fill(-1);
  faces.forEach((face, i) => {
    for (let j = 0; j + 1 < face.bottomNodes.length; j++) {
      const right = face.bottomNodes[j + 1]!;
      let top = topByLeftNode[face.bottomNodes[j]!] ?? -1;
      while (top >= 0 && topRightNode[top] !== right) top = nextTop[top]!;
      if (top < 0) continue;
      const edge = bottomBase[i]! + j;
      bottomFace[edge] = i;
      belowOf[edge] = top;
      aboveOf[top] = edge;
    }
  });

  // Receivers of bind-off pass-overs.
  const receivers = new Map<number, ReceiverEntry[]>();
  faces.forEach((face, i) => {
    if (face.stitchId !== 'bol' && face.stitchId !== 'bor') return;
    const target = face.stitchId === 'bol' ? left[i] : right[i];
    if (target === undefined) throw new Error(`bind-off face ${i} has no neighbour record`);
    if (target < 0) {
      throw new Error(
        `${face.stitchId} at face ${i} (row ${face.row}) leans off the fabric — nothing to pass its loop over`,
      );
    }
    const list = receivers.get(target) ?? [];
    list.push({
      side: face.stitchId === 'bol' ? 'right' : 'left',
      paired: (face.tangleId ?? face.stitchId) !== face.stitchId,
    });
    receivers.set(target, list);
  });
  const composites = new Map<number, ReachComposite>();
  const segmentsOf: (readonly TemplateSegment[])[] = faces.map((face, i) => {
    const id = face.tangleId ?? face.stitchId;
    const entries = receivers.get(i);
    if (entries !== undefined) {
      const composite = input.composer.composite(id, entries, store);
      if (composite !== null) {
        composites.set(i, composite);
        return composite.host;
      }
    }
    return store.template(id).segments;
  });
  const portsOf = segmentsOf.map(templatePorts);
  // The corners and normal of every face in one table.
  const frameTable = new Float64Array(faces.length * FaceFrame.TABLE_STRIDE);
  const frames = faces.map((face, f) => new FaceFrame(face, at, frameTable, f * FaceFrame.TABLE_STRIDE, positions));
  // Segment ends are numbered: segment g = segBase[face] + index, end = 2 g + (0 start, 1 end).
  const segBase = new Int32Array(faces.length + 1);
  for (let f = 0; f < faces.length; f++) segBase[f + 1] = segBase[f]! + segmentsOf[f]!.length;
  const segmentCount = segBase[faces.length]!;
  const segFace = new Int32Array(segmentCount);
  const segIndex = new Int32Array(segmentCount);
  for (let f = 0; f < faces.length; f++) {
    for (let s = 0, g = segBase[f]!; g < segBase[f + 1]!; s++, g++) {
      segFace[g] = f;
      segIndex[g] = s;
    }
  }
  const endId = (face: number, seg: number, which: 0 | 1) => (segBase[face]! + seg) * 2 + which;

  // Port matching: the end of a face's segment at a port, by edge, sub-edge and position
  // to four decimals; of two ends at one port, the later segment's.
  const portEnd = (face: number, edge: Edge, edgeIndex: number, param: number): number => {
    const end = portsOf[face]!.at(edge, edgeIndex, param);
    return end < 0 ? -1 : segBase[face]! * 2 + end;
  };
  const pairedEnd = new Int32Array(segmentCount * 2).fill(-1);
  // Interior points of a connector, oriented from the keyed end to its partner.
  const paths = new Map<number, readonly Vec3[]>();
  const pair = (a: number, b: number, path?: readonly Vec3[]) => {
    pairedEnd[a] = b;
    pairedEnd[b] = a;
    paths.delete(a);
    paths.delete(b);
    if (path !== undefined) {
      paths.set(a, path);
      paths.set(b, [...path].reverse());
    }
  };
  const unpair = (a: number) => {
    pairedEnd[a] = -1;
    paths.delete(a);
  };
  segmentsOf.forEach((segs, f) =>
    segs.forEach((seg, s) => {
      // A segment's start (0) and end (1), counted rather than iterated: this runs per segment.
      for (let end = 0; end <= 1; end++) {
        const which = end as 0 | 1;
        const loc = which === 0 ? seg.start : seg.end;
        let other = -1;
        if (loc.edge === 'right' && right[f]! >= 0) other = portEnd(right[f]!, 'left', loc.edgeIndex, loc.param);
        else if (loc.edge === 'left' && left[f]! >= 0) other = portEnd(left[f]!, 'right', loc.edgeIndex, loc.param);
        else if (loc.edge === 'top') {
          const above = subEdge(topBase, f, loc.edgeIndex, aboveOf);
          if (above >= 0) {
            const g = bottomFace[above]!;
            other = portEnd(g, 'bottom', above - bottomBase[g]!, loc.param);
          }
        } else if (loc.edge === 'bottom') {
          const below = subEdge(bottomBase, f, loc.edgeIndex, belowOf);
          if (below >= 0) {
            const g = topFace[below]!;
            other = portEnd(g, 'top', below - topBase[g]!, loc.param);
          }
        }
        if (other >= 0) pair(endId(f, s, which), other);
      }
    }),
  );
  const endAt = (f: number, edge: Edge, param: number): number | null => {
    const end = portsOf[f]!.near(edge, param);
    return end < 0 ? null : segBase[f]! * 2 + end;
  };
  const locationOfEnd = (id: number): PortLocation => {
    const g = id >> 1;
    const seg = segmentsOf[segFace[g]!]![segIndex[g]!]!;
    return (id & 1) === 0 ? seg.start : seg.end;
  };

  // Port overrides and lifted bars.
  const overrides = new Map<number, Vec3>();
  // A segment's polyline is drawn where it is needed, once the port overrides are known (they
  // are all set before the first one is drawn): point counts first, for sizing.
  const lineStart = new Int32Array(segFace.length + 1);
  let longest = 0;
  for (let g = 0; g < segFace.length; g++) {
    const count = segmentsOf[segFace[g]!]![segIndex[g]!]!.controlPoints.length + 2;
    lineStart[g + 1] = lineStart[g]! + count;
    longest = Math.max(longest, count);
  }
  const line = new Float64Array(longest * 3);
  /** Draws segment g's polyline into `line`; returns its point count. */
  const drawLine = (g: number): number => {
    const f = segFace[g]!;
    segmentPolyline(
      frames[f]!,
      segmentsOf[f]![segIndex[g]!]!,
      r,
      overrides.get(g * 2),
      overrides.get(g * 2 + 1),
      line,
      0,
    );
    return lineStart[g + 1]! - lineStart[g]!;
  };
  const endPoint = (id: number): Vec3 => {
    return overrides.get(id) ?? frames[segFace[id >> 1]!]!.portPoint(locationOfEnd(id));
  };
  /** Direction of travel at an end: arriving when it is the segment's end, leaving at a start. */
  const directionAt = (id: number, leaving: boolean): Vec3 => {
    const w = id & 1;
    const n = drawLine(id >> 1);
    const [i, j] = w === 0 ? [0, 1] : [n - 2, n - 1];
    const d: Vec3 = [
      line[j * 3]! - line[i * 3]!,
      line[j * 3 + 1]! - line[i * 3 + 1]!,
      line[j * 3 + 2]! - line[i * 3 + 2]!,
    ];
    const dir = unitOr(d, [0, 0, 0]);
    // At a start the polyline leaves; at an end it arrives.
    const forward = w === 0 ? leaving : !leaving;
    return forward ? dir : [-dir[0], -dir[1], -dir[2]];
  };
  const bars: { a: number; pr: number; pl: number; b: number }[] = [];
  faces.forEach((face, i) => {
    if (!store.hasBarPorts(face.tangleId ?? face.stitchId)) return;
    if (face.bottomNodes.length !== 1) {
      throw new Error(
        `bar face ${face.stitchId} has ${face.bottomNodes.length} bottom nodes; a 0->1 lift is a wedge with one apex`,
      );
    }
    const node = face.bottomNodes[0]!;
    const below = rows.get(face.row - 1) ?? [];
    const A = below.find((j) => faces[j]!.topNodes[faces[j]!.topNodes.length - 1] === node);
    const B = below.find((j) => faces[j]!.topNodes[0] === node);
    if (A === undefined || B === undefined) return;
    const pr = endAt(i, 'left', 0.1);
    const pl = endAt(i, 'right', 0.1);
    const aR = endAt(A, 'right', 0.3);
    const bL = endAt(B, 'left', 0.3);
    if (pr === null || pl === null || aR === null || bL === null) {
      throw new Error(`bar lift at face ${i} (${face.stitchId}): missing a port among p.r/p.l/A.R/B.L`);
    }
    const P = endPoint(aR);
    const d = 2 * Math.abs(endPoint(pr)[0] - P[0]);
    overrides.set(aR, [P[0] - d, P[1], P[2]]);
    overrides.set(bL, [P[0] + d, P[1], P[2]]);
    bars.push({ a: aR, pr, pl, b: bL });
  });
  for (const { a, pr, pl, b } of bars) {
    const movedA = endPoint(a);
    const prPoint = endPoint(pr);
    const m = 0.4 * Math.hypot(prPoint[0] - movedA[0], prPoint[1] - movedA[1]);
    const first = bridgeCurve(movedA, prPoint, directionAt(a, false), directionAt(pr, true), m);
    const plPoint = endPoint(pl);
    const movedB = endPoint(b);
    const second = bridgeCurve(plPoint, movedB, directionAt(pl, false), directionAt(b, true), m);
    unpair(a);
    unpair(b);
    pair(a, pr, first);
    pair(pl, b, second);
  }

  // Bind-off sends.
  faces.forEach((face, i) => {
    if (face.stitchId !== 'bol' && face.stitchId !== 'bor') return;
    const target = face.stitchId === 'bol' ? left[i]! : right[i]!;
    const side: ReachSide = face.stitchId === 'bol' ? 'right' : 'left';
    const composite = receivers.has(target) ? composites.get(target) : undefined;
    if (!receivers.has(target)) {
      throw new Error(`face ${target} receives a reach from ${face.stitchId} but was not resolved as a receiver`);
    }
    const edge = face.stitchId === 'bol' ? 'left' : 'right';
    const doubled = (face.tangleId ?? face.stitchId) !== face.stitchId;
    const pairsOf: [number, number, TemplateSegment | undefined][] = [[0.8, 0.92, composite?.frag[side]]];
    if (doubled) pairsOf.push([0.84, 0.88, composite?.fragInner[side]]);
    for (const [p1, p2, fragment] of pairsOf) {
      const out = endAt(i, edge, p1);
      const back = endAt(i, edge, p2);
      if (out === null || back === null)
        throw new Error(`${face.stitchId} at face ${i} is missing a sending port on its ${edge} edge`);
      if (fragment === undefined) {
        pair(out, back);
        continue;
      }
      const frame = frames[target]!;
      let path = fragment.controlPoints.map((c) => frame.mapControl(c, r));
      if (!near(fragment.start.param, p1)) path = path.reverse();
      pair(out, back, path);
    }
  });

  // The cinch drawstring's second lap.
  const apexFaces = faces.map((f, i) => (f.apex === true ? i : -1)).filter((i) => i >= 0);
  if (apexFaces.length > 0) {
    const lower = endAt(apexFaces[0]!, 'left', 0.3);
    const upper = endAt(apexFaces[apexFaces.length - 1]!, 'right', 0.5);
    if (lower === null || upper === null) {
      throw new Error('doubled cinch join: missing lower-end or upper-start drawstring port at the seam');
    }
    pair(lower, upper);
  }

  // Chain walking.
  const walked = new Uint8Array(segFace.length);
  const sl1yoFaces = new Set(['sl1yo', 'sl2yo']);
  const topLoopCount = portsOf.map((ports) => ports.topLoops);
  // Every walk draws each segment's line once and each connector path at most once.
  let arena: ChainArena | null = null;
  const chainArena = (): ChainArena => {
    if (arena !== null) return arena;
    let bound = lineStart[segFace.length]!;
    for (const path of paths.values()) bound += path.length;
    return (arena = new ChainArena(bound, input.scratch));
  };
  const walk = (startFace: number, startSeg: number, enterAt: 0 | 1) => {
    const chain = chainArena().chain();
    const chainIndex = chains.length;
    // The open span: its points are the chain's points from `startAt` on.
    let open = false;
    let spanFace = 0;
    let startAt = 0;
    // Doubles the closures below update live in one typed array: captured number variables
    // would be boxed on every write.
    const at = new Float64Array(4); // previous x, y, z, drawn length of the open span
    let rowMin = 0;
    let rowMax = 0;
    let topFace = 0;
    let underYo = false;
    let hasPrevious = false;
    let lastFace = startFace;
    const openSpan = (face: number) => {
      open = true;
      spanFace = face;
      startAt = chain.length;
      at[3] = 0;
      rowMin = rowMax = faces[face]!.row;
      topFace = face;
      underYo = false;
    };
    const closeSpan = () => {
      if (!open) return;
      open = false;
      if (chain.length === startAt) return;
      const face = faces[spanFace]!;
      const index = spans.length;
      const parts = 1 + topLoopCount[spanFace]!;
      const topRow = faces[topFace]!.row;
      // Optional members set in place, in the order they are listed, rather than spread from
      // throw-away objects: one span per half loop makes these many.
      const span: Mutable<YarnSpan> = {
        faceIdx: spanFace,
        stitchId: face.stitchId,
        heightScale: face.heightScale ?? 1,
        selvedgeTurn: false,
        courseSkip: false,
        connector: false,
        drawnLength: at[3]!,
        chordLength: chain.distance(startAt, chain.length - 1),
        rowMin,
        rowMax,
      };
      if (face.cableTravel !== undefined) span.cableTravel = face.cableTravel;
      if (topRow > face.row) span.consumedBy = faces[topFace]!.stitchId;
      if (underYo) span.underYarnOver = true;
      if (parts > 1) span.faceParts = parts;
      spans.push(span);
      groupKeys.push(`${chainIndex}:${face.row}`);
      chain.setSpans(startAt, chain.length, index);
    };
    /** Adds the step from the previous point to (x, y, z) to the open span's drawn length;
     *  it returns nothing, so no length is boxed on the way out of a call (one per point). */
    const addStep = (x: number, y: number, z: number) => {
      const dx = x - at[0]!;
      const dy = y - at[1]!;
      const dz = z - at[2]!;
      at[3] = at[3]! + Math.sqrt(dx * dx + dy * dy + dz * dz);
    };
    const append = (x: number, y: number, z: number, face: number) => {
      if (!open) openSpan(face);
      if (hasPrevious) addStep(x, y, z);
      chain.push3(x, y, z, -1);
      hasPrevious = true;
      at[0] = x;
      at[1] = y;
      at[2] = z;
    };
    const passThrough = (face: number) => {
      const row = faces[face]!.row;
      if (row < rowMin) rowMin = row;
      if (row > rowMax) rowMax = row;
      if (row > faces[topFace]!.row) topFace = face;
      if (face !== spanFace && sl1yoFaces.has(faces[face]!.stitchId)) underYo = true;
    };
    let face = startFace;
    let seg = startSeg;
    let enter: 0 | 1 = enterAt;
    let path: readonly Vec3[] | undefined;
    for (;;) {
      const g = segBase[face]! + seg;
      if (walked[g] === 1) break;
      walked[g] = 1;
      const n = drawLine(g);
      const reversed = enter === 1;
      // Point i of the segment in walking order is line point i, or n - 1 - i.
      const origin = reversed ? (n - 1) * 3 : 0;
      const stride = reversed ? -3 : 3;
      if (path !== undefined) for (const p of path) append(p[0], p[1], p[2], open ? spanFace : face);
      let from = 0;
      if (chain.length > 0 && path === undefined) {
        from = 1;
        const gap = length3(at[0]! - line[origin]!, at[1]! - line[origin + 1]!, at[2]! - line[origin + 2]!);
        if (!open && n > 1 && gap > 0.1 * r) {
          const o = origin + stride;
          const d = length3(at[0]! - line[o]!, at[1]! - line[o + 1]!, at[2]! - line[o + 2]!);
          const prevFace = faces[lastFace]!;
          const gapIndex = spans.length;
          spans.push({
            faceIdx: lastFace,
            stitchId: prevFace.stitchId,
            heightScale: prevFace.heightScale ?? 1,
            selvedgeTurn: false,
            courseSkip: false,
            connector: true,
            drawnLength: d,
            chordLength: d,
            rowMin: prevFace.row,
            rowMax: prevFace.row,
          });
          groupKeys.push(`${chainIndex}:${prevFace.row}`);
          chain.setSpans(chain.length - 1, chain.length, gapIndex);
        }
      }
      if (!open) openSpan(face);
      passThrough(face);
      const segment = segmentsOf[face]![seg]!;
      const loop = segment.start.edge === 'top' && segment.end.edge === 'top';
      const middle = loop ? Math.floor((n - 1) / 2) : -1;
      if (middle >= from) {
        chain.appendRun(line, origin, stride, from, middle, at, hasPrevious);
        hasPrevious ||= middle > from;
        // The first half closes at the middle point; the second starts with it.
        const o = origin + middle * stride;
        const x = line[o]!;
        const y = line[o + 1]!;
        const z = line[o + 2]!;
        if (hasPrevious) addStep(x, y, z);
        closeSpan();
        openSpan(face);
        chain.push3(x, y, z, -1);
        hasPrevious = true;
        at[0] = x;
        at[1] = y;
        at[2] = z;
        chain.appendRun(line, origin, stride, middle + 1, n, at, true);
      } else {
        chain.appendRun(line, origin, stride, from, n, at, hasPrevious);
        hasPrevious ||= n > from;
      }
      lastFace = face;
      const exitId = endId(face, seg, enter === 0 ? 1 : 0);
      const exitLoc = locationOfEnd(exitId);
      if (exitLoc.edge === 'left' || exitLoc.edge === 'right') closeSpan();
      const next = pairedEnd[exitId]!;
      if (next < 0) break;
      face = segFace[next >> 1]!;
      seg = segIndex[next >> 1]!;
      enter = (next & 1) as 0 | 1;
      path = paths.get(exitId);
      if (path !== undefined && path.length > 0 && !open) openSpan(face);
    }
    closeSpan();
    if (chain.length >= 2) {
      chainArena().settle(chain);
      chains.push(chain);
    }
  };
  segmentsOf.forEach((segs, f) =>
    segs.forEach((_, s) => {
      for (let end = 0; end <= 1; end++) {
        const which = end as 0 | 1;
        if (walked[segBase[f]! + s] === 1) continue;
        if (pairedEnd[endId(f, s, which)]! < 0) walk(f, s, which);
      }
    }),
  );
  segmentsOf.forEach((segs, f) =>
    segs.forEach((_, s) => {
      if (walked[segBase[f]! + s] !== 1) walk(f, s, 0);
    }),
  );

  const hasWorkingPort = (f: number, edge: 'left' | 'right') => endAt(f, edge, 0.3) !== null;
  const single = (points: Vec3[], span: YarnSpan, key: string) => {
    const chain = new PointChain(points.length);
    const index = spans.length;
    spans.push(span);
    groupKeys.push(key);
    for (const p of points) chain.push(p, index);
    chains.push(chain);
  };
  const auxSpan = (face: number, points: Vec3[], kind: 'selvedgeTurn' | 'courseSkip'): YarnSpan => {
    let drawn = 0;
    for (let i = 1; i < points.length; i++) drawn += dist(points[i - 1]!, points[i]!);
    const f = faces[face]!;
    return {
      faceIdx: face,
      stitchId: f.stitchId,
      heightScale: f.heightScale ?? 1,
      selvedgeTurn: kind === 'selvedgeTurn',
      courseSkip: kind === 'courseSkip',
      connector: false,
      drawnLength: drawn,
      chordLength: dist(points[0]!, points[points.length - 1]!),
      rowMin: f.row,
      rowMax: f.row,
    };
  };

  // Selvedge turns.
  if (!seamWrap) {
    const slideChart = continuations.includes('slide');
    const turnChart = continuations.includes('mid-course-turn');
    const lastRow = rowNumbers[rowNumbers.length - 1]!;
    for (const p of rowNumbers) {
      if (p === lastRow) continue;
      const q = slideChart && !(p === 0 && continuations[0] === 'selvedge-turn') ? p + 2 : p + 1;
      if (q > lastRow) continue;
      const rowP = rows.get(p)!;
      const rowQ = rows.get(q);
      if (rowQ === undefined) throw new Error(`pass ${p} goes on to pass ${q}, which has no faces`);
      const midCourse = continuations[p] === 'mid-course-turn';
      const castOn = faces[rowP[0]!]!.stitchId === 'co';
      let rightEdge: boolean;
      if (midCourse) rightEdge = faces[rowP[0]!]!.side === 'WS';
      else if (castOn) rightEdge = faces[rowQ[0]!]!.side === 'WS';
      else rightEdge = faces[rowP[0]!]!.side === 'RS';
      if (turnChart && !midCourse) rightEdge = !rightEdge;
      const edge = rightEdge ? 'right' : 'left';
      const find = (list: number[], row: number) => {
        const order = rightEdge ? [...list].reverse() : list;
        const hit = order.find((fi) => hasWorkingPort(fi, edge));
        if (hit === undefined) throw new Error(`row ${row} has no face carrying a working-yarn port at ${edge}@0.3`);
        return hit;
      };
      const exitFace = find(rowP, p);
      const entryFace = find(rowQ, q);
      const P = endPoint(endAt(exitFace, edge, 0.3)!);
      const Q = endPoint(endAt(entryFace, edge, 0.3)!);
      const s = rightEdge ? 1 : -1;
      const k = !slideChart || castOn ? 0 : continuations[p] === 'slide' ? 2 : -2;
      const controls = [...turning.controlPoints].sort((a, b) => a.t - b.t);
      const points: Vec3[] = [P];
      const hasMiddle = controls.some((c) => Math.abs(c.t - 0.5) <= 0.01);
      let inserted = hasMiddle;
      const middlePoint = (): Vec3 => [
        (P[0] + Q[0]) / 2 + s * turning.arcOffsetMultiplier * r,
        (P[1] + Q[1]) / 2,
        (P[2] + Q[2]) / 2 + k * r,
      ];
      for (const c of controls) {
        if (!inserted && c.t > 0.5) {
          points.push(middlePoint());
          inserted = true;
        }
        points.push([
          P[0] + (Q[0] - P[0]) * c.t + s * c.offsetMultiplier * r,
          P[1] + (Q[1] - P[1]) * c.t,
          P[2] + (Q[2] - P[2]) * c.t + (c.z + k) * r,
        ]);
      }
      if (!inserted) points.push(middlePoint());
      points.push(Q);
      single(points, auxSpan(exitFace, points, 'selvedgeTurn'), `turn:${p}`);
    }
  }

  // Course skips over yarnless stitches.
  for (const p of rowNumbers) {
    const list = rows.get(p)!;
    let remembered = -1;
    list.forEach((f, place) => {
      if (hasWorkingPort(f, 'left')) {
        if (remembered >= 0 && place - remembered >= 2) {
          const from = list[remembered]!;
          const points = [endPoint(endAt(from, 'right', 0.3)!), endPoint(endAt(f, 'left', 0.3)!)];
          single(points, auxSpan(from, points, 'courseSkip'), `skip:${p}:${place}`);
        }
        remembered = -1;
      }
      if (hasWorkingPort(f, 'right')) remembered = place;
    });
  }
  return { chains, spans, groupKeys };
}

// Working vectors of segmentPolyline, which draws one segment at a time and calls nothing that
// draws another.
const PORT_START: Vec3 = [0, 0, 0];
const PORT_END: Vec3 = [0, 0, 0];
const MAPPED: Vec3 = [0, 0, 0];

function segmentPolyline(
  frame: FaceFrame,
  segment: TemplateSegment,
  r: number,
  startOverride: Vec3 | undefined,
  endOverride: Vec3 | undefined,
  out: Float64Array,
  offset: number,
): void {
  if ((startOverride !== undefined || endOverride !== undefined) && frame.face.depthSign !== undefined) {
    throw new Error(`port override on cable face ${frame.face.stitchId}`);
  }
  const start0 = PORT_START;
  const end0 = PORT_END;
  frame.portPointInto(segment.start, start0);
  frame.portPointInto(segment.end, end0);
  const n = segment.controlPoints.length;
  const start = startOverride ?? start0;
  const end = endOverride ?? end0;
  out[offset] = start[0];
  out[offset + 1] = start[1];
  out[offset + 2] = start[2];
  const weights = controlWeights(segment.controlPoints);
  if (startOverride === undefined && endOverride === undefined && !frame.folded) {
    frame.mapFlatRunInto(weights, n, r, out, offset + 3);
  } else {
    mapControlPoints(frame, weights, n, r, startOverride, endOverride, out, offset);
  }
  out[offset + (n + 1) * 3] = end[0];
  out[offset + (n + 1) * 3 + 1] = end[1];
  out[offset + (n + 1) * 3 + 2] = end[2];
}

/** A segment's control points into out from point 1 on, through the face's own map, dragged
 *  by overridden ends. */
function mapControlPoints(
  frame: FaceFrame,
  weights: Float64Array,
  n: number,
  r: number,
  startOverride: Vec3 | undefined,
  endOverride: Vec3 | undefined,
  out: Float64Array,
  offset: number,
): void {
  const start0 = PORT_START;
  const end0 = PORT_END;
  const mapped = MAPPED;
  for (let i = 0; i < n; i++) {
    frame.mapWeightedInto(weights, i, r, mapped);
    let x = mapped[0];
    let y = mapped[1];
    let z = mapped[2];
    // Overridden ends drag the control points with them, fading along the segment.
    if (startOverride !== undefined) {
      const s = smoothstep(n === 1 ? 1 : 1 - i / (n - 1));
      x += (startOverride[0] - start0[0]) * s;
      y += (startOverride[1] - start0[1]) * s;
      z += (startOverride[2] - start0[2]) * s;
    }
    if (endOverride !== undefined) {
      const s = smoothstep(n === 1 ? 1 : i / (n - 1));
      x += (endOverride[0] - end0[0]) * s;
      y += (endOverride[1] - end0[1]) * s;
      z += (endOverride[2] - end0[2]) * s;
    }
    out[offset + (i + 1) * 3] = x;
    out[offset + (i + 1) * 3 + 1] = y;
    out[offset + (i + 1) * 3 + 2] = z;
  }
}
