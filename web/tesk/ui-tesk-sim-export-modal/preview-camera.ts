// The export preview's orbit camera: framed on the points' box, turned by drags, moved in and
// out by the wheel within 1/100 and 100 times the framed distance.
import { lookAt, perspective } from '../ui-yarn-viewer/api.ts';

export const DRAG_RADIANS_PER_PIXEL = 0.005;
export const WHEEL_FACTOR_PER_UNIT = 0.001;
const POLAR_MIN = 0.1;
const POLAR_MAX = Math.PI - 0.1;
const ZOOM_RANGE = 100;

export class PreviewCamera {
  target: [number, number, number] = [0, 0, 0];
  distance = 1;
  framedDistance = 1;
  azimuth = -Math.PI / 2;
  polar = Math.PI / 18;

  /** Looks at the box centre of the points from 1.2 times its diagonal. */
  frame(points: ArrayLike<number>): void {
    const low = [Infinity, Infinity, Infinity];
    const high = [-Infinity, -Infinity, -Infinity];
    for (let i = 0; i + 2 < points.length; i += 3) {
      for (let k = 0; k < 3; k++) {
        const v = points[i + k]!;
        if (!Number.isFinite(v)) continue;
        low[k] = Math.min(low[k]!, v);
        high[k] = Math.max(high[k]!, v);
      }
    }
    if (!(low[0]! <= high[0]!)) return;
    this.target = [(low[0]! + high[0]!) / 2, (low[1]! + high[1]!) / 2, (low[2]! + high[2]!) / 2];
    const diagonal = Math.hypot(high[0]! - low[0]!, high[1]! - low[1]!, high[2]! - low[2]!);
    this.distance = diagonal > 0 ? 1.2 * diagonal : 1;
    this.framedDistance = this.distance;
  }

  drag(dx: number, dy: number): void {
    if (!Number.isFinite(dx) || !Number.isFinite(dy)) return;
    this.azimuth -= DRAG_RADIANS_PER_PIXEL * dx;
    this.polar = Math.min(POLAR_MAX, Math.max(POLAR_MIN, this.polar - DRAG_RADIANS_PER_PIXEL * dy));
  }

  /** Answers whether the distance changed; a delta that is not finite changes nothing. */
  wheel(deltaY: number): boolean {
    if (!Number.isFinite(deltaY)) return false;
    const factor = Math.max(0, 1 + WHEEL_FACTOR_PER_UNIT * deltaY);
    const next = Math.min(
      this.framedDistance * ZOOM_RANGE,
      Math.max(this.framedDistance / ZOOM_RANGE, this.distance * factor),
    );
    if (next === this.distance) return false;
    this.distance = next;
    return true;
  }

  eye(): [number, number, number] {
    const s = Math.sin(this.polar);
    return [
      this.target[0] + this.distance * s * Math.cos(this.azimuth),
      this.target[1] + this.distance * s * Math.sin(this.azimuth),
      this.target[2] + this.distance * Math.cos(this.polar),
    ];
  }

  matrices(aspect: number): { projection: Float32Array; view: Float32Array } {
    return {
      projection: perspective(Math.PI / 4, aspect, 0.01 * this.distance, 10 * this.distance),
      view: lookAt(this.eye(), this.target, [0, 0, 1]),
    };
  }
}
