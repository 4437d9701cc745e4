// Column-major 4 x 4 matrices for the 3-D view and the export preview: the OpenGL forms of
// perspective and look-at (the camera looks down -Z), products, the inverse, points through a
// matrix, the six frustum planes, and the line indices along yarn curves. Pure.
export type Mat4 = Float32Array;
export type Vec3 = readonly [number, number, number];

export function identity(): Mat4 {
  const m = new Float32Array(16);
  m[0] = m[5] = m[10] = m[15] = 1;
  return m;
}

export function perspective(fovY: number, aspect: number, near: number, far: number): Mat4 {
  const f = 1 / Math.tan(fovY / 2);
  const m = new Float32Array(16);
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (far + near) / (near - far);
  m[11] = -1;
  m[14] = (2 * far * near) / (near - far);
  return m;
}

export function lookAt(eye: Vec3, target: Vec3, up: Vec3): Mat4 {
  let fx = eye[0] - target[0];
  let fy = eye[1] - target[1];
  let fz = eye[2] - target[2];
  const fl = Math.hypot(fx, fy, fz) || 1;
  fx /= fl;
  fy /= fl;
  fz /= fl;
  let sx = up[1] * fz - up[2] * fy;
  let sy = up[2] * fx - up[0] * fz;
  let sz = up[0] * fy - up[1] * fx;
  const sl = Math.hypot(sx, sy, sz) || 1;
  sx /= sl;
  sy /= sl;
  sz /= sl;
  const ux = fy * sz - fz * sy;
  const uy = fz * sx - fx * sz;
  const uz = fx * sy - fy * sx;
  const m = new Float32Array(16);
  m.set([sx, ux, fx, 0, sy, uy, fy, 0, sz, uz, fz, 0]);
  m[12] = -(sx * eye[0] + sy * eye[1] + sz * eye[2]);
  m[13] = -(ux * eye[0] + uy * eye[1] + uz * eye[2]);
  m[14] = -(fx * eye[0] + fy * eye[1] + fz * eye[2]);
  m[15] = 1;
  return m;
}

/** a x b. */
export function multiply(a: ArrayLike<number>, b: ArrayLike<number>): Mat4 {
  const m = new Float32Array(16);
  for (let c = 0; c < 4; c++) {
    for (let r = 0; r < 4; r++) {
      let sum = 0;
      for (let k = 0; k < 4; k++) sum += a[k * 4 + r]! * b[c * 4 + k]!;
      m[c * 4 + r] = sum;
    }
  }
  return m;
}

export function mat4Invert(m: ArrayLike<number>): Mat4 {
  const a = Array.from({ length: 16 }, (_, i) => m[i]!);
  const [a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33] = a as [
    number,
    number,
    number,
    number,
    number,
    number,
    number,
    number,
    number,
    number,
    number,
    number,
    number,
    number,
    number,
    number,
  ];
  const b00 = a00 * a11 - a01 * a10;
  const b01 = a00 * a12 - a02 * a10;
  const b02 = a00 * a13 - a03 * a10;
  const b03 = a01 * a12 - a02 * a11;
  const b04 = a01 * a13 - a03 * a11;
  const b05 = a02 * a13 - a03 * a12;
  const b06 = a20 * a31 - a21 * a30;
  const b07 = a20 * a32 - a22 * a30;
  const b08 = a20 * a33 - a23 * a30;
  const b09 = a21 * a32 - a22 * a31;
  const b10 = a21 * a33 - a23 * a31;
  const b11 = a22 * a33 - a23 * a32;
  const det = b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06;
  if (!(Math.abs(det) > 0)) throw new Error('mat4Invert: singular matrix');
  const d = 1 / det;
  return Float32Array.from([
    (a11 * b11 - a12 * b10 + a13 * b09) * d,
    (a02 * b10 - a01 * b11 - a03 * b09) * d,
    (a31 * b05 - a32 * b04 + a33 * b03) * d,
    (a22 * b04 - a21 * b05 - a23 * b03) * d,
    (a12 * b08 - a10 * b11 - a13 * b07) * d,
    (a00 * b11 - a02 * b08 + a03 * b07) * d,
    (a32 * b02 - a30 * b05 - a33 * b01) * d,
    (a20 * b05 - a22 * b02 + a23 * b01) * d,
    (a10 * b10 - a11 * b08 + a13 * b06) * d,
    (a01 * b08 - a00 * b10 - a03 * b06) * d,
    (a30 * b04 - a31 * b02 + a33 * b00) * d,
    (a21 * b02 - a20 * b04 - a23 * b00) * d,
    (a11 * b07 - a10 * b09 - a12 * b06) * d,
    (a00 * b09 - a01 * b07 + a02 * b06) * d,
    (a31 * b01 - a30 * b03 - a32 * b00) * d,
    (a20 * b03 - a21 * b01 + a22 * b00) * d,
  ]);
}

/** A point through a matrix, with the perspective divide. */
export function transformPoint(m: ArrayLike<number>, p: Vec3): [number, number, number] {
  const x = m[0]! * p[0] + m[4]! * p[1] + m[8]! * p[2] + m[12]!;
  const y = m[1]! * p[0] + m[5]! * p[1] + m[9]! * p[2] + m[13]!;
  const z = m[2]! * p[0] + m[6]! * p[1] + m[10]! * p[2] + m[14]!;
  const w = m[3]! * p[0] + m[7]! * p[1] + m[11]! * p[2] + m[15]!;
  return [x / w, y / w, z / w];
}

/** The six planes (a, b, c, d; inside where a x + b y + c z + d >= 0) of a view-projection:
 *  row 4 plus and minus rows 1, 2 and 3. */
export function frustumPlanes(mvp: ArrayLike<number>, out: Float32Array = new Float32Array(24)): Float32Array {
  if (out.length !== 24) throw new Error(`planes buffer must hold ${out.length} floats`);
  const row = (r: number, c: number) => mvp[c * 4 + r]!;
  let o = 0;
  for (let r = 0; r < 3; r++) {
    for (const sign of [1, -1]) {
      for (let c = 0; c < 4; c++) out[o + c] = row(3, c) + sign * row(r, c);
      o += 4;
    }
  }
  return out;
}

/** Index pairs (i, i + 1) along every curve. */
export function curveLineIndices(pointCount: number, curveLengths: ArrayLike<number>): Uint32Array {
  let covered = 0;
  let pairs = 0;
  for (let c = 0; c < curveLengths.length; c++) {
    const n = curveLengths[c]!;
    covered += n;
    pairs += Math.max(0, n - 1);
  }
  if (covered !== pointCount) throw new Error(`curveLineIndices: curves cover ${covered} of ${pointCount} points`);
  const out = new Uint32Array(pairs * 2);
  let start = 0;
  let o = 0;
  for (let c = 0; c < curveLengths.length; c++) {
    const n = curveLengths[c]!;
    for (let i = start; i < start + n - 1; i++) {
      out[o++] = i;
      out[o++] = i + 1;
    }
    start += n;
  }
  return out;
}
