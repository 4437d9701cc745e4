// The cubic Hermite curve between two points with their end tangents, in any dimension.

/** The point at `t` in [0, 1] of the curve from a to b leaving along ta and arriving along tb,
 *  each tangent scaled by its own factor. */
export function hermitePoint(
  a: readonly number[],
  b: readonly number[],
  ta: readonly number[],
  tb: readonly number[],
  t: number,
  scaleA = 1,
  scaleB = 1,
): number[] {
  const t2 = t * t;
  const t3 = t2 * t;
  const h00 = 2 * t3 - 3 * t2 + 1;
  const h10 = t3 - 2 * t2 + t;
  const h01 = -2 * t3 + 3 * t2;
  const h11 = t3 - t2;
  return a.map((_, c) => h00 * a[c]! + h10 * ta[c]! * scaleA + h01 * b[c]! + h11 * tb[c]! * scaleB);
}
