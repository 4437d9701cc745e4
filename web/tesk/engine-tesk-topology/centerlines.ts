// Centre-lines: chains joined where their ends meet, resampled at even spacing, with a rest
// scale per point, pinned points and colour runs by yarn.
import type { CurveResampleKernel } from '../wasm-kernels/api.ts';
import type { MeshFace } from './mesh-types.ts';
import { ReachComposer } from './reach-composite.ts';
import { assignSharing } from './rest-scale.ts';
import type { PassContinuation } from './stitch-passes.ts';
import type { TemplateStore } from './template-store.ts';
import {
  resamplePiecedCurves,
  type Curve,
  type CurvePiece,
  type PiecedCurve,
  type Resampled,
} from './resample-curves.ts';
import type { ScratchBuffers } from './scratch-buffers.ts';
import { compose, type PointChain, type TurningSettings, type YarnSpan } from './yarn-compose.ts';

export { resampleCurves, type Curve } from './resample-curves.ts';

/** Length of a 3-vector; Math.hypot's overflow guard costs several times more and these
 *  lengths are far from overflow. */
function length3(x: number, y: number, z: number): number {
  return Math.sqrt(x * x + y * y + z * z);
}

export type PinPolicy = 'swatch-corners' | 'round-cast-on' | 'none';

export interface CenterlineOptions {
  readonly yarnRadius: number;
  readonly subdivisionMultiplier?: number;
  readonly templates?: TemplateStore;
  readonly spanCollector?: YarnSpan[];
  readonly restScaleFor?: (span: YarnSpan) => number;
  readonly minRestScaleFor?: (span: YarnSpan) => number;
  readonly seamWrap?: boolean;
  readonly pinPolicy?: PinPolicy;
  readonly passContinuations?: readonly PassContinuation[];
}

export interface YarnCenterlines {
  readonly positions: Float32Array;
  readonly curveLengths: Uint32Array;
  readonly colorRunLengths: Uint32Array;
  readonly colorRunYarnIds: string[];
  readonly yarnRadius: number;
  readonly pinnedIndices: Uint32Array;
  readonly restScale?: Float32Array;
  readonly restScaleMin?: Float32Array;
  readonly stretchLimitFaceIdx?: number;
}

/** What the face-level builder needs besides the options: the store and composer to use. */
export interface CenterlineContext {
  readonly store: TemplateStore;
  readonly composer: ReachComposer;
  readonly turning?: TurningSettings;
  /** Working memory kept between builds (see ScratchBuffers). */
  readonly scratch?: ScratchBuffers;
  /** The page's resampling module, once loaded. */
  readonly curveResample?: CurveResampleKernel | null;
}

/** Joins chains whose ends lie within tolerance of each other into curves, each kept as the
 *  chains it joins (in order, each forwards or backwards). */
export function joinChains(chains: readonly PointChain[], tolerance: number): PiecedCurve[] {
  chains.forEach((chain, k) => {
    if (chain.spanIds.length !== chain.length) {
      throw new Error(
        `mergeOverlappingChains: span-id array ${k} has ${chain.spanIds.length} entries for ${chain.length} points`,
      );
    }
  });
  // End e = chain * 2 + (0 start, 1 end).
  const endPoint = (e: number) => {
    const chain = chains[e >> 1]!;
    return chain.at(e & 1 ? chain.length - 1 : 0);
  };
  const cell = (v: number) => Math.floor(v / tolerance);
  // Cube coordinates folded into one number; a collision only costs a distance test.
  const cubeKey = (x: number, y: number, z: number) => (x * 73856093) ^ (y * 19349663) ^ (z * 83492791);
  const grid = new Map<number, number[]>();
  for (let e = 0; e < chains.length * 2; e++) {
    const [x, y, z] = endPoint(e);
    const key = cubeKey(cell(x), cell(y), cell(z));
    const list = grid.get(key) ?? [];
    list.push(e);
    grid.set(key, list);
  }
  const match = new Int32Array(chains.length * 2).fill(-1);
  for (let e = 0; e < chains.length * 2; e++) {
    if (match[e] !== -1) continue;
    const p = endPoint(e);
    const [cx, cy, cz] = [cell(p[0]), cell(p[1]), cell(p[2])];
    let found = -1;
    search: for (let dz = -1; dz <= 1; dz++) {
      for (let dy = -1; dy <= 1; dy++) {
        for (let dx = -1; dx <= 1; dx++) {
          for (const o of grid.get(cubeKey(cx + dx, cy + dy, cz + dz)) ?? []) {
            if (o >> 1 === e >> 1 || match[o] !== -1) continue;
            const q = endPoint(o);
            if (length3(p[0] - q[0], p[1] - q[1], p[2] - q[2]) < tolerance) {
              found = o;
              break search;
            }
          }
        }
      }
    }
    if (found >= 0) {
      match[e] = found;
      match[found] = e;
    }
  }
  // Each curve's chains in order, each less the point it shares with the one before.
  const used = new Uint8Array(chains.length);
  const curves: PiecedCurve[] = [];
  for (let k = 0; k < chains.length; k++) {
    if (used[k]) continue;
    // Walk back to the start of the run.
    let start = k;
    let entry = 0; // entered at its start end
    for (let guard = 0; guard < chains.length; guard++) {
      const before = match[start * 2 + entry];
      if (before === undefined || before < 0) break;
      const prev = before >> 1;
      if (prev === k || used[prev]) break;
      start = prev;
      entry = (before & 1) === 1 ? 0 : 1;
    }
    const pieces: CurvePiece[] = [];
    let size = 0;
    let current = start;
    let enterEnd = entry;
    for (;;) {
      used[current] = 1;
      const chain = chains[current]!;
      pieces.push({ points: chain.points(), spanIds: chain.spanIds, reversed: enterEnd === 1, skipFirst: size > 0 });
      size += chain.length - (size > 0 ? 1 : 0);
      const next = match[current * 2 + (enterEnd === 0 ? 1 : 0)]!;
      if (next < 0 || used[next >> 1]) break;
      current = next >> 1;
      enterEnd = next & 1;
    }
    if (size >= 2) curves.push({ pieces });
  }
  return curves;
}

/** Joins chains as joinChains does, each curve's points copied into one run; with a scratch,
 *  the curves' points live in it until its next use. */
export function mergeOverlappingChains(
  chains: readonly PointChain[],
  tolerance: number,
  scratch?: ScratchBuffers,
): Curve[] {
  const joined = joinChains(chains, tolerance);
  let total = 0;
  for (const curve of joined) total += piecedSize(curve);
  const allPoints = scratch?.float64('curve points', total * 3) ?? new Float64Array(total * 3);
  const allSpans = scratch?.int32('curve spans', total) ?? new Int32Array(total);
  const curves: Curve[] = [];
  let offset = 0;
  for (const curve of joined) {
    const size = piecedSize(curve);
    const points = allPoints.subarray(offset * 3, (offset + size) * 3);
    const spanIds = allSpans.subarray(offset, offset + size);
    offset += size;
    let filled = 0;
    for (const piece of curve.pieces) {
      const n = piece.spanIds.length;
      const from = piece.skipFirst ? 1 : 0;
      for (let i = from; i < n; i++) {
        const index = piece.reversed ? n - 1 - i : i;
        points[filled * 3] = piece.points[index * 3]!;
        points[filled * 3 + 1] = piece.points[index * 3 + 1]!;
        points[filled * 3 + 2] = piece.points[index * 3 + 2]!;
        spanIds[filled] = piece.spanIds[index]!;
        filled++;
      }
    }
    curves.push({ points, spanIds });
  }
  return curves;
}

function piecedSize(curve: PiecedCurve): number {
  let size = 0;
  for (const piece of curve.pieces) size += piece.spanIds.length - (piece.skipFirst ? 1 : 0);
  return size;
}

export interface PinInput {
  readonly policy: PinPolicy;
  readonly faces: readonly MeshFace[];
  readonly positions: ArrayLike<number>;
  readonly spanFaces: readonly number[];
  readonly slide: boolean;
}

/** Points one call of a per-point step takes: the record is mostly one long curve, and a loop
 *  over all of it in one call would run unoptimised until on-stack replacement catches it. */
const POINTS_PER_STEP = 8192;

/** Writes the resampled curves' points, scales and colour runs into the record's arrays, curve
 *  after curve, a step of points at a time. */
class CenterlineWriter {
  readonly positions: Float32Array;
  readonly restScale: Float32Array | undefined;
  readonly restScaleMin: Float32Array | undefined;
  readonly runLengths: number[] = [];
  readonly runYarns: string[] = [];
  /** The largest ratio of a point's scale minimum to its scale, and the face of that point. */
  worst = -Infinity;
  stretchFace: number | undefined;
  // The span looked up last and its yarn (neighbouring points mostly share their span), and
  // the colour run being measured.
  private lastSpan = -1;
  private lastYarn = '';
  private runStart = 0;
  private runYarn = '';

  constructor(
    total: number,
    private readonly spanYarns: readonly (string | undefined)[],
    private readonly restScales: readonly number[] | undefined,
    private readonly minScales: readonly number[] | undefined,
    private readonly spanFaces: readonly number[],
  ) {
    this.positions = new Float32Array(total * 3);
    this.restScale = restScales !== undefined ? new Float32Array(total) : undefined;
    this.restScaleMin = minScales !== undefined ? new Float32Array(total) : undefined;
  }

  /** Curve `curve` from point `offset` of the record on. */
  write(curve: Resampled, offset: number): void {
    const n = curve.spanIds.length;
    for (let i = 0; i < n; i += POINTS_PER_STEP) this.writePoints(curve, i, Math.min(n, i + POINTS_PER_STEP), offset);
    this.lastSpan = -1;
    this.lastYarn = '';
    this.runStart = 0;
    this.runYarn = this.yarnOf(curve.spanIds, 0);
    for (let i = 1; i <= n; i += POINTS_PER_STEP)
      this.splitRuns(curve.spanIds, i, Math.min(n + 1, i + POINTS_PER_STEP));
  }

  private writePoints(curve: Resampled, from: number, to: number, offset: number): void {
    const { positions, restScale, restScaleMin, restScales, minScales } = this;
    for (let i = from; i < to; i++) {
      const p = offset + i;
      positions[p * 3] = curve.points[i * 3]!;
      positions[p * 3 + 1] = curve.points[i * 3 + 1]!;
      positions[p * 3 + 2] = curve.points[i * 3 + 2]!;
      const s = curve.spanIds[i]!;
      if (restScaleMin !== undefined) {
        const v = minScales![s];
        if (v === undefined) throw new Error(`discretizeAndPin: span ${s} has no scale minimum`);
        restScaleMin[p] = v;
      }
      if (restScale !== undefined) {
        const v = restScales![s];
        if (v === undefined) throw new Error(`discretizeAndPin: span ${s} has no scale record`);
        restScale[p] = v;
      }
      if (restScale !== undefined && restScaleMin !== undefined) {
        if (this.spanFaces.length === 0) throw new Error('stretch diagnostics require span owners');
        const ratio = restScaleMin[p]! / restScale[p]!;
        if (ratio > this.worst) {
          const face = this.spanFaces[s];
          if (face === undefined) throw new Error(`span ${s} has no owning face`);
          this.worst = ratio;
          this.stretchFace = face;
        }
      }
    }
  }

  /** Colour runs over points `from` to `to` of a curve's spans; point `spanIds.length` closes
   *  the last run. */
  private splitRuns(spanIds: Int32Array, from: number, to: number): void {
    const n = spanIds.length;
    for (let i = from; i < to; i++) {
      const yarn = i === n ? this.runYarn : this.yarnOf(spanIds, i);
      if (i === n || yarn !== this.runYarn) {
        this.runLengths.push(i - this.runStart);
        this.runYarns.push(this.runYarn);
        this.runStart = i;
        this.runYarn = yarn;
      }
    }
  }

  private yarnOf(spanIds: Int32Array, k: number): string {
    const s = spanIds[k]!;
    if (s === this.lastSpan) return this.lastYarn;
    const y = this.spanYarns[s];
    if (y === undefined) throw new Error(`discretizeAndPin: span ${s} has no yarn record`);
    this.lastSpan = s;
    this.lastYarn = y;
    return y;
  }
}

/** Builds the centre-line record from resampled curves. */
export function discretizeAndPin(
  curves: readonly Resampled[],
  spanYarns: readonly (string | undefined)[],
  restScales: readonly number[] | undefined,
  minScales: readonly number[] | undefined,
  yarnRadius: number,
  pins: PinInput,
): YarnCenterlines {
  if (pins.policy !== 'swatch-corners' && pins.policy !== 'round-cast-on' && pins.policy !== 'none') {
    throw new Error(`discretizeAndPin: unknown pin policy ${String(pins.policy)}`);
  }
  const total = curves.reduce((s, c) => s + c.spanIds.length, 0);
  const writer = new CenterlineWriter(total, spanYarns, restScales, minScales, pins.spanFaces);
  const curveLengths = new Uint32Array(curves.length);
  let offset = 0;
  curves.forEach((curve, ci) => {
    curveLengths[ci] = curve.spanIds.length;
    writer.write(curve, offset);
    offset += curve.spanIds.length;
  });
  const { positions, restScale, restScaleMin, stretchFace } = writer;
  const pinned = choosePins(curves, curveLengths, positions, pins);
  return {
    positions,
    curveLengths,
    colorRunLengths: Uint32Array.from(writer.runLengths),
    colorRunYarnIds: writer.runYarns,
    yarnRadius,
    pinnedIndices: Uint32Array.from(pinned),
    ...(restScale !== undefined ? { restScale } : {}),
    ...(restScaleMin !== undefined ? { restScaleMin } : {}),
    ...(stretchFace !== undefined ? { stretchLimitFaceIdx: stretchFace } : {}),
  };
}

function choosePins(
  curves: readonly Resampled[],
  curveLengths: Uint32Array,
  positions: Float32Array,
  pins: PinInput,
): number[] {
  const chosen: number[] = [];
  const pin = (i: number) => {
    if (!chosen.includes(i)) chosen.push(i);
  };
  const total = positions.length / 3;
  if (pins.policy === 'none' || total === 0) return chosen;
  const { faces, spanFaces } = pins;
  if (pins.policy === 'round-cast-on') {
    const spanOfPoint = new Int32Array(total);
    let filled = 0;
    for (const c of curves) {
      spanOfPoint.set(c.spanIds, filled);
      filled += c.spanIds.length;
    }
    if (spanFaces.length === 0) throw new Error('discretizeAndPin: round pin policy requires spanFaceIdx');
    let spanCount = 0;
    for (const s of spanOfPoint) if (s + 1 > spanCount) spanCount = s + 1;
    if (spanFaces.length < spanCount) {
      throw new Error(`discretizeAndPin: spanFaceIdx has ${spanFaces.length} entries for ${spanCount} spans`);
    }
    if (faces.length === 0) throw new Error('discretizeAndPin: no faces for round pin policy');
    let castOnRow = Infinity;
    for (const f of faces) if (f.row < castOnRow) castOnRow = f.row;
    const lowest = new Map<number, number>();
    spanOfPoint.forEach((s, p) => {
      const f = spanFaces[s];
      if (f === undefined) throw new Error(`discretizeAndPin: span ${s} has no face record`);
      const face = faces[f];
      if (face === undefined) throw new Error(`discretizeAndPin: span ${s} references missing face ${f}`);
      if (face.row !== castOnRow) return;
      const best = lowest.get(f);
      if (best === undefined || positions[p * 3 + 2]! < positions[best * 3 + 2]!) lowest.set(f, p);
    });
    if (lowest.size === 0) throw new Error('discretizeAndPin: no yarn points on the cast-on row to pin');
    faces.forEach((face, f) => {
      const p = lowest.get(f);
      if (face.row === castOnRow && p !== undefined) pin(p);
    });
    return chosen;
  }
  // Swatch corners.
  const ends: number[] = [];
  if (pins.slide) {
    let start = 0;
    for (const n of curveLengths) {
      ends.push(start, start + n - 1);
      start += n;
    }
  } else ends.push(0, total - 1);
  const rowsSorted = [...new Set(faces.map((f) => f.row))].sort((a, b) => a - b);
  const anchors: [number, number, number][] = [];
  if (rowsSorted.length > 0) {
    const lowRow = faces.filter((f) => f.row === rowsSorted[0]);
    const highRow = faces.filter((f) => f.row === rowsSorted[rowsSorted.length - 1]);
    const node = (i: number): [number, number, number] => [
      pins.positions[i * 3]!,
      pins.positions[i * 3 + 1]!,
      pins.positions[i * 3 + 2]!,
    ];
    anchors.push(node(lowRow[0]!.bottomNodes[0]!));
    anchors.push(node(lowRow[lowRow.length - 1]!.bottomNodes[lowRow[lowRow.length - 1]!.bottomNodes.length - 1]!));
    anchors.push(node(highRow[0]!.topNodes[0]!));
    anchors.push(node(highRow[highRow.length - 1]!.topNodes[highRow[highRow.length - 1]!.topNodes.length - 1]!));
  }
  const distance = (p: number, a: [number, number, number]) =>
    length3(positions[p * 3]! - a[0], positions[p * 3 + 1]! - a[1], positions[p * 3 + 2]! - a[2]);
  const claimed = new Set<number>();
  for (const end of ends) {
    pin(end);
    let best = -1;
    let bestD = Infinity;
    anchors.forEach((a, k) => {
      if (claimed.has(k)) return;
      const d = distance(end, a);
      if (d < bestD) {
        bestD = d;
        best = k;
      }
    });
    if (best >= 0) claimed.add(best);
  }
  // The anchors no end claimed take their nearest points, found in one pass over the points.
  const open = Float64Array.from(anchors.filter((_, k) => !claimed.has(k)).flat());
  const best = new Int32Array(open.length / 3);
  const bestD = new Float64Array(open.length / 3).fill(Infinity);
  for (let p = 0; p < total; p += POINTS_PER_STEP) {
    nearestPoints(positions, p, Math.min(total, p + POINTS_PER_STEP), open, best, bestD);
  }
  for (const p of best) pin(p);
  return chosen;
}

/** For each anchor k (x, y, z at 3k of `anchors`), the nearest of points `from` to `to` if
 *  nearer than bestD[k] (the first of equals), into best and bestD. */
function nearestPoints(
  positions: Float32Array,
  from: number,
  to: number,
  anchors: Float64Array,
  best: Int32Array,
  bestD: Float64Array,
): void {
  for (let p = from; p < to; p++) {
    const x = positions[p * 3]!;
    const y = positions[p * 3 + 1]!;
    const z = positions[p * 3 + 2]!;
    for (let k = 0; k < best.length; k++) {
      const d = length3(x - anchors[k * 3]!, y - anchors[k * 3 + 1]!, z - anchors[k * 3 + 2]!);
      if (d < bestD[k]!) {
        bestD[k] = d;
        best[k] = p;
      }
    }
  }
}

export interface FaceLevelInput {
  readonly faces: readonly MeshFace[];
  readonly positions: ArrayLike<number>;
  readonly options: CenterlineOptions;
  readonly context: CenterlineContext;
}

/** Centre-lines of faces at given node positions. */
export function buildCenterlinesOnFaces(input: FaceLevelInput): YarnCenterlines {
  const { faces, positions, options, context } = input;
  const r = options.yarnRadius;
  if (!(typeof r === 'number' && r > 0)) throw new Error('buildCenterlines: yarnRadius must be positive');
  const seamWrap = options.seamWrap ?? false;
  const policy = options.pinPolicy ?? (seamWrap ? 'round-cast-on' : 'swatch-corners');
  const continuations = options.passContinuations ?? [];
  const store = options.templates ?? context.store;
  const composition = compose({
    faces,
    positions,
    yarnRadius: r,
    store,
    composer: context.composer,
    seamWrap,
    continuations,
    ...(context.turning !== undefined ? { turning: context.turning } : {}),
    ...(context.scratch !== undefined ? { scratch: context.scratch } : {}),
  });
  const { chains, spans, groupKeys } = composition;
  assignSharing(spans, groupKeys);
  options.spanCollector?.push(...spans);
  const spanYarns = spans.map((span) => {
    const yarn = faces[span.faceIdx]?.yarnId;
    if (yarn === undefined) throw new Error(`span on face ${span.faceIdx} (${span.stitchId}) has no yarn`);
    return yarn;
  });
  const restScales =
    options.restScaleFor === undefined
      ? undefined
      : spans.map((span) => checkedScale(span, options.restScaleFor!(span), 'restScaleFor'));
  const minScales =
    options.minRestScaleFor === undefined
      ? undefined
      : spans.map((span) => checkedScale(span, options.minRestScaleFor!(span), 'minRestScaleFor'));
  chains.forEach((chain, k) => {
    if (chain.spanIds.length === 0) throw new Error(`no span ids recorded for chain ${k}`);
    if (chain.spanIds.length !== chain.length) {
      throw new Error(`chain ${k}: ${chain.spanIds.length} span ids for ${chain.length} points`);
    }
    const ids = chain.spanIds;
    for (let i = 0; i < ids.length; i++) {
      const s = ids[i]!;
      if (spans[s] === undefined) throw new Error(`chain ${k} references span ${s} with no record`);
    }
  });
  const curves = joinChains(chains, 0.1 * r);
  const resampled = resamplePiecedCurves(
    curves,
    r,
    options.subdivisionMultiplier ?? 1,
    context.scratch,
    context.curveResample,
  );
  return discretizeAndPin(resampled, spanYarns, restScales, minScales, r, {
    policy,
    faces,
    positions,
    spanFaces: spans.map((s) => s.faceIdx),
    slide: continuations.includes('slide'),
  });
}

function checkedScale(span: YarnSpan, value: number, name: 'restScaleFor' | 'minRestScaleFor'): number {
  const ok =
    name === 'restScaleFor' ? Number.isFinite(value) && value > 0 : Number.isFinite(value) && value > 0 && value < 1;
  if (!ok) throw new Error(`${name} returned ${value} for span on face ${span.faceIdx} (${span.stitchId})`);
  return value;
}

export interface ColorRun {
  readonly start: number;
  readonly count: number;
  readonly yarnId: string;
}

/** Colour runs split per rod; the runs must tile every rod exactly. */
export function splitColorRuns(
  lines: Pick<YarnCenterlines, 'curveLengths' | 'colorRunLengths' | 'colorRunYarnIds'>,
): ColorRun[][] {
  const out: ColorRun[][] = [];
  let run = 0;
  let start = 0;
  lines.curveLengths.forEach((n, rod) => {
    const list: ColorRun[] = [];
    let filled = 0;
    while (filled < n) {
      const count = lines.colorRunLengths[run];
      if (count === undefined) break;
      if (!(count > 0) || filled + count > n) {
        throw new Error(`colour run ${run} (${count} pts) does not tile rod ${rod} (${filled}/${n})`);
      }
      list.push({ start: start + filled, count, yarnId: lines.colorRunYarnIds[run]! });
      filled += count;
      run++;
    }
    if (list.length === 0) throw new Error(`rod ${rod} has no colour runs`);
    if (filled < n) throw new Error(`colour run ${run} (0 pts) does not tile rod ${rod} (${filled}/${n})`);
    out.push(list);
    start += n;
  });
  const left = lines.colorRunLengths.length - run;
  if (left > 0) throw new Error(`${left} colour runs left over after tiling ${lines.curveLengths.length} rods`);
  return out;
}
