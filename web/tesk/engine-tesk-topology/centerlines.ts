// Centre-lines: chains joined where their ends meet, resampled at even spacing, with a rest
// scale per point, pinned points and colour runs by yarn.
import type { MeshFace } from './mesh-types.ts';
import { ReachComposer } from './reach-composite.ts';
import { assignSharing } from './rest-scale.ts';
import type { PassContinuation } from './stitch-passes.ts';
import type { TemplateStore } from './template-store.ts';
import { compose, type PointChain, type TurningSettings, type YarnSpan } from './yarn-compose.ts';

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
}

/** The identity codes of the yarn renderer hold below 2^24 points. */
export const MAX_CENTERLINE_POINTS = 2 ** 24;

export interface Curve {
  readonly points: ArrayLike<number>;
  readonly spanIds: ArrayLike<number>;
}

export function clampMultiplier(multiplier: number | undefined): number {
  const m = multiplier ?? 1;
  return Math.min(4, Math.max(0.25, Number.isFinite(m) ? m : 1));
}

/** Joins chains whose ends lie within tolerance of each other into curves. */
export function mergeOverlappingChains(chains: readonly PointChain[], tolerance: number): Curve[] {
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
  const used = new Uint8Array(chains.length);
  const curves: Curve[] = [];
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
    // Size the curve first: its chains' points less the point each shares with the one before.
    let size = 0;
    {
      let c = start;
      let e = entry;
      const seen = new Set<number>();
      for (;;) {
        seen.add(c);
        size += chains[c]!.length - (size > 0 ? 1 : 0);
        const next = match[c * 2 + (e === 0 ? 1 : 0)]!;
        if (next < 0 || used[next >> 1] || seen.has(next >> 1)) break;
        c = next >> 1;
        e = next & 1;
      }
    }
    const points = new Float64Array(size * 3);
    const spanIds = new Int32Array(size);
    let filled = 0;
    let current = start;
    let enterEnd = entry;
    for (;;) {
      used[current] = 1;
      const chain = chains[current]!;
      const n = chain.length;
      const from = filled > 0 ? 1 : 0;
      if (enterEnd === 0) {
        // Entered at its start: the chain's points in their order, copied whole.
        points.set(chain.points().subarray(from * 3), filled * 3);
        spanIds.set(chain.spanIds.subarray(from), filled);
        filled += n - from;
      } else {
        const chainPoints = chain.points();
        const chainSpans = chain.spanIds;
        for (let i = from; i < n; i++) {
          const index = n - 1 - i;
          points[filled * 3] = chainPoints[index * 3]!;
          points[filled * 3 + 1] = chainPoints[index * 3 + 1]!;
          points[filled * 3 + 2] = chainPoints[index * 3 + 2]!;
          spanIds[filled] = chainSpans[index]!;
          filled++;
        }
      }
      const exit = current * 2 + (enterEnd === 0 ? 1 : 0);
      const next = match[exit]!;
      if (next < 0 || used[next >> 1]) break;
      current = next >> 1;
      enterEnd = (next & 1) as 0 | 1;
    }
    if (spanIds.length >= 2) curves.push({ points, spanIds });
  }
  return curves;
}

/** Control point k of a curve, with the ghost points before the first and after the last. */
function controlPoint(pts: ArrayLike<number>, n: number, k: number, out: Float64Array, at: number): void {
  for (let c = 0; c < 3; c++) {
    if (k < 0) out[at + c] = pts[c]! + 0.2 * (pts[c]! - pts[3 + c]!);
    else if (k >= n) out[at + c] = pts[(n - 1) * 3 + c]! + 0.2 * (pts[(n - 1) * 3 + c]! - pts[(n - 2) * 3 + c]!);
    else out[at + c] = pts[k * 3 + c]!;
  }
}

/**
 * The dense Catmull-Rom curve through a merged curve, walked segment by segment without
 * storing it: `visit` gets every dense point with its span id (the last point carries the
 * last segment's span).
 */
class DenseWalk {
  readonly parts: Int32Array;
  readonly total: number;
  private readonly quad = new Float64Array(12);
  /** Every segment's polynomial coefficients (see coefficients), computed once. */
  private readonly polynomials: Float64Array;

  constructor(
    private readonly curve: Curve,
    epsilon: number,
  ) {
    const n = curve.spanIds.length;
    this.parts = new Int32Array(n - 1);
    this.polynomials = new Float64Array((n - 1) * 12);
    let total = 1;
    for (let k = 0; k + 1 < n; k++) {
      this.coefficients(k, this.polynomials, k * 12);
      this.load(k);
      const q = this.quad;
      let m1 = 0;
      let m2 = 0;
      for (let c = 0; c < 3; c++) {
        m1 += (2 * q[c]! - 5 * q[3 + c]! + 4 * q[6 + c]! - q[9 + c]!) ** 2;
        m2 += (-q[c]! + 4 * q[3 + c]! - 5 * q[6 + c]! + 2 * q[9 + c]!) ** 2;
      }
      const m = Math.max(1, Math.ceil(Math.sqrt(Math.max(Math.sqrt(m1), Math.sqrt(m2)) / (8 * epsilon))));
      if (!(m <= MAX_DENSE_POINTS)) {
        total = Infinity;
        break;
      }
      this.parts[k] = m;
      total += m;
    }
    this.total = total;
  }

  private load(k: number): void {
    const n = this.curve.spanIds.length;
    for (let j = 0; j < 4; j++) controlPoint(this.curve.points, n, k - 1 + j, this.quad, j * 3);
  }

  /** Polynomial coefficients of segment k: out[at + c * 4 + d] multiplies t^d for coordinate c. */
  private coefficients(k: number, out: Float64Array, at: number): void {
    this.load(k);
    const q = this.quad;
    for (let c = 0; c < 3; c++) {
      const p0 = q[c]!;
      const p1 = q[3 + c]!;
      const p2 = q[6 + c]!;
      const p3 = q[9 + c]!;
      out[at + c * 4] = p1;
      out[at + c * 4 + 1] = 0.5 * (p2 - p0);
      out[at + c * 4 + 2] = 0.5 * (2 * p0 - 5 * p1 + 4 * p2 - p3);
      out[at + c * 4 + 3] = 0.5 * (3 * p1 - p0 - 3 * p2 + p3);
    }
  }

  /** Arc length of the dense polyline. */
  length(): number {
    const { curve } = this;
    const n = curve.spanIds.length;
    const all = this.polynomials;
    let length = 0;
    let px = curve.points[0]!;
    let py = curve.points[1]!;
    let pz = curve.points[2]!;
    for (let k = 0; k + 1 < n; k++) {
      const q = k * 12;
      const m = this.parts[k]!;
      for (let s = k === 0 ? 1 : 0; s < m; s++) {
        const t = s / m;
        const x = all[q]! + t * (all[q + 1]! + t * (all[q + 2]! + t * all[q + 3]!));
        const y = all[q + 4]! + t * (all[q + 5]! + t * (all[q + 6]! + t * all[q + 7]!));
        const z = all[q + 8]! + t * (all[q + 9]! + t * (all[q + 10]! + t * all[q + 11]!));
        length += length3(x - px, y - py, z - pz);
        px = x;
        py = y;
        pz = z;
      }
    }
    const last = (n - 1) * 3;
    return length + length3(curve.points[last]! - px, curve.points[last + 1]! - py, curve.points[last + 2]! - pz);
  }

  /** Points at equal arc length along the dense polyline; each takes the span of the dense
   *  point that ends its dense segment, the last one the curve's end. */
  resample(length: number, spacing: number): Resampled {
    const { curve } = this;
    const n = curve.spanIds.length;
    const count = sampleCount(length, spacing);
    const points = new Float64Array(count * 3);
    const spanIds = new Int32Array(count);
    const intervals = count - 1;
    const step = length / intervals;
    points[0] = curve.points[0]!;
    points[1] = curve.points[1]!;
    points[2] = curve.points[2]!;
    spanIds[0] = curve.spanIds[0]!;
    let written = 1;
    let arc = 0;
    let px = points[0];
    let py = points[1];
    let pz = points[2];
    const all = this.polynomials;
    const last = (n - 1) * 3;
    for (let k = 0; k + 1 < n && count > 2; k++) {
      const q = k * 12;
      const m = this.parts[k]!;
      const final = k + 2 === n;
      const span = curve.spanIds[k]!;
      for (let s = k === 0 ? 1 : 0; s <= (final ? m : m - 1); s++) {
        let x: number;
        let y: number;
        let z: number;
        if (s === m) {
          x = curve.points[last]!;
          y = curve.points[last + 1]!;
          z = curve.points[last + 2]!;
        } else {
          const t = s / m;
          x = all[q]! + t * (all[q + 1]! + t * (all[q + 2]! + t * all[q + 3]!));
          y = all[q + 4]! + t * (all[q + 5]! + t * (all[q + 6]! + t * all[q + 7]!));
          z = all[q + 8]! + t * (all[q + 9]! + t * (all[q + 10]! + t * all[q + 11]!));
        }
        const seg = length3(x - px, y - py, z - pz);
        while (written < intervals && arc + seg >= written * step) {
          const f = seg > 0 ? (written * step - arc) / seg : 0;
          points[written * 3] = px + (x - px) * f;
          points[written * 3 + 1] = py + (y - py) * f;
          points[written * 3 + 2] = pz + (z - pz) * f;
          spanIds[written] = span;
          written++;
        }
        arc += seg;
        px = x;
        py = y;
        pz = z;
      }
    }
    // The last point is forced at the curve's end.
    while (written < count) {
      points[written * 3] = curve.points[last]!;
      points[written * 3 + 1] = curve.points[last + 1]!;
      points[written * 3 + 2] = curve.points[last + 2]!;
      spanIds[written] = curve.spanIds[n - 2]!;
      written++;
    }
    return { points, spanIds };
  }
}

/** Dense points one curve may be cut into before the sampling gives up: bounds the work. */
const MAX_DENSE_POINTS = 2 ** 26;

interface Resampled {
  readonly points: Float64Array;
  readonly spanIds: Int32Array;
}

function sampleCount(length: number, spacing: number): number {
  return length < spacing / 2 ? 2 : Math.max(1, Math.floor(length / spacing)) + 1;
}

/** Curves resampled at even spacing; counts are computed and checked before any buffer. */
export function resampleCurves(curves: readonly Curve[], yarnRadius: number, multiplier: number): Resampled[] {
  const spacing = (2 * yarnRadius) / clampMultiplier(multiplier);
  if (!(spacing > 0 && Number.isFinite(spacing))) throw new Error('resampling spacing must be positive and finite');
  if (!(yarnRadius > 0 && Number.isFinite(yarnRadius)))
    throw new Error('resampling yarn radius must be positive and finite');
  const epsilon = 0.01 * yarnRadius;
  // The curve through the points is at least as long as the polyline through them: a bound on
  // the sampled count before any dense point is made.
  let atLeast = 0;
  for (const curve of curves) {
    if (curve.spanIds.length < 2 || curve.points.length !== curve.spanIds.length * 3) {
      throw new Error('resampling requires a chain with matching span ids');
    }
    let chord = 0;
    const p = curve.points;
    for (let i = 3; i < p.length; i += 3)
      chord += length3(p[i]! - p[i - 3]!, p[i + 1]! - p[i - 2]!, p[i + 2]! - p[i - 1]!);
    atLeast += sampleCount(chord, spacing);
    if (atLeast > MAX_CENTERLINE_POINTS) throw tooManyPoints(atLeast);
  }
  let densePoints = 0;
  const walks = curves.map((curve) => {
    const walk = new DenseWalk(curve, epsilon);
    densePoints += walk.total;
    if (!(densePoints <= MAX_DENSE_POINTS)) throw tooManyPoints(densePoints);
    return walk;
  });
  const lengths = walks.map((walk) => walk.length());
  const sampled = lengths.reduce((sum, length) => sum + sampleCount(length, spacing), 0);
  if (sampled > MAX_CENTERLINE_POINTS) throw tooManyPoints(sampled);
  return walks.map((walk, i) => walk.resample(lengths[i]!, spacing));
}

function tooManyPoints(count: number): Error {
  return new Error(
    `buildCenterlines: the yarn would need more than ${MAX_CENTERLINE_POINTS} centre-line points (${Number.isFinite(count) ? count : 'unbounded'}); use a thicker yarn or a lower subdivision`,
  );
}

export interface PinInput {
  readonly policy: PinPolicy;
  readonly faces: readonly MeshFace[];
  readonly positions: ArrayLike<number>;
  readonly spanFaces: readonly number[];
  readonly slide: boolean;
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
  const positions = new Float32Array(total * 3);
  const curveLengths = new Uint32Array(curves.length);
  const restScale = restScales !== undefined ? new Float32Array(total) : undefined;
  const restScaleMin = minScales !== undefined ? new Float32Array(total) : undefined;
  const runLengths: number[] = [];
  const runYarns: string[] = [];
  let stretchFace: number | undefined;
  let worst = -Infinity;
  let offset = 0;
  curves.forEach((curve, ci) => {
    const n = curve.spanIds.length;
    curveLengths[ci] = n;
    for (let i = 0; i < n; i++) {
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
        if (pins.spanFaces.length === 0) throw new Error('stretch diagnostics require span owners');
        const ratio = restScaleMin[p]! / restScale[p]!;
        if (ratio > worst) {
          const face = pins.spanFaces[s];
          if (face === undefined) throw new Error(`span ${s} has no owning face`);
          worst = ratio;
          stretchFace = face;
        }
      }
    }
    let runStart = 0;
    for (let i = 1; i <= n; i++) {
      const yarnOf = (k: number) => {
        const s = curve.spanIds[k]!;
        const y = spanYarns[s];
        if (y === undefined) throw new Error(`discretizeAndPin: span ${s} has no yarn record`);
        return y;
      };
      if (i === n || yarnOf(i) !== yarnOf(runStart)) {
        runLengths.push(i - runStart);
        runYarns.push(yarnOf(runStart));
        runStart = i;
      }
    }
    offset += n;
  });
  const pinned = choosePins(curves, curveLengths, positions, pins);
  return {
    positions,
    curveLengths,
    colorRunLengths: Uint32Array.from(runLengths),
    colorRunYarnIds: runYarns,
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
  anchors.forEach((a, k) => {
    if (claimed.has(k)) return;
    let best = 0;
    let bestD = Infinity;
    for (let p = 0; p < total; p++) {
      const d = distance(p, a);
      if (d < bestD) {
        bestD = d;
        best = p;
      }
    }
    pin(best);
  });
  return chosen;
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
    for (const s of chain.spanIds)
      if (spans[s] === undefined) throw new Error(`chain ${k} references span ${s} with no record`);
  });
  const curves = mergeOverlappingChains(chains, 0.1 * r);
  const resampled = resampleCurves(curves, r, options.subdivisionMultiplier ?? 1);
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
