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

function bilinear(bl: Vec3, br: Vec3, tl: Vec3, tr: Vec3, u: number, v: number): Vec3 {
  return lerp(lerp(bl, br, u), lerp(tl, tr, u), v);
}

export function unitOr(a: Vec3, fallback: Vec3): Vec3 {
  const len = norm(a);
  return len < 1e-12 ? fallback : scale(a, 1 / len);
}

export class FaceFrame {
  readonly bl: Vec3;
  readonly br: Vec3;
  readonly tl: Vec3;
  readonly tr: Vec3;
  readonly normal: Vec3;
  private readonly halves: { bl: Vec3; br: Vec3; tl: Vec3; tr: Vec3; normal: Vec3; bulge: number }[] | null;

  constructor(
    readonly face: MeshFace,
    private readonly at: (node: number) => Vec3,
  ) {
    this.bl = at(face.bottomNodes[0]!);
    this.br = at(face.bottomNodes[face.bottomNodes.length - 1]!);
    this.tl = at(face.topNodes[0]!);
    this.tr = at(face.topNodes[face.topNodes.length - 1]!);
    this.normal = unitOr(cross(sub(this.br, this.bl), sub(this.tl, this.bl)), [0, 0, 1]);
    this.halves = face.depthSign !== undefined ? this.foldedHalves() : null;
  }

  private foldedHalves() {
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
    return [half(this.bl, this.br, ml, mr), half(ml, mr, this.tl, this.tr)];
  }

  /** The folded surface of a cable face at (u, v). */
  private folded(u: number, v: number): Vec3 {
    const [lower, upper] = this.halves!;
    const h = v < 0.5 ? lower! : upper!;
    const s = v < 0.5 ? 2 * v : 2 * v - 1;
    return add(bilinear(h.bl, h.br, h.tl, h.tr, u, s), scale(h.normal, 4 * s * (1 - s) * h.bulge));
  }

  private foldedOffset(u: number, v: number, offset: number): Vec3 {
    const p = this.folded(u, v);
    if (offset === 0) return p;
    const s = v < 0.5 ? 2 * v : 2 * v - 1;
    const lower = v < 0.5;
    const vAt = (ss: number) => (lower ? Math.max(0, Math.min(1, ss)) / 2 : 0.5 + Math.max(0, Math.min(1, ss)) / 2);
    const du = sub(this.folded(u + 0.02, v), this.folded(u - 0.02, v));
    const dv = sub(this.folded(u, vAt(s + 0.02)), this.folded(u, vAt(s - 0.02)));
    const n = cross(du, dv);
    const len = norm(n);
    if (!(len > 0)) throw new Error(`degenerate map normal on cable face ${this.face.stitchId}`);
    return add(p, scale(n, offset / len));
  }

  /** A control point on the face, lifted by z yarn radii. */
  mapControl(p: ControlPoint, r: number): Vec3 {
    const out: Vec3 = [0, 0, 0];
    this.mapControlInto(p, r, out);
    return out;
  }

  mapControlInto(p: ControlPoint, r: number, out: Vec3): void {
    if (this.halves !== null) {
      const q = this.foldedOffset(p.u, p.v, p.z * r);
      out[0] = q[0];
      out[1] = q[1];
      out[2] = q[2];
      return;
    }
    const { bl, br, tl, tr, normal } = this;
    const u = p.u;
    const v = p.v;
    const lift = p.z * r;
    const a = (1 - u) * (1 - v);
    const b = u * (1 - v);
    const c = (1 - u) * v;
    const d = u * v;
    out[0] = a * bl[0] + b * br[0] + c * tl[0] + d * tr[0] + normal[0] * lift;
    out[1] = a * bl[1] + b * br[1] + c * tl[1] + d * tr[1] + normal[1] * lift;
    out[2] = a * bl[2] + b * br[2] + c * tl[2] + d * tr[2] + normal[2] * lift;
  }

  /** Where a port lies on the face. */
  portPoint(location: PortLocation): Vec3 {
    if (this.halves !== null) {
      const u = location.edge === 'left' ? 0 : location.edge === 'right' ? 1 : location.param;
      const v = location.edge === 'bottom' ? 0 : location.edge === 'top' ? 1 : location.param;
      return this.foldedOffset(u, v, 0);
    }
    switch (location.edge) {
      case 'left':
        return lerp(this.bl, this.tl, location.param);
      case 'right':
        return lerp(this.br, this.tr, location.param);
      case 'bottom':
      case 'top': {
        const bottom = location.edge === 'bottom';
        const list = bottom ? this.face.bottomNodes : this.face.topNodes;
        // One or two nodes: the corners already read (the first and last node of the edge).
        if (list.length === 1) return bottom ? [...this.bl] : [...this.tl];
        if (list.length === 2)
          return bottom ? lerp(this.bl, this.br, location.param) : lerp(this.tl, this.tr, location.param);
        const subEdges = list.length - 1;
        const i = location.edgeIndex;
        if (!(i >= 0 && i < subEdges)) throw new Error(`edgeIndex ${i} out of range for ${subEdges} sub-edges`);
        return lerp(this.at(list[i]!), this.at(list[i + 1]!), location.param);
      }
    }
  }
}

export function smoothstep(w: number): number {
  return w * w * (3 - 2 * w);
}
