// Double-tap zoom guard: a tap close in time and place to the previous one is cancelled and
// forgotten, so a third tap counts as a first again.
export interface TapLimits {
  ms: number;
  squaredPx: number;
}
export const FINGER_TAP: TapLimits = { ms: 350, squaredPx: 48 * 48 };
export const PEN_TAP: TapLimits = { ms: 400, squaredPx: 64 * 64 };

export class TapGuard {
  private last: { time: number; x: number; y: number } | null = null;

  constructor(private readonly limits: TapLimits) {}

  // True when this tap should have its default cancelled.
  tap(time: number, x: number, y: number): boolean {
    const last = this.last;
    if (last && time - last.time <= this.limits.ms && (x - last.x) ** 2 + (y - last.y) ** 2 <= this.limits.squaredPx) {
      this.last = null;
      return true;
    }
    this.last = { time, x, y };
    return false;
  }

  clear(): void {
    this.last = null;
  }
}
