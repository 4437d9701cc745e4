// Where a template lands on a face of the mesh: its corners, normal, port points and the map
// of control points (bilinear, or the folded surface of a cable column).
import type { MeshFace } from './mesh-types.ts';
import type { ControlPoint, PortLocation } from './tangle-types.ts';

export type Vec3 = [number, number, number];

const sub = (a: Vec3, b: Vec3): Vec3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const add = (a: Vec3, b: Vec3): Vec3 => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const scale = (a: Vec3, s: number): Vec3 => [a[0] * s, a[1] * s, a[2] * s];
const dot = (a: Vec3, b: Vec3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a: Vec3, b: Vec3): Vec3 => [
  a[1] * b[2] - a[2] * b[1],
  a[2] * b[0] - a[0] * b[2],
  a[0] * b[1] - a[1] * b[0],
];
const norm = (a: Vec3) => Math.hypot(a[0], a[1], a[2]);
const lerp = (a: Vec3, b: Vec3, t: number): Vec3 => [
  a[0] + (b[0] - a[0]) * t,
  a[1] + (b[1] - a[1]) * t,
  a[2] + (b[2] - a[2]) * t,
];

export function unitOr(a: Vec3, fallback: Vec3): Vec3 {
  const len = norm(a);
  return len < 1e-12 ? fallback : scale(a, 1 / len);
}

// Where a frame keeps its corners and normal: bl, br, tl, tr, normal, three numbers each.
const BL = 0;
const BR = 3;
const TL = 6;
const TR = 9;
const NORMAL = 12;

export class FaceFrame {
  /** Numbers a frame keeps in its table. */
  static readonly TABLE_STRIDE = 15;
  /** The two halves of a folded (cable) face, HALF_STRIDE numbers each: bl, br, tl, tr and
   *  normal, three numbers each, then the bulge; null for a flat face. */
  private readonly halves: Float64Array | null;

  /** The frame keeps its corners in `table` from `offset` on: a composition gives all its
   *  frames one table rather than five small arrays each. Given `positions` (x, y, z per node,
   *  as `at` reads them), the corners are read from there without a vector each. */
  constructor(
    readonly face: MeshFace,
    private readonly at: (node: number) => Vec3,
    private readonly table: Float64Array = new Float64Array(FaceFrame.TABLE_STRIDE),
    private readonly offset = 0,
    positions?: ArrayLike<number>,
  ) {
    const bottom = face.bottomNodes;
    const top = face.topNodes;
    this.corner(BL, bottom[0]!, positions);
    this.corner(BR, bottom[bottom.length - 1]!, positions);
    this.corner(TL, top[0]!, positions);
    this.corner(TR, top[top.length - 1]!, positions);
    // unitOr(cross(sub(br, bl), sub(tl, bl)), [0, 0, 1]) without its four arrays.
    const e0 = table[offset + BR]! - table[offset + BL]!;
    const e1 = table[offset + BR + 1]! - table[offset + BL + 1]!;
    const e2 = table[offset + BR + 2]! - table[offset + BL + 2]!;
    const f0 = table[offset + TL]! - table[offset + BL]!;
    const f1 = table[offset + TL + 1]! - table[offset + BL + 1]!;
    const f2 = table[offset + TL + 2]! - table[offset + BL + 2]!;
    const n0 = e1 * f2 - e2 * f1;
    const n1 = e2 * f0 - e0 * f2;
    const n2 = e0 * f1 - e1 * f0;
    const length = Math.hypot(n0, n1, n2);
    const unit = 1 / length;
    const flat = length < 1e-12;
    table[offset + NORMAL] = flat ? 0 : n0 * unit;
    table[offset + NORMAL + 1] = flat ? 0 : n1 * unit;
    table[offset + NORMAL + 2] = flat ? 1 : n2 * unit;
    this.halves =
      face.depthSign !== undefined ? packHalves(this.foldedHalves(this.bl, this.br, this.tl, this.tr)) : null;
  }

  /** Node `node`'s position into corner `which` of the table. */
  private corner(which: number, node: number, positions: ArrayLike<number> | undefined): void {
    const at = this.offset + which;
    if (positions !== undefined) {
      this.table[at] = positions[node * 3]!;
      this.table[at + 1] = positions[node * 3 + 1]!;
      this.table[at + 2] = positions[node * 3 + 2]!;
      return;
    }
    const p = this.at(node);
    this.table[at] = p[0];
    this.table[at + 1] = p[1];
    this.table[at + 2] = p[2];
  }

  /** Corner or normal `which` (BL, BR, TL, TR, NORMAL) as a new vector. */
  private vector(which: number): Vec3 {
    const at = this.offset + which;
    return [this.table[at]!, this.table[at + 1]!, this.table[at + 2]!];
  }

  get bl(): Vec3 {
    return this.vector(BL);
  }

  get br(): Vec3 {
    return this.vector(BR);
  }

  get tl(): Vec3 {
    return this.vector(TL);
  }

  get tr(): Vec3 {
    return this.vector(TR);
  }

  get normal(): Vec3 {
    return this.vector(NORMAL);
  }

  /** The point a share t of the way from corner a to corner b, into out. */
  private betweenInto(a: number, b: number, t: number, out: Vec3): void {
    const q = this.table;
    const i = this.offset + a;
    const j = this.offset + b;
    out[0] = q[i]! + (q[j]! - q[i]!) * t;
    out[1] = q[i + 1]! + (q[j + 1]! - q[i + 1]!) * t;
    out[2] = q[i + 2]! + (q[j + 2]! - q[i + 2]!) * t;
  }

  private foldedHalves(bl: Vec3, br: Vec3, tl: Vec3, tr: Vec3) {
    const face = this.face;
    if (face.cableMidNodes === undefined) {
      throw new Error(`cable face ${face.stitchId} (depthSign set) lacks cableMidNodes`);
    }
    if (face.bottomNodes.length !== 2 || face.topNodes.length !== 2) {
      throw new Error(`cable face ${face.stitchId} is not a 1→1 quad`);
    }
    const ml = this.at(face.cableMidNodes[0]);
    const mr = this.at(face.cableMidNodes[1]);
    const half = (bl: Vec3, br: Vec3, tl: Vec3, tr: Vec3) => {
      const e1 = sub(br, bl);
      const e2 = sub(tr, tl);
      const l1 = norm(e1);
      const l2 = norm(e2);
      if (l1 <= 1e-12 || l2 <= 1e-12) throw new Error(`degenerate half-quad edge on cable face ${face.stitchId}`);
      const u1 = scale(e1, 1 / l1);
      const u2 = scale(e2, 1 / l2);
      const cos = Math.max(-1, Math.min(1, dot(u1, u2)));
      let bulge = 0;
      if (!(cos > 1 - 1e-9)) {
        const U = add(u1, u2);
        const lu = norm(U);
        if (lu <= 1e-12) throw new Error(`half-quad edges reverse on cable face ${face.stitchId}`);
        const W = scale(sub(add(tl, tr), add(bl, br)), 0.5);
        bulge = (Math.abs(dot(W, U)) / lu / 2) * Math.tan(Math.acos(cos) / 4);
      }
      return { bl, br, tl, tr, normal: unitOr(cross(sub(br, bl), sub(tl, bl)), [0, 0, 1]), bulge };
    };
    return [half(bl, br, ml, mr), half(ml, mr, tl, tr)];
  }

  /** The folded surface lifted by `offset` along the surface's own normal, into out. The
   *  normal is taken across four surface points 0.02 either side in u and in the half's own
   *  coordinate; all five are worked out here in locals (a cable face maps every control
   *  point this way). */
  private foldedOffsetInto(u: number, v: number, offset: number, out: Float64Array | Vec3): void {
    const q = this.halves!;
    const lower = v < 0.5;
    const h = lower ? 0 : HALF_STRIDE;
    const s = lower ? 2 * v : 2 * v - 1;
    const k = 4 * s * (1 - s) * q[h + BULGE]!;
    if (offset === 0) {
      out[0] = folded(q, h, 0, u, s, k);
      out[1] = folded(q, h, 1, u, s, k);
      out[2] = folded(q, h, 2, u, s, k);
      return;
    }
    // The probes across the half's coordinate stay on the half, clamped at its edges, where
    // the surface is read as at any v (the upper half from v = 0.5 on).
    const va = halfToV(lower, s + 0.02);
    const vb = halfToV(lower, s - 0.02);
    const ha = va < 0.5 ? 0 : HALF_STRIDE;
    const hb = vb < 0.5 ? 0 : HALF_STRIDE;
    const sa = va < 0.5 ? 2 * va : 2 * va - 1;
    const sb = vb < 0.5 ? 2 * vb : 2 * vb - 1;
    const ka = 4 * sa * (1 - sa) * q[ha + BULGE]!;
    const kb = 4 * sb * (1 - sb) * q[hb + BULGE]!;
    // The point and its four probes, coordinate by coordinate: each the bilinear map of its
    // half, then its bulge, as folded() works it out, inlined here (every control point of a
    // cable face comes this way).
    const ua = u + 0.02;
    const ub = u - 0.02;
    const P = FOLDED_PROBES;
    for (let i = 0; i < 3; i++) {
      const bl = q[h + BL + i]!;
      const br = q[h + BR + i]!;
      const tl = q[h + TL + i]!;
      const tr = q[h + TR + i]!;
      const nk = q[h + NORMAL + i]!;
      const low = bl + (br - bl) * u;
      P[i] = low + (tl + (tr - tl) * u - low) * s + nk * k;
      const lowA = bl + (br - bl) * ua;
      const lowB = bl + (br - bl) * ub;
      P[3 + i] = lowA + (tl + (tr - tl) * ua - lowA) * s + nk * k - (lowB + (tl + (tr - tl) * ub - lowB) * s + nk * k);
      const blA = q[ha + BL + i]!;
      const tlA = q[ha + TL + i]!;
      const lowV = blA + (q[ha + BR + i]! - blA) * u;
      const blB = q[hb + BL + i]!;
      const tlB = q[hb + TL + i]!;
      const lowW = blB + (q[hb + BR + i]! - blB) * u;
      P[6 + i] =
        lowV +
        (tlA + (q[ha + TR + i]! - tlA) * u - lowV) * sa +
        q[ha + NORMAL + i]! * ka -
        (lowW + (tlB + (q[hb + TR + i]! - tlB) * u - lowW) * sb + q[hb + NORMAL + i]! * kb);
    }
    const du0 = P[3]!;
    const du1 = P[4]!;
    const du2 = P[5]!;
    const dv0 = P[6]!;
    const dv1 = P[7]!;
    const dv2 = P[8]!;
    const n0 = du1 * dv2 - du2 * dv1;
    const n1 = du2 * dv0 - du0 * dv2;
    const n2 = du0 * dv1 - du1 * dv0;
    const len = Math.hypot(n0, n1, n2);
    if (!(len > 0)) throw new Error(`degenerate map normal on cable face ${this.face.stitchId}`);
    const f = offset / len;
    out[0] = P[0]! + n0 * f;
    out[1] = P[1]! + n1 * f;
    out[2] = P[2]! + n2 * f;
  }

  /** A control point on the face, lifted by z yarn radii. */
  mapControl(p: ControlPoint, r: number): Vec3 {
    const out: Vec3 = [0, 0, 0];
    this.mapControlInto(p, r, out);
    return out;
  }

  mapControlInto(p: ControlPoint, r: number, out: Vec3): void {
    if (this.halves !== null) {
      this.foldedOffsetInto(p.u, p.v, p.z * r, out);
      return;
    }
    const u = p.u;
    const v = p.v;
    this.bilinearInto((1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v, p.z * r, out);
  }

  /** mapControlInto for control point i of a segment, from its weights (see controlWeights). */
  mapWeightedInto(weights: Float64Array, i: number, r: number, out: Vec3): void {
    const w = i * WEIGHTS_STRIDE;
    if (this.halves !== null) {
      this.foldedOffsetInto(weights[w + 4]!, weights[w + 5]!, weights[w + 6]! * r, out);
      return;
    }
    this.bilinearInto(weights[w]!, weights[w + 1]!, weights[w + 2]!, weights[w + 3]!, weights[w + 6]! * r, out);
  }

  /** Whether the face maps through the folded surface of a cable column. */
  get folded(): boolean {
    return this.halves !== null;
  }

  /**
   * mapWeightedInto for control points 0 to n - 1 of a face that is not folded, point i into
   * out[at + 3 i]: the corners and normal read once for the whole segment.
   */
  mapFlatRunInto(weights: Float64Array, n: number, r: number, out: Float64Array, at: number): void {
    const q = this.table;
    const o = this.offset;
    const blx = q[o + BL]!;
    const bly = q[o + BL + 1]!;
    const blz = q[o + BL + 2]!;
    const brx = q[o + BR]!;
    const bry = q[o + BR + 1]!;
    const brz = q[o + BR + 2]!;
    const tlx = q[o + TL]!;
    const tly = q[o + TL + 1]!;
    const tlz = q[o + TL + 2]!;
    const trx = q[o + TR]!;
    const try_ = q[o + TR + 1]!;
    const trz = q[o + TR + 2]!;
    const nx = q[o + NORMAL]!;
    const ny = q[o + NORMAL + 1]!;
    const nz = q[o + NORMAL + 2]!;
    for (let i = 0; i < n; i++) {
      const w = i * WEIGHTS_STRIDE;
      const a = weights[w]!;
      const b = weights[w + 1]!;
      const c = weights[w + 2]!;
      const d = weights[w + 3]!;
      const lift = weights[w + 6]! * r;
      const k = at + i * 3;
      out[k] = a * blx + b * brx + c * tlx + d * trx + nx * lift;
      out[k + 1] = a * bly + b * bry + c * tly + d * try_ + ny * lift;
      out[k + 2] = a * blz + b * brz + c * tlz + d * trz + nz * lift;
    }
  }

  /** The corners weighed a, b, c, d (bl, br, tl, tr), lifted along the normal. */
  private bilinearInto(a: number, b: number, c: number, d: number, lift: number, out: Vec3): void {
    const q = this.table;
    const o = this.offset;
    out[0] = a * q[o + BL]! + b * q[o + BR]! + c * q[o + TL]! + d * q[o + TR]! + q[o + NORMAL]! * lift;
    out[1] =
      a * q[o + BL + 1]! + b * q[o + BR + 1]! + c * q[o + TL + 1]! + d * q[o + TR + 1]! + q[o + NORMAL + 1]! * lift;
    out[2] =
      a * q[o + BL + 2]! + b * q[o + BR + 2]! + c * q[o + TL + 2]! + d * q[o + TR + 2]! + q[o + NORMAL + 2]! * lift;
  }

  /** Where a port lies on the face. */
  portPoint(location: PortLocation): Vec3 {
    const out: Vec3 = [0, 0, 0];
    this.portPointInto(location, out);
    return out;
  }

  /** portPoint into out (a composition asks for two ports of every segment it draws). */
  portPointInto(location: PortLocation, out: Vec3): void {
    if (this.halves !== null) {
      const u = location.edge === 'left' ? 0 : location.edge === 'right' ? 1 : location.param;
      const v = location.edge === 'bottom' ? 0 : location.edge === 'top' ? 1 : location.param;
      this.foldedOffsetInto(u, v, 0, out);
      return;
    }
    switch (location.edge) {
      case 'left':
        this.betweenInto(BL, TL, location.param, out);
        return;
      case 'right':
        this.betweenInto(BR, TR, location.param, out);
        return;
      case 'bottom':
      case 'top': {
        const bottom = location.edge === 'bottom';
        const list = bottom ? this.face.bottomNodes : this.face.topNodes;
        // One or two nodes: the corners already read (the first and last node of the edge).
        if (list.length === 1) {
          const at = this.offset + (bottom ? BL : TL);
          out[0] = this.table[at]!;
          out[1] = this.table[at + 1]!;
          out[2] = this.table[at + 2]!;
        } else if (list.length === 2) {
          if (bottom) this.betweenInto(BL, BR, location.param, out);
          else this.betweenInto(TL, TR, location.param, out);
        } else {
          const subEdges = list.length - 1;
          const i = location.edgeIndex;
          if (!(i >= 0 && i < subEdges)) throw new Error(`edgeIndex ${i} out of range for ${subEdges} sub-edges`);
          const point = lerp(this.at(list[i]!), this.at(list[i + 1]!), location.param);
          out[0] = point[0];
          out[1] = point[1];
          out[2] = point[2];
        }
      }
    }
  }
}

// Working numbers of foldedOffsetInto: the point, then its differences across u and across the
// half, three coordinates each.
const FOLDED_PROBES = new Float64Array(9);

/** Numbers per half of a folded face: the corners and normal as a frame keeps them, then the
 *  bulge. */
const HALF_STRIDE = 16;
const BULGE = 15;

function packHalves(halves: readonly { bl: Vec3; br: Vec3; tl: Vec3; tr: Vec3; normal: Vec3; bulge: number }[]) {
  const table = new Float64Array(2 * HALF_STRIDE);
  halves.forEach((h, i) => {
    const at = i * HALF_STRIDE;
    table.set(h.bl, at + BL);
    table.set(h.br, at + BR);
    table.set(h.tl, at + TL);
    table.set(h.tr, at + TR);
    table.set(h.normal, at + NORMAL);
    table[at + BULGE] = h.bulge;
  });
  return table;
}

/**
 * Coordinate i of the folded surface at u on the half at h of a folded table, s along the
 * half, bulged by k along its normal: the bilinear map of the half, then the bulge.
 */
function folded(q: Float64Array, h: number, i: number, u: number, s: number, k: number): number {
  const bl = q[h + BL + i]!;
  const tl = q[h + TL + i]!;
  const low = bl + (q[h + BR + i]! - bl) * u;
  const high = tl + (q[h + TR + i]! - tl) * u;
  return low + (high - low) * s + q[h + NORMAL + i]! * k;
}

/** Numbers per control point in controlWeights. */
const WEIGHTS_STRIDE = 7;

const weighed = new WeakMap<readonly ControlPoint[], Float64Array>();

/**
 * A template segment's control points as a face maps them: per point the bilinear weights of
 * bl, br, tl and tr, then u, v and z; worked out once per template, since every face of a
 * stitch kind maps the same points.
 */
export function controlWeights(points: readonly ControlPoint[]): Float64Array {
  let weights = weighed.get(points);
  if (weights === undefined) {
    weights = new Float64Array(points.length * WEIGHTS_STRIDE);
    points.forEach(({ u, v, z }, i) => {
      weights!.set([(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v, u, v, z], i * WEIGHTS_STRIDE);
    });
    weighed.set(points, weights);
  }
  return weights;
}

/** v of a point at half-coordinate s (clamped to the half) in the lower or upper half. */
function halfToV(lower: boolean, s: number): number {
  return lower ? Math.max(0, Math.min(1, s)) / 2 : 0.5 + Math.max(0, Math.min(1, s)) / 2;
}

export function smoothstep(w: number): number {
  return w * w * (3 - 2 * w);
}
