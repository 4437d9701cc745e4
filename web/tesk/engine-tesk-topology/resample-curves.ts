// Even-spaced resampling of merged curves along the dense Catmull-Rom curve through their
// points. The dense curve is never stored: each of the two walks (length, then samples)
// rebuilds a segment's polynomial from its four control points as it reaches it, which costs
// less than writing and reading back twelve doubles per segment. The first walk keeps the arc
// length at each segment's end, so the second passes over the segments no sample falls in.
// A curve joined from chains is read where its chains hold it, forwards or backwards, never copied.
// Given the page's resampling module, the same walks run there (their samples the same bits);
// this form serves where the module is not loaded or has stopped.
import type { CurveResampleKernel } from '../wasm-kernels/api.ts';
import type { ScratchBuffers } from './scratch-buffers.ts';

/** The identity codes of the yarn renderer hold below 2^24 points. */
export const MAX_CENTERLINE_POINTS = 2 ** 24;

/** Dense points one curve may be cut into before the sampling gives up: bounds the work. */
const MAX_DENSE_POINTS = 2 ** 26;

export interface Curve {
  readonly points: ArrayLike<number>;
  readonly spanIds: ArrayLike<number>;
}

/** One stretch of a joined curve: a chain's points walked forwards or backwards, less the
 *  first one in that order when it is the point the stretch before ends on. */
export interface CurvePiece {
  readonly points: Float64Array;
  readonly spanIds: Int32Array;
  readonly reversed: boolean;
  readonly skipFirst: boolean;
}

/** A curve kept as the chains it joins. */
export interface PiecedCurve {
  readonly pieces: readonly CurvePiece[];
}

/**
 * Reads a joined curve's points where its chains hold them: `locate(i)` makes points i to i + 3
 * readable, point i + j at `at + j * stride` of `pts` (x, y, z in order) and its span at
 * `spanAt + j * spanStride` of `spans`. Four points inside one piece are read in place, forwards
 * or backwards; four across a joint, or reaching past either end of the curve, are gathered
 * into a small buffer, with the ghost points before the first and after the last. `run` says
 * for how many i on (i, i + 1, ...) the same place serves, one stride further each time.
 */
class CurveReader {
  readonly size: number;
  pts: Float64Array;
  at = 0;
  stride = 3;
  spans: Int32Array;
  spanAt = 0;
  spanStride = 1;
  run = 1;
  /** Where each piece starts on the curve. */
  private readonly starts: Int32Array;
  /** Per piece, the index in its chain of the point at its start on the curve, and +1 or -1
   *  as the piece is walked forwards or backwards. */
  private readonly origins: Int32Array;
  private readonly directions: Int32Array;
  /** The piece the last look-up found: the walks move along the curve, so it is mostly the
   *  next one's. */
  private piece = 0;
  private readonly joint = new Float64Array(12);
  private readonly jointSpans = new Int32Array(4);

  constructor(private readonly pieces: readonly CurvePiece[]) {
    const count = pieces.length;
    this.starts = new Int32Array(count + 1);
    this.origins = new Int32Array(count);
    this.directions = new Int32Array(count);
    for (let p = 0; p < count; p++) {
      const piece = pieces[p]!;
      const n = piece.spanIds.length;
      const skip = piece.skipFirst ? 1 : 0;
      this.starts[p + 1] = this.starts[p]! + n - skip;
      this.origins[p] = piece.reversed ? n - 1 - skip : skip;
      this.directions[p] = piece.reversed ? -1 : 1;
    }
    this.size = this.starts[count]!;
    this.pts = this.joint;
    this.spans = this.jointSpans;
  }

  locate(i: number): void {
    let p = this.piece;
    if (i >= this.starts[p + 1]! && p + 1 < this.pieces.length) p = this.pieceOf(i);
    const start = this.starts[p]!;
    if (i >= start && i + 3 < this.starts[p + 1]!) {
      const piece = this.pieces[p]!;
      const direction = this.directions[p]!;
      const index = this.origins[p]! + direction * (i - start);
      this.piece = p;
      this.pts = piece.points;
      this.at = index * 3;
      this.stride = direction * 3;
      this.spans = piece.spanIds;
      this.spanAt = index;
      this.spanStride = direction;
      this.run = this.starts[p + 1]! - 3 - i;
      return;
    }
    this.gather(i);
  }

  /** Coordinate c of curve point i (0 <= i < size). */
  coordinate(i: number, c: number): number {
    const p = this.pieceOf(i);
    return this.pieces[p]!.points[(this.origins[p]! + this.directions[p]! * (i - this.starts[p]!)) * 3 + c]!;
  }

  /** The span of curve point i (0 <= i < size). */
  spanOf(i: number): number {
    const p = this.pieceOf(i);
    return this.pieces[p]!.spanIds[this.origins[p]! + this.directions[p]! * (i - this.starts[p]!)]!;
  }

  private gather(i: number): void {
    const n = this.size;
    const joint = this.joint;
    for (let j = 0; j < 4; j++) {
      const k = i + j;
      for (let c = 0; c < 3; c++) {
        let v: number;
        if (k < 0) {
          const first = this.coordinate(0, c);
          v = first + 0.2 * (first - this.coordinate(1, c));
        } else if (k >= n) {
          const last = this.coordinate(n - 1, c);
          v = last + 0.2 * (last - this.coordinate(n - 2, c));
        } else v = this.coordinate(k, c);
        joint[j * 3 + c] = v;
      }
      this.jointSpans[j] = k >= 0 && k < n ? this.spanOf(k) : -1;
    }
    this.pts = joint;
    this.at = 0;
    this.stride = 3;
    this.spans = this.jointSpans;
    this.spanAt = 0;
    this.spanStride = 1;
    this.run = 1;
  }

  /** The piece that holds curve point i, searched from the last one found. */
  private pieceOf(i: number): number {
    let p = this.piece;
    while (p + 1 < this.pieces.length && i >= this.starts[p + 1]!) p++;
    while (p > 0 && i < this.starts[p]!) p--;
    this.piece = p;
    return p;
  }
}

export interface Resampled {
  readonly points: Float64Array;
  readonly spanIds: Int32Array;
}

/** Length of a 3-vector; Math.hypot's overflow guard costs several times more and these
 *  lengths are far from overflow. */
function length3(x: number, y: number, z: number): number {
  return Math.sqrt(x * x + y * y + z * z);
}

export function clampMultiplier(multiplier: number | undefined): number {
  const m = multiplier ?? 1;
  return Math.min(4, Math.max(0.25, Number.isFinite(m) ? m : 1));
}

function sampleCount(length: number, spacing: number): number {
  return length < spacing / 2 ? 2 : Math.max(1, Math.floor(length / spacing)) + 1;
}

/**
 * How many dense parts a segment is cut into, from its two curvature measures: enough that the
 * chord of each part stays within epsilon of the curve.
 */
export class DenseCut {
  private readonly scale: number;
  /** Per count j + 1 of parts (j < 4): the largest measure that gives at most that many,
   *  a billionth under and over. */
  private readonly under = new Float64Array(4);
  private readonly over = new Float64Array(4);

  constructor(epsilon: number) {
    this.scale = 8 * epsilon;
    for (let j = 0; j < 4; j++) {
      // At most j + 1 parts while sqrt(sqrt(measure) / scale) <= j + 1.
      const edge = ((j + 1) * (j + 1) * this.scale) ** 2;
      this.under[j] = edge * (1 - 1e-9);
      this.over[j] = edge * (1 + 1e-9);
    }
  }

  /**
   * The parts, or -1 for no finite cut (NaN measures or more parts than the bound); a small
   * integer, so the caller gets it unboxed. Most segments take one to four parts, which a
   * measure well inside its band gives without the roots: the rounding of the exact rule is
   * some 1e-15 of the value, far inside the billionth kept from each band's edges.
   */
  parts(m1: number, m2: number): number {
    // The square root is monotonic and correctly rounded: the root of the larger measure is
    // the larger of the two roots, bit for bit.
    const measure = Math.max(m1, m2);
    if (measure < this.under[0]!) return 1;
    for (let j = 1; j < 4; j++) {
      if (measure < this.under[j]!) return measure > this.over[j - 1]! ? j + 1 : this.exact(measure);
    }
    return this.exact(measure);
  }

  /** The scale and band edges, for the resampling module. */
  bands(): { scale: number; under: Float64Array; over: Float64Array } {
    return { scale: this.scale, under: this.under, over: this.over };
  }

  private exact(measure: number): number {
    const m = Math.max(1, Math.ceil(Math.sqrt(Math.sqrt(measure) / this.scale)));
    return m <= MAX_DENSE_POINTS ? m | 0 : -1;
  }
}

/**
 * Loads the polynomial of the segment between the middle two of four points (at `at`, `at +
 * stride`, ... of `pts`) into `poly` (poly[c * 4 + d] multiplies t^d for coordinate c) and,
 * given a cut, returns its dense parts (see DenseCut.parts); else 0. The sampling walk reads
 * the parts the length walk measured.
 */
function loadSegment(pts: Float64Array, at: number, stride: number, cut: DenseCut | null, poly: Float64Array): number {
  const b = at + stride;
  const c = b + stride;
  const d = c + stride;
  const x0 = pts[at]!;
  const y0 = pts[at + 1]!;
  const z0 = pts[at + 2]!;
  const x1 = pts[b]!;
  const y1 = pts[b + 1]!;
  const z1 = pts[b + 2]!;
  const x2 = pts[c]!;
  const y2 = pts[c + 1]!;
  const z2 = pts[c + 2]!;
  const x3 = pts[d]!;
  const y3 = pts[d + 1]!;
  const z3 = pts[d + 2]!;
  const dx = 2 * x0 - 5 * x1 + 4 * x2 - x3;
  const dy = 2 * y0 - 5 * y1 + 4 * y2 - y3;
  const dz = 2 * z0 - 5 * z1 + 4 * z2 - z3;
  poly[0] = x1;
  poly[1] = 0.5 * (x2 - x0);
  poly[2] = 0.5 * dx;
  poly[3] = 0.5 * (3 * x1 - x0 - 3 * x2 + x3);
  poly[4] = y1;
  poly[5] = 0.5 * (y2 - y0);
  poly[6] = 0.5 * dy;
  poly[7] = 0.5 * (3 * y1 - y0 - 3 * y2 + y3);
  poly[8] = z1;
  poly[9] = 0.5 * (z2 - z0);
  poly[10] = 0.5 * dz;
  poly[11] = 0.5 * (3 * z1 - z0 - 3 * z2 + z3);
  if (cut === null) return 0;
  // Summed from 0 in x, y, z order, as measureSegments sums them, for the same bits.
  const m1 = 0 + dx ** 2 + dy ** 2 + dz ** 2;
  const m2 =
    0 +
    (-x0 + 4 * x1 - 5 * x2 + 2 * x3) ** 2 +
    (-y0 + 4 * y1 - 5 * y2 + 2 * y3) ** 2 +
    (-z0 + 4 * z1 - 5 * z2 + 2 * z3) ** 2;
  return cut.parts(m1, m2);
}

/** Segments one call of a walk's step function takes. The walks run once per curve, and a
 *  knitted piece is often one curve: a loop over all its segments in one call would run in
 *  unoptimised code until on-stack replacement catches it, boxing every double it touches, on
 *  every build. Steps of a few hundred segments are calls enough to be optimised whole. */
const SEGMENTS_PER_STEP = 256;

/**
 * Arc length and dense points of the dense polyline of a curve; `arcs[k]` gets the length up
 * to the end point of segment k (its last dense step is the first of segment k + 1), summed in
 * the same order as the sampling walk sums it, and `parts[k]` the dense parts of segment k. `before`
 * dense points are already spent by earlier curves; past the bound it throws, naming the count
 * of every dense point up to the end of this curve (unbounded when one segment alone passes
 * the bound).
 */
function denseLength(
  curve: CurveReader,
  cut: DenseCut,
  before: number,
  poly: Float64Array,
  arcs: Float64Array,
  parts: Int32Array,
): { length: number; dense: number } {
  const n = curve.size;
  // The length so far, then the last dense point.
  const walk = new Float64Array(4);
  walk[1] = curve.coordinate(0, 0);
  walk[2] = curve.coordinate(0, 1);
  walk[3] = curve.coordinate(0, 2);
  let dense = before + 1;
  for (let k = 0; k + 1 < n; k += SEGMENTS_PER_STEP) {
    dense = measureSegments(curve, k, Math.min(n - 1, k + SEGMENTS_PER_STEP), cut, dense, poly, arcs, parts, walk);
  }
  const total =
    walk[0]! +
    length3(
      curve.coordinate(n - 1, 0) - walk[1]!,
      curve.coordinate(n - 1, 1) - walk[2]!,
      curve.coordinate(n - 1, 2) - walk[3]!,
    );
  arcs[n - 2] = total;
  return { length: total, dense: dense - before };
}

/** denseLength over segments `from` to `to` (exclusive), from and into `walk`; returns the
 *  dense count after them. */
function measureSegments(
  curve: CurveReader,
  from: number,
  to: number,
  cut: DenseCut,
  denseBefore: number,
  poly: Float64Array,
  arcs: Float64Array,
  parts: Int32Array,
  walk: Float64Array,
): number {
  let dense = denseBefore;
  let length = walk[0]!;
  let px = walk[1]!;
  let py = walk[2]!;
  let pz = walk[3]!;
  for (let k = from; k < to; ) {
    curve.locate(k - 1);
    const pts = curve.pts;
    const stride = curve.stride;
    // Segments on from k whose points the same place holds, one stride further each.
    const runEnd = Math.min(to, k + curve.run);
    for (let a = curve.at; k < runEnd; k++, a += stride) {
      // loadSegment's arithmetic, in its order, with the polynomial in locals: through the
      // shared array every dense point would read all twelve coefficients back from memory.
      const b = a + stride;
      const c = b + stride;
      const d = c + stride;
      const ax = pts[a]!;
      const ay = pts[a + 1]!;
      const az = pts[a + 2]!;
      const bx = pts[b]!;
      const by = pts[b + 1]!;
      const bz = pts[b + 2]!;
      const cx = pts[c]!;
      const cy = pts[c + 1]!;
      const cz = pts[c + 2]!;
      const dx = pts[d]!;
      const dy = pts[d + 1]!;
      const dz = pts[d + 2]!;
      const ex = 2 * ax - 5 * bx + 4 * cx - dx;
      const ey = 2 * ay - 5 * by + 4 * cy - dy;
      const ez = 2 * az - 5 * bz + 4 * cz - dz;
      const m = cut.parts(
        0 + ex ** 2 + ey ** 2 + ez ** 2,
        0 +
          (-ax + 4 * bx - 5 * cx + 2 * dx) ** 2 +
          (-ay + 4 * by - 5 * cy + 2 * dy) ** 2 +
          (-az + 4 * bz - 5 * cz + 2 * dz) ** 2,
      );
      if (m < 0) throw tooManyPoints(Infinity);
      parts[k] = m;
      dense += m;
      if (!(dense <= MAX_DENSE_POINTS)) throw tooManyPoints(countOnFrom(curve, k + 1, cut, dense, poly));
      // The dense point at t = 0 is the segment's start point: x0 + 0 * (...) gives back x0 but
      // for the sign of a zero, which no length sees (a finite cut means finite coefficients).
      if (k > 0) {
        const sx = bx - px;
        const sy = by - py;
        const sz = bz - pz;
        length += Math.sqrt(sx * sx + sy * sy + sz * sz);
        arcs[k - 1] = length;
        px = bx;
        py = by;
        pz = bz;
      }
      if (m === 1) continue;
      const x1 = 0.5 * (cx - ax);
      const x2 = 0.5 * ex;
      const x3 = 0.5 * (3 * bx - ax - 3 * cx + dx);
      const y1 = 0.5 * (cy - ay);
      const y2 = 0.5 * ey;
      const y3 = 0.5 * (3 * by - ay - 3 * cy + dy);
      const z1 = 0.5 * (cz - az);
      const z2 = 0.5 * ez;
      const z3 = 0.5 * (3 * bz - az - 3 * cz + dz);
      for (let s = 1; s < m; s++) {
        const t = s / m;
        const x = bx + t * (x1 + t * (x2 + t * x3));
        const y = by + t * (y1 + t * (y2 + t * y3));
        const z = bz + t * (z1 + t * (z2 + t * z3));
        // length3 written out: a call that is not inlined returns its double boxed, one
        // allocation per dense point.
        const sx = x - px;
        const sy = y - py;
        const sz = z - pz;
        length += Math.sqrt(sx * sx + sy * sy + sz * sz);
        px = x;
        py = y;
        pz = z;
      }
    }
  }
  walk[0] = length;
  walk[1] = px;
  walk[2] = py;
  walk[3] = pz;
  return dense;
}

/** `dense` plus the dense points of segments `from` on, or Infinity past the bound. */
function countOnFrom(curve: CurveReader, from: number, cut: DenseCut, dense: number, poly: Float64Array) {
  const n = curve.size;
  let total = dense;
  for (let k = from; k + 1 < n; k++) {
    curve.locate(k - 1);
    const m = loadSegment(curve.pts, curve.at, curve.stride, cut, poly);
    if (m < 0) return Infinity;
    total += m;
  }
  return total;
}

/** Points at equal arc length along the dense polyline; each takes the span of the dense
 *  point that ends its dense segment, the last one the curve's end. */
function resampleDense(
  curve: CurveReader,
  length: number,
  arcs: Float64Array,
  parts: Int32Array,
  spacing: number,
  poly: Float64Array,
  out: Resampled,
): Resampled {
  const n = curve.size;
  const { points, spanIds } = out;
  const count = spanIds.length;
  const intervals = count - 1;
  const step = length / intervals;
  points[0] = curve.coordinate(0, 0);
  points[1] = curve.coordinate(0, 1);
  points[2] = curve.coordinate(0, 2);
  spanIds[0] = curve.spanOf(0);
  let written = 1;
  if (count > 2) {
    for (let k = 0; k + 1 < n && written < intervals; k += SEGMENTS_PER_STEP) {
      const to = Math.min(n - 1, k + SEGMENTS_PER_STEP);
      written = sampleSegments(curve, k, to, arcs, parts, step, intervals, written, poly, out);
    }
  }
  // The last point is forced at the curve's end.
  const x = curve.coordinate(n - 1, 0);
  const y = curve.coordinate(n - 1, 1);
  const z = curve.coordinate(n - 1, 2);
  const span = curve.spanOf(n - 2);
  while (written < count) {
    points[written * 3] = x;
    points[written * 3 + 1] = y;
    points[written * 3 + 2] = z;
    spanIds[written] = span;
    written++;
  }
  return { points, spanIds };
}

/**
 * resampleDense over segments `from` to `to` (exclusive); returns the count of samples written
 * after them. Segment k is walked from its start point to the next segment's start point, so
 * it needs only its own polynomial, and the next one's only when a sample falls in its last
 * dense step: the dense points and steps are those of the length walk, which takes that step
 * in segment k + 1.
 */
function sampleSegments(
  curve: CurveReader,
  from: number,
  to: number,
  arcs: Float64Array,
  parts: Int32Array,
  step: number,
  intervals: number,
  writtenBefore: number,
  poly: Float64Array,
  out: Resampled,
): number {
  const n = curve.size;
  const { points, spanIds } = out;
  let written = writtenBefore;
  for (let k = from; k < to && written < intervals; k++) {
    // No sample falls before the end point: the dense steps only add up to arcs[k].
    if (arcs[k]! < written * step) continue;
    curve.locate(k - 1);
    const pts = curve.pts;
    const at = curve.at;
    const stride = curve.stride;
    loadSegment(pts, at, stride, null, poly);
    // The polynomial in locals, read once for all the segment's dense points.
    const x0 = poly[0]!;
    const x1 = poly[1]!;
    const x2 = poly[2]!;
    const x3 = poly[3]!;
    const y0 = poly[4]!;
    const y1 = poly[5]!;
    const y2 = poly[6]!;
    const y3 = poly[7]!;
    const z0 = poly[8]!;
    const z1 = poly[9]!;
    const z2 = poly[10]!;
    const z3 = poly[11]!;
    const m = parts[k]!;
    let span = curve.spans[curve.spanAt + curve.spanStride]!;
    let arc: number;
    let px: number;
    let py: number;
    let pz: number;
    if (k === 0) {
      arc = 0;
      px = x0;
      py = y0;
      pz = z0;
    } else {
      // The start point as the length walk drew it (t = 0).
      arc = arcs[k - 1]!;
      px = x0 + 0 * (x1 + 0 * (x2 + 0 * x3));
      py = y0 + 0 * (y1 + 0 * (y2 + 0 * y3));
      pz = z0 + 0 * (z1 + 0 * (z2 + 0 * z3));
    }
    for (let s = 1; s <= m; s++) {
      let x: number;
      let y: number;
      let z: number;
      if (s < m) {
        const t = s / m;
        x = x0 + t * (x1 + t * (x2 + t * x3));
        y = y0 + t * (y1 + t * (y2 + t * y3));
        z = z0 + t * (z1 + t * (z2 + t * z3));
      } else if (!(arcs[k]! >= written * step && written < intervals)) {
        break;
      } else if (k + 2 === n) {
        // The curve's last point, the third of the four located.
        const last = at + 2 * stride;
        x = pts[last]!;
        y = pts[last + 1]!;
        z = pts[last + 2]!;
      } else {
        // The next segment's start point, drawn from its own polynomial (t = 0), with its span.
        curve.locate(k);
        loadSegment(curve.pts, curve.at, curve.stride, null, poly);
        x = poly[0]! + 0 * (poly[1]! + 0 * (poly[2]! + 0 * poly[3]!));
        y = poly[4]! + 0 * (poly[5]! + 0 * (poly[6]! + 0 * poly[7]!));
        z = poly[8]! + 0 * (poly[9]! + 0 * (poly[10]! + 0 * poly[11]!));
        span = curve.spans[curve.spanAt + curve.spanStride]!;
      }
      const sx = x - px;
      const sy = y - py;
      const sz = z - pz;
      const seg = Math.sqrt(sx * sx + sy * sy + sz * sz); // length3, written out as above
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
  return written;
}

/** Length of the polyline through a joined curve's points, read in place from its pieces. */
function chordLength(pieces: readonly CurvePiece[]): number {
  // The length so far, the last point, and 1 once a point was read.
  const walk = new Float64Array(5);
  for (const piece of pieces) pieceChord(piece, walk);
  return walk[0]!;
}

/** chordLength over one piece, from and into `walk` (one call per piece, so it is optimised
 *  as a function rather than only once on-stack replacement catches a long loop). */
function pieceChord(piece: CurvePiece, walk: Float64Array): void {
  const p = piece.points;
  const n = piece.spanIds.length;
  let chord = walk[0]!;
  let px = walk[1]!;
  let py = walk[2]!;
  let pz = walk[3]!;
  let started = walk[4] === 1;
  for (let i = piece.skipFirst ? 1 : 0; i < n; i++) {
    const at = (piece.reversed ? n - 1 - i : i) * 3;
    const x = p[at]!;
    const y = p[at + 1]!;
    const z = p[at + 2]!;
    if (started) {
      const dx = x - px;
      const dy = y - py;
      const dz = z - pz;
      chord += Math.sqrt(dx * dx + dy * dy + dz * dz); // length3, written out as above
    }
    started = true;
    px = x;
    py = y;
    pz = z;
  }
  walk[0] = chord;
  walk[1] = px;
  walk[2] = py;
  walk[3] = pz;
  walk[4] = started ? 1 : 0;
}

/** The distance between samples, or an error for a radius or multiplier that gives none. */
function resamplingSpacing(yarnRadius: number, multiplier: number): number {
  const spacing = (2 * yarnRadius) / clampMultiplier(multiplier);
  if (!(spacing > 0 && Number.isFinite(spacing))) throw new Error('resampling spacing must be positive and finite');
  if (!(yarnRadius > 0 && Number.isFinite(yarnRadius)))
    throw new Error('resampling yarn radius must be positive and finite');
  return spacing;
}

/** Curves resampled at even spacing; counts are computed and checked before any buffer. With
 *  a scratch, the samples live in it until its next use. */
export function resampleCurves(
  curves: readonly Curve[],
  yarnRadius: number,
  multiplier: number,
  scratch?: ScratchBuffers,
): Resampled[] {
  resamplingSpacing(yarnRadius, multiplier);
  const pieced = curves.map((curve): PiecedCurve => {
    if (curve.spanIds.length < 2 || curve.points.length !== curve.spanIds.length * 3) {
      throw new Error('resampling requires a chain with matching span ids');
    }
    const points = curve.points instanceof Float64Array ? curve.points : Float64Array.from(curve.points);
    const spanIds = curve.spanIds instanceof Int32Array ? curve.spanIds : Int32Array.from(curve.spanIds);
    return { pieces: [{ points, spanIds, reversed: false, skipFirst: false }] };
  });
  return resamplePiecedCurves(pieced, yarnRadius, multiplier, scratch);
}

/** resampleCurves for curves kept as the chains they join; on the resampling module when one
 *  is given and usable. */
export function resamplePiecedCurves(
  curves: readonly PiecedCurve[],
  yarnRadius: number,
  multiplier: number,
  scratch?: ScratchBuffers,
  kernel?: CurveResampleKernel | null,
): Resampled[] {
  const spacing = resamplingSpacing(yarnRadius, multiplier);
  const cut = new DenseCut(0.01 * yarnRadius);
  if (kernel?.usable && chainPoints(curves) <= KERNEL_POINTS) {
    const sampled = resampleOnKernel(kernel, curves, spacing, cut, scratch);
    if (sampled !== null) return sampled;
  }
  const readers = curves.map((curve) => new CurveReader(curve.pieces));
  // The curve through the points is at least as long as the polyline through them: a bound on
  // the sampled count before any dense point is made.
  let atLeast = 0;
  for (const [i, curve] of readers.entries()) {
    if (curve.size < 2) throw new Error('resampling requires a chain with matching span ids');
    const chord = chordLength(curves[i]!.pieces);
    atLeast += sampleCount(chord, spacing);
    if (atLeast > MAX_CENTERLINE_POINTS) throw tooManyPoints(atLeast);
  }
  const poly = new Float64Array(12);
  let segments = 0;
  for (const curve of readers) segments += curve.size - 1;
  const allArcs = scratch?.float64('segment arcs', segments) ?? new Float64Array(segments);
  const allParts = scratch?.int32('segment parts', segments) ?? new Int32Array(segments);
  let densePoints = 0;
  let at = 0;
  const measured = readers.map((curve) => {
    const arcs = allArcs.subarray(at, at + curve.size - 1);
    const parts = allParts.subarray(at, at + curve.size - 1);
    at += curve.size - 1;
    const { length, dense } = denseLength(curve, cut, densePoints, poly, arcs, parts);
    densePoints += dense;
    return { length, arcs, parts };
  });
  const sampled = measured.reduce((sum, { length }) => sum + sampleCount(length, spacing), 0);
  if (sampled > MAX_CENTERLINE_POINTS) throw tooManyPoints(sampled);
  const allPoints = scratch?.float64('samples', sampled * 3) ?? new Float64Array(sampled * 3);
  const allSpans = scratch?.int32('sample spans', sampled) ?? new Int32Array(sampled);
  let written = 0;
  return readers.map((curve, i) => {
    const { length, arcs, parts } = measured[i]!;
    const count = sampleCount(length, spacing);
    const out = {
      points: allPoints.subarray(written * 3, (written + count) * 3),
      spanIds: allSpans.subarray(written, written + count),
    };
    written += count;
    return resampleDense(curve, length, arcs, parts, spacing, poly, out);
  });
}

/** The most chain points the resampling module is given: its memory never shrinks, so a page
 *  keeps the room of its largest call (about 46 bytes a point, ~92 MB here) for as long as it
 *  lives. Larger curves (far past an 80 x 80 chart's ~780,000 points) are resampled in script,
 *  whose buffers are let go after. */
const KERNEL_POINTS = 2_000_000;

function chainPoints(curves: readonly PiecedCurve[]): number {
  let points = 0;
  for (const curve of curves) for (const piece of curve.pieces) points += piece.spanIds.length;
  return points;
}

/** The resampling on the module, with the same refusals; null when the module stopped (it
 *  could not grow its memory), for this form to serve. */
function resampleOnKernel(
  kernel: CurveResampleKernel,
  curves: readonly PiecedCurve[],
  spacing: number,
  cut: DenseCut,
  scratch?: ScratchBuffers,
): Resampled[] | null {
  let answer;
  try {
    answer = kernel.resample(
      curves.map((curve) => curve.pieces),
      spacing,
      cut.bands(),
    );
  } catch {
    return null;
  }
  if (answer.kind === 'short-chain') throw new Error('resampling requires a chain with matching span ids');
  if (answer.kind === 'too-many-points') throw tooManyPoints(answer.count);
  const { points, spanIds, curveStarts } = answer;
  const sampled = spanIds.length;
  const allPoints = scratch?.float64('samples', sampled * 3) ?? new Float64Array(sampled * 3);
  const allSpans = scratch?.int32('sample spans', sampled) ?? new Int32Array(sampled);
  allPoints.set(points);
  allSpans.set(spanIds);
  return curves.map((_, c) => {
    const from = curveStarts[c]!;
    const to = curveStarts[c + 1]!;
    return { points: allPoints.subarray(from * 3, to * 3), spanIds: allSpans.subarray(from, to) };
  });
}

function tooManyPoints(count: number): Error {
  return new Error(
    `buildCenterlines: the yarn would need more than ${MAX_CENTERLINE_POINTS} centre-line points (${Number.isFinite(count) ? count : 'unbounded'}); use a thicker yarn or a lower subdivision`,
  );
}
