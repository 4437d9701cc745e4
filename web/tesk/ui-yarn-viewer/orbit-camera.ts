// The orbit camera of the 3-D view: azimuth, polar angle, distance and target, with the
// mouse, wheel and touch rates and limits, framing on a set of points, the back-side model
// matrix and the near and far planes that follow the yarn's distance range. Pure; the view
// marks itself dirty when a method answers true.
import { lookAt, multiply, perspective, type Mat4, type Vec3 } from './mat4.ts';

export const FIELD_OF_VIEW = Math.PI / 4;
export const ORBIT_RATE = 0.005;
export const PAN_RATE = 0.002;
export const WHEEL_RATE = 0.001;
export const PHI_MIN = 0.1;
export const PHI_MAX = Math.PI - 0.1;
export const DIST_MIN = 0.01;
export const DIST_MAX = 50;
export const FRAME_DISTANCE = 1.2;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export class OrbitCamera {
  theta = -Math.PI / 2;
  phi = Math.PI / 18;
  dist = 3;
  target: [number, number, number] = [0, 0, 0];
  fabricCenter: [number, number, number] = [0, 0, 0];

  eye(): [number, number, number] {
    const s = Math.sin(this.phi);
    return [
      this.target[0] + this.dist * s * Math.cos(this.theta),
      this.target[1] + this.dist * s * Math.sin(this.theta),
      this.target[2] + this.dist * Math.cos(this.phi),
    ];
  }

  view(): Mat4 {
    return lookAt(this.eye(), this.target, [0, 0, 1]);
  }

  /** Identity, or with the back side shown a half turn about Y through the fabric's centre. */
  model(backside: boolean): Mat4 {
    const m = new Float32Array(16);
    m[5] = m[15] = 1;
    if (!backside) {
      m[0] = m[10] = 1;
      return m;
    }
    m[0] = m[10] = -1;
    m[12] = 2 * this.fabricCenter[0];
    m[14] = 2 * this.fabricCenter[2];
    return m;
  }

  orbit(dx: number, dy: number): boolean {
    if (!Number.isFinite(dx) || !Number.isFinite(dy)) return false;
    this.theta -= dx * ORBIT_RATE;
    this.phi = clamp(this.phi - dy * ORBIT_RATE, PHI_MIN, PHI_MAX);
    return true;
  }

  /** Adds an angle (radians) to the azimuth: a two-finger twist. */
  twist(angle: number): boolean {
    if (!Number.isFinite(angle)) return false;
    this.theta += angle;
    return true;
  }

  pan(dx: number, dy: number): boolean {
    if (!Number.isFinite(dx) || !Number.isFinite(dy)) return false;
    const eye = this.eye();
    let fx = this.target[0] - eye[0];
    let fy = this.target[1] - eye[1];
    let fz = this.target[2] - eye[2];
    const fl = Math.hypot(fx, fy, fz);
    if (!(fl > 0)) throw new Error('The camera sits on the point it looks at.');
    fx /= fl;
    fy /= fl;
    fz /= fl;
    const rl = Math.hypot(fy, -fx);
    if (!(rl > 1e-12)) throw new Error('The camera looks straight along the up direction.');
    const rx = fy / rl;
    const ry = -fx / rl;
    const ux = ry * fz;
    const uy = -rx * fz;
    const uz = rx * fy - ry * fx;
    const k = this.dist * PAN_RATE;
    this.target = [
      this.target[0] + (-dx * rx + dy * ux) * k,
      this.target[1] + (-dx * ry + dy * uy) * k,
      this.target[2] + dy * uz * k,
    ];
    return true;
  }

  zoomByFactor(factor: number): boolean {
    if (!Number.isFinite(factor) || !(factor > 0)) return false;
    this.dist = clamp(this.dist * factor, DIST_MIN, DIST_MAX);
    return true;
  }

  /** A wheel turn; a large turn towards the fabric stops at the nearest distance. */
  wheel(deltaY: number): boolean {
    if (!Number.isFinite(deltaY)) return false;
    this.dist = clamp(this.dist * (1 + deltaY * WHEEL_RATE), DIST_MIN, DIST_MAX);
    return true;
  }

  /** Looks at the centre of the points' box from 1.2 box diagonals, slightly from the front. */
  frame(points: ArrayLike<number>): void {
    const lo = [Infinity, Infinity, Infinity];
    const hi = [-Infinity, -Infinity, -Infinity];
    for (let i = 0; i + 2 < points.length; i += 3) {
      for (let k = 0; k < 3; k++) {
        const v = points[i + k]!;
        if (!Number.isFinite(v)) continue;
        lo[k] = Math.min(lo[k]!, v);
        hi[k] = Math.max(hi[k]!, v);
      }
    }
    if (!(hi[0]! >= lo[0]!)) return;
    const centre: [number, number, number] = [(lo[0]! + hi[0]!) / 2, (lo[1]! + hi[1]!) / 2, (lo[2]! + hi[2]!) / 2];
    this.target = centre;
    this.fabricCenter = [...centre];
    const diagonal = Math.hypot(hi[0]! - lo[0]!, hi[1]! - lo[1]!, hi[2]! - lo[2]!);
    this.dist = clamp(FRAME_DISTANCE * diagonal, DIST_MIN, DIST_MAX);
    this.theta = -Math.PI / 2;
    this.phi = Math.PI / 18;
  }
}

/** Near and far planes that hold the yarn's distance range tightly, for depth precision. */
export function yarnNearFar(
  range: { nearest: number; farthest: number },
  aspect: number,
): { near: number; far: number } {
  const l = Math.tan(FIELD_OF_VIEW / 2);
  const c = 1 / Math.sqrt(1 + l * l * (1 + aspect * aspect));
  const far = range.farthest * 1.01;
  return { near: Math.max(range.nearest * c * 0.9, far * 0.0001), far };
}

/** The mesh's planes, from the eye's distance to the target. */
export function meshNearFar(distance: number): { near: number; far: number } {
  return { near: Math.max(0.01, distance * 0.02), far: distance * 8 + 1 };
}

export function projection(aspect: number, near: number, far: number): Mat4 {
  return perspective(FIELD_OF_VIEW, aspect, near, far);
}

/** Takes a world point into model space: the rigid model matrix is its own inverse. */
export function intoModel(model: ArrayLike<number>, p: Vec3): [number, number, number] {
  return [
    model[0]! * p[0] + model[4]! * p[1] + model[8]! * p[2] + model[12]!,
    model[1]! * p[0] + model[5]! * p[1] + model[9]! * p[2] + model[13]!,
    model[2]! * p[0] + model[6]! * p[1] + model[10]! * p[2] + model[14]!,
  ];
}

export { multiply };
