// The exported yarn and the tube mesh as plain typed arrays, their checks, and the move of
// chart-unit positions into the export frame (metres around a centre).

/** The writers' input: curves of points in metres around the export centre. */
export interface YarnCurves {
  positions: Float32Array;
  curveLengths: Uint32Array;
  // One radius per curve, in metres.
  radii: Float32Array;
  // r, g, b per point, sRGB 0..1.
  colors: Float32Array;
}

export interface TriangleMesh {
  positions: Float32Array;
  normals: Float32Array;
  colors: Float32Array;
  indices: Uint32Array;
}

export interface ExportFrame {
  centre: readonly [number, number, number];
  metresPerUnit: number;
}

export function boundsCentre(positions: ArrayLike<number>): [number, number, number] {
  const n = positions.length;
  if (n === 0 || n % 3 !== 0) throw new Error(`boundsCentre: bad positions length ${n}`);
  const low = [Infinity, Infinity, Infinity];
  const high = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < n; i += 3) {
    for (let k = 0; k < 3; k++) {
      const v = positions[i + k]!;
      if (!Number.isFinite(v)) throw new Error(`boundsCentre: non-finite coordinate at point ${i / 3}`);
      if (v < low[k]!) low[k] = v;
      if (v > high[k]!) high[k] = v;
    }
  }
  return [(low[0]! + high[0]!) / 2, (low[1]! + high[1]!) / 2, (low[2]! + high[2]!) / 2];
}

export function toExportFrame(positions: ArrayLike<number>, frame: ExportFrame): Float32Array {
  const { centre, metresPerUnit } = frame;
  if (!(metresPerUnit > 0)) throw new Error(`toExportFrame: metresPerUnit ${metresPerUnit} is not positive`);
  const out = new Float32Array(positions.length);
  for (let i = 0; i < positions.length; i += 3) {
    out[i] = (positions[i]! - centre[0]) * metresPerUnit;
    out[i + 1] = (positions[i + 1]! - centre[1]) * metresPerUnit;
    out[i + 2] = (positions[i + 2]! - centre[2]) * metresPerUnit;
  }
  return out;
}

export function checkYarnCurves(yarn: YarnCurves): void {
  const { positions, curveLengths, radii, colors } = yarn;
  if (positions.length % 3 !== 0) {
    throw new Error(`yarn curves: positions length ${positions.length} is not a multiple of 3`);
  }
  const points = positions.length / 3;
  if (curveLengths.length === 0) throw new Error('yarn curves: no curves');
  if (radii.length !== curveLengths.length) {
    throw new Error(`yarn curves: ${radii.length} radii for ${curveLengths.length} curves`);
  }
  if (colors.length !== positions.length) {
    throw new Error(`yarn curves: ${colors.length / 3} colours for ${points} points`);
  }
  let sum = 0;
  for (let c = 0; c < curveLengths.length; c++) {
    const n = curveLengths[c]!;
    if (n < 2) throw new Error(`yarn curves: curve ${c} has ${n} points`);
    const r = radii[c]!;
    if (!(r > 0) || !Number.isFinite(r)) throw new Error(`yarn curves: curve ${c} radius ${r} is not positive`);
    sum += n;
  }
  if (sum !== points) throw new Error(`yarn curves: curve lengths sum to ${sum} points, positions hold ${points}`);
}

export function checkTriangleMesh(mesh: TriangleMesh): void {
  const { positions, normals, colors, indices } = mesh;
  if (positions.length % 3 !== 0) {
    throw new Error(`mesh: positions length ${positions.length} is not a multiple of 3`);
  }
  const vertices = positions.length / 3;
  if (normals.length !== positions.length)
    throw new Error(`mesh: ${normals.length / 3} normals for ${vertices} vertices`);
  if (colors.length !== positions.length)
    throw new Error(`mesh: ${colors.length / 3} colours for ${vertices} vertices`);
  if (indices.length === 0 || indices.length % 3 !== 0) {
    throw new Error(`mesh: index count ${indices.length} is not a positive multiple of 3`);
  }
  for (let i = 0; i < indices.length; i++) {
    if (indices[i]! >= vertices) throw new Error(`mesh: index ${indices[i]} out of range for ${vertices} vertices`);
  }
}
