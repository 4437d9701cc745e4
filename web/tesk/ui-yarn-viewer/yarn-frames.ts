// The per-vertex frames of the yarn tubes: position, normal, binormal and accumulated ply
// twist (10 floats a vertex). A rebuild seeds each rod's first normal and parallel-transports
// it along the rod; simulation orientations turn the base frames; plain updates transport each
// vertex's own normal so frames stay steady between frames. Also the culling chunks' boxes.
// Pure (no WebGL).
import type { YarnRod } from './yarn-rod.ts';

export const FRAME_FLOATS = 10;
export const CULL_CHUNK = 512;

type V3 = [number, number, number];

function perpendicularFallback(tx: number, ty: number, tz: number): V3 {
  const v: V3 = Math.abs(tx) < 0.9 ? [0, -tz, ty] : [tz, 0, -tx];
  const l = Math.hypot(v[0], v[1], v[2]);
  if (!(l >= 1e-10)) throw new Error('degenerate tangent while seeding the yarn frame');
  return [v[0] / l, v[1] / l, v[2] / l];
}

// n made perpendicular to t and normalised; null when it vanishes.
function orthonormal(n: V3, t: V3, min: number): V3 | null {
  const d = n[0] * t[0] + n[1] * t[1] + n[2] * t[2];
  const x = n[0] - d * t[0];
  const y = n[1] - d * t[1];
  const z = n[2] - d * t[2];
  const l = Math.hypot(x, y, z);
  return l < min ? null : [x / l, y / l, z / l];
}

// The minimal rotation taking unit a to unit b, applied to v (Rodrigues).
function transport(v: V3, a: V3, b: V3): V3 {
  const cx = a[1] * b[2] - a[2] * b[1];
  const cy = a[2] * b[0] - a[0] * b[2];
  const cz = a[0] * b[1] - a[1] * b[0];
  const s = Math.hypot(cx, cy, cz);
  if (s < 1e-10) return v;
  const c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const kx = cx / s;
  const ky = cy / s;
  const kz = cz / s;
  const kv = kx * v[0] + ky * v[1] + kz * v[2];
  const crx = ky * v[2] - kz * v[1];
  const cry = kz * v[0] - kx * v[2];
  const crz = kx * v[1] - ky * v[0];
  return [
    v[0] * c + crx * s + kx * kv * (1 - c),
    v[1] * c + cry * s + ky * kv * (1 - c),
    v[2] * c + crz * s + kz * kv * (1 - c),
  ];
}

function rotateByQuat(v: V3, q: readonly number[]): V3 {
  const [x, y, z, w] = q as [number, number, number, number];
  const tx = 2 * (y * v[2] - z * v[1]);
  const ty = 2 * (z * v[0] - x * v[2]);
  const tz = 2 * (x * v[1] - y * v[0]);
  return [v[0] + w * tx + (y * tz - z * ty), v[1] + w * ty + (z * tx - x * tz), v[2] + w * tz + (x * ty - y * tx)];
}

// a x b, Hamilton product, (x, y, z, w).
function quatMul(a: readonly number[], b: readonly number[]): number[] {
  const [ax, ay, az, aw] = a as [number, number, number, number];
  const [bx, by, bz, bw] = b as [number, number, number, number];
  return [
    aw * bx + ax * bw + ay * bz - az * by,
    aw * by - ax * bz + ay * bw + az * bx,
    aw * bz + ax * by - ay * bx + az * bw,
    aw * bw - ax * bx - ay * by - az * bz,
  ];
}

export class YarnFrames {
  readonly vertexCount: number;
  readonly data: Float32Array;
  private readonly seeds: (V3 | null)[];
  private baseNormals: Float32Array | null = null;
  private baseBinormals: Float32Array | null = null;
  private q0: Float32Array | null = null;
  private rebuilt = false;
  // Per chunk: min xyz, max xyz.
  readonly boxes: Float32Array;

  constructor(readonly rods: readonly YarnRod[]) {
    this.vertexCount = rods.reduce((n, rod) => Math.max(n, rod.vertStart + rod.vertCount), 0);
    this.data = new Float32Array(this.vertexCount * FRAME_FLOATS);
    this.seeds = rods.map(() => null);
    this.boxes = new Float32Array(this.chunkCount * 6);
  }

  get chunkCount(): number {
    return Math.max(0, Math.ceil((this.vertexCount - 1) / CULL_CHUNK));
  }

  get segmentCount(): number {
    return this.vertexCount - this.rods.length;
  }

  baseFrameNormals(): Float32Array {
    if (!this.baseNormals) throw new Error('getSimFrameBaseNormals called before base frames were built');
    return this.baseNormals.slice();
  }

  twistAngles(): Float32Array {
    const out = new Float32Array(this.vertexCount);
    for (let v = 0; v < this.vertexCount; v++) out[v] = this.data[v * FRAME_FLOATS + 9]!;
    return out;
  }

  update(positions: ArrayLike<number>, rebuild: boolean, orientations?: ArrayLike<number>): void {
    if (positions.length < this.vertexCount * 3) {
      throw new Error(`There are ${positions.length / 3} yarn points where the renderer needs ${this.vertexCount}.`);
    }
    const rebuilding = rebuild || !this.rebuilt;
    if (!rebuilding && orientations && orientations.length !== this.segmentCount * 4) {
      throw new Error(`simOrientations has ${orientations.length / 4} quats for ${this.segmentCount} segments`);
    }
    if (rebuilding) {
      this.baseNormals = new Float32Array(this.vertexCount * 3);
      this.baseBinormals = new Float32Array(this.vertexCount * 3);
      this.q0 = null;
    } else if (orientations && !this.q0) {
      // The first orientations after a rebuild are the rest orientations: frames stay put.
      this.q0 = Float32Array.from(orientations);
    }
    const d = this.data;
    this.rods.forEach((rod, r) => {
      if (rod.vertCount < 2) return;
      const a = rod.vertStart;
      const b = rod.vertStart + rod.vertCount;
      let prevT: V3 | null = null;
      let prevN: V3 | null = null;
      let arc = 0;
      for (let v = a; v < b; v++) {
        const i = v === b - 1 ? v - 1 : v;
        let tx = positions[3 * i + 3]! - positions[3 * i]!;
        let ty = positions[3 * i + 4]! - positions[3 * i + 1]!;
        let tz = positions[3 * i + 5]! - positions[3 * i + 2]!;
        const tl = Math.hypot(tx, ty, tz);
        if (tl < 1e-10) [tx, ty, tz] = [1, 0, 0];
        else [tx, ty, tz] = [tx / tl, ty / tl, tz / tl];
        const t: V3 = [tx, ty, tz];
        let n: V3;
        if (rebuilding) {
          if (v === a) {
            n = (this.seeds[r] && orthonormal(this.seeds[r]!, t, 1e-6)) || perpendicularFallback(tx, ty, tz);
            this.seeds[r] = n;
            arc = 0;
          } else {
            n = orthonormal(transport(prevN!, prevT!, t), t, 1e-12) ?? perpendicularFallback(tx, ty, tz);
            arc += Math.hypot(
              positions[3 * v]! - positions[3 * v - 3]!,
              positions[3 * v + 1]! - positions[3 * v - 2]!,
              positions[3 * v + 2]! - positions[3 * v - 1]!,
            );
          }
          d[v * FRAME_FLOATS + 9] = arc * 2 * Math.PI * rod.plyTwistPerUnit;
        } else if (orientations && this.q0) {
          const s = Math.min(v - r, b - 2 - r);
          const q = Array.from({ length: 4 }, (_, k) => orientations[s * 4 + k]!);
          const q0 = this.q0;
          const conj = [-q0[s * 4]!, -q0[s * 4 + 1]!, -q0[s * 4 + 2]!, q0[s * 4 + 3]!];
          const base = this.baseNormals!;
          const rotated = rotateByQuat([base[3 * v]!, base[3 * v + 1]!, base[3 * v + 2]!], quatMul(q, conj));
          n = orthonormal(rotated, t, 1e-12) ?? perpendicularFallback(tx, ty, tz);
        } else {
          const o = v * FRAME_FLOATS;
          const on: V3 = [d[o + 3]!, d[o + 4]!, d[o + 5]!];
          const ob: V3 = [d[o + 6]!, d[o + 7]!, d[o + 8]!];
          const ot: V3 = [ob[1] * on[2] - ob[2] * on[1], ob[2] * on[0] - ob[0] * on[2], ob[0] * on[1] - ob[1] * on[0]];
          const tl2 = Math.hypot(ot[0], ot[1], ot[2]);
          const prev: V3 = tl2 > 1e-10 ? [-ot[0] / tl2, -ot[1] / tl2, -ot[2] / tl2] : t;
          n = orthonormal(transport(on, prev, t), t, 1e-12) ?? perpendicularFallback(tx, ty, tz);
        }
        const bx = ty * n[2] - tz * n[1];
        const by = tz * n[0] - tx * n[2];
        const bz = tx * n[1] - ty * n[0];
        const o = v * FRAME_FLOATS;
        d[o] = positions[3 * v]!;
        d[o + 1] = positions[3 * v + 1]!;
        d[o + 2] = positions[3 * v + 2]!;
        d[o + 3] = n[0];
        d[o + 4] = n[1];
        d[o + 5] = n[2];
        d[o + 6] = bx;
        d[o + 7] = by;
        d[o + 8] = bz;
        if (rebuilding) {
          this.baseNormals!.set(n, 3 * v);
          this.baseBinormals!.set([bx, by, bz], 3 * v);
        }
        prevT = t;
        prevN = n;
      }
    });
    this.rebuilt = true;
    this.computeBoxes(d, FRAME_FLOATS);
  }

  /** A finished frame buffer from a GPU back end. */
  setVertData(vertData: ArrayLike<number>): void {
    if (vertData.length !== this.vertexCount * FRAME_FLOATS) {
      throw new Error(`sim vertData has ${vertData.length / FRAME_FLOATS} verts, mesh has ${this.vertexCount}`);
    }
    this.data.set(vertData);
    this.computeBoxes(this.data, FRAME_FLOATS);
  }

  private computeBoxes(src: ArrayLike<number>, stride: number): void {
    for (let c = 0; c < this.chunkCount; c++) {
      const lo = [Infinity, Infinity, Infinity];
      const hi = [-Infinity, -Infinity, -Infinity];
      const end = Math.min((c + 1) * CULL_CHUNK, this.vertexCount - 1);
      for (let v = c * CULL_CHUNK; v <= end; v++) {
        for (let k = 0; k < 3; k++) {
          const x = src[v * stride + k]!;
          if (x < lo[k]!) lo[k] = x;
          if (x > hi[k]!) hi[k] = x;
        }
      }
      this.boxes.set([lo[0]!, lo[1]!, lo[2]!, hi[0]!, hi[1]!, hi[2]!], c * 6);
    }
  }
}

/** The runs of chunks one draw each: visible chunks joined across up to `bridge` culled ones. */
export function drawRuns(visible: readonly boolean[], bridge = 4): [number, number][] {
  const runs: [number, number][] = [];
  let start = -1;
  let lastVisible = -1;
  for (let c = 0; c < visible.length; c++) {
    if (visible[c]) {
      if (start < 0) start = c;
      lastVisible = c;
    } else if (start >= 0 && c - lastVisible > bridge) {
      runs.push([start, lastVisible]);
      start = -1;
    }
  }
  if (start >= 0) runs.push([start, lastVisible]);
  return runs;
}

/** Whether a box grown by `grow` lies wholly behind one of the planes. */
export function boxCulled(planes: ArrayLike<number>, box: ArrayLike<number>, offset: number, grow: number): boolean {
  for (let p = 0; p < 6; p++) {
    const a = planes[p * 4]!;
    const b = planes[p * 4 + 1]!;
    const c = planes[p * 4 + 2]!;
    const dd = planes[p * 4 + 3]!;
    const x = a >= 0 ? box[offset + 3]! + grow : box[offset]! - grow;
    const y = b >= 0 ? box[offset + 4]! + grow : box[offset + 1]! - grow;
    const z = c >= 0 ? box[offset + 5]! + grow : box[offset + 2]! - grow;
    if (a * x + b * y + c * z + dd < 0) return true;
  }
  return false;
}
