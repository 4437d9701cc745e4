// The curves editor's model: normalising control points, the natural cubic spline through
// them sampled into a lookup table, reading the table back, and the bounds a point may move
// within. Pure functions over plain {x, y} records.

export interface CurvePoint {
  x: number;
  y: number;
}

export const MIN_POINT_DISTANCE = 0.001;
const TINY = 1e-6;
const clamp01 = (n: number) => Math.min(1, Math.max(0, n));

// Clamped to the unit square, sorted by x, with (0, 0) and (1, 1) added where the ends lack.
export function normalizePoints(points: readonly CurvePoint[]): CurvePoint[] {
  const out = points.map((p) => ({ x: clamp01(p.x), y: clamp01(p.y) })).sort((a, b) => a.x - b.x);
  if (out.length === 0 || out[0]!.x > 0) out.unshift({ x: 0, y: 0 });
  if (out[out.length - 1]!.x < 1) out.push({ x: 1, y: 1 });
  return out;
}

// Second derivatives of the natural cubic spline (zero at both ends), by the tridiagonal sweep.
function secondDerivatives(xs: readonly number[], ys: readonly number[]): number[] {
  const r = xs.length;
  const m = new Array<number>(r).fill(0);
  const u = new Array<number>(r).fill(0);
  const d = new Array<number>(r).fill(0);
  for (let i = 1; i <= r - 2; i++) {
    const sigma = (xs[i]! - xs[i - 1]!) / Math.max(TINY, xs[i + 1]! - xs[i - 1]!);
    const p = sigma * u[i - 1]! + 2;
    u[i] = (sigma - 1) / p;
    const delta =
      (ys[i + 1]! - ys[i]!) / Math.max(TINY, xs[i + 1]! - xs[i]!) -
      (ys[i]! - ys[i - 1]!) / Math.max(TINY, xs[i]! - xs[i - 1]!);
    d[i] = ((6 * delta) / Math.max(TINY, xs[i + 1]! - xs[i - 1]!) - sigma * d[i - 1]!) / p;
  }
  m[r - 1] = 0;
  for (let i = r - 2; i >= 0; i--) m[i] = u[i]! * m[i + 1]! + d[i]!;
  return m;
}

// The curve through already normalised points, sampled at size evenly spaced x in [0, 1].
export function buildLut(points: readonly CurvePoint[], size: number): Float32Array {
  const lut = new Float32Array(size);
  const r = points.length;
  const denominator = Math.max(1, size - 1);
  if (r === 0) {
    for (let j = 0; j < size; j++) lut[j] = j / denominator;
    return lut;
  }
  if (r === 1) return lut.fill(clamp01(points[0]!.y));
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const m = secondDerivatives(xs, ys);
  for (let j = 0; j < size; j++) {
    const x = j / denominator;
    let lo = 0;
    let hi = r - 1;
    while (hi - lo > 1) {
      const mid = Math.floor((lo + hi) / 2);
      if (xs[mid]! > x) hi = mid;
      else lo = mid;
    }
    hi = Math.min(r - 1, lo + 1);
    const h = Math.max(TINY, xs[hi]! - xs[lo]!);
    const a = (xs[hi]! - x) / h;
    const b = (x - xs[lo]!) / h;
    const y = a * ys[lo]! + b * ys[hi]! + (((a ** 3 - a) * m[lo]! + (b ** 3 - b) * m[hi]!) * h * h) / 6;
    lut[j] = clamp01(y);
  }
  return lut;
}

// The curve at t, read from the table with linear interpolation between entries.
export function evaluateLut(lut: Float32Array, t: number): number {
  const size = lut.length;
  if (size === 0) return clamp01(t);
  const s = clamp01(t) * (size - 1);
  const i = Math.floor(s);
  if (i >= size - 1) return lut[size - 1]!;
  const f = s - i;
  return lut[i]! * (1 - f) + lut[i + 1]! * f;
}

// Whether the point at index is an end point that only moves vertically.
export function isLockedEnd(index: number, count: number, lockEndpoints: boolean): boolean {
  return lockEndpoints && (index === 0 || index === count - 1);
}

// The x range a point may take: between its neighbours (kept MIN_POINT_DISTANCE away), or 0
// and 1 where it has none; a locked end keeps its x.
export function xBounds(points: readonly CurvePoint[], index: number, lockEndpoints: boolean): [number, number] {
  const point = points[index]!;
  if (isLockedEnd(index, points.length, lockEndpoints)) return [point.x, point.x];
  const before = points[index - 1];
  const after = points[index + 1];
  return [before ? before.x + MIN_POINT_DISTANCE : 0, after ? after.x - MIN_POINT_DISTANCE : 1];
}

// Moves the point at index to (x, y) within its bounds; answers the new list.
export function movePoint(
  points: readonly CurvePoint[],
  index: number,
  x: number,
  y: number,
  lockEndpoints: boolean,
): CurvePoint[] {
  const [low, high] = xBounds(points, index, lockEndpoints);
  return points.map((p, i) => (i === index ? { x: Math.min(high, Math.max(low, x)), y: clamp01(y) } : p));
}

// The index a point at x would take, or nothing when a point lies within MIN_POINT_DISTANCE.
export function insertionIndex(points: readonly CurvePoint[], x: number): number | undefined {
  if (points.some((p) => Math.abs(p.x - x) <= MIN_POINT_DISTANCE)) return undefined;
  const after = points.findIndex((p) => p.x > x);
  return after < 0 ? points.length : after;
}
