// SettleDetector: has the running yarn come to rest? A moving average of the largest point
// speed (yarn radii per second) against a threshold, and an agitation figure for the panel.
export interface SettleReading {
  agitation: number;
  settled: boolean;
  velocity: number;
  ema: number;
  quiet: number;
}

export class SettleDetector {
  readonly threshold = 60;
  readonly minDecades = 2;
  readonly emaAlpha = 0.045;
  readonly quietFrames = 1;
  readonly wakeMargin = 2;
  private ema = -1;
  private peak = 0;
  private quiet = 0;

  update(move: number, dt: number, radius: number): SettleReading {
    if (!(dt > 0)) throw new Error(`The step's time is ${dt}; it must be above zero.`);
    if (!(radius > 0)) throw new Error(`The yarn has a radius of ${radius}; it must be above zero.`);
    const velocity = move / dt / radius;
    this.ema = this.ema < 0 ? velocity : this.ema + (velocity - this.ema) * this.emaAlpha;
    this.peak = Math.max(this.peak, this.ema);
    this.quiet = this.ema < this.threshold ? this.quiet + 1 : 0;
    const top = Math.max(this.peak, this.threshold * 10 ** this.minDecades);
    const raw = Math.log10(Math.max(this.ema, 1e-12) / this.threshold) / Math.log10(top / this.threshold);
    const agitation = Math.min(1, Math.max(0, raw));
    return { agitation, settled: this.quiet >= this.quietFrames, velocity, ema: this.ema, quiet: this.quiet };
  }

  // A resumed simulation is not declared settled at its first chunk.
  wake(): void {
    this.quiet = 0;
    const raised = this.threshold * this.wakeMargin;
    if (this.ema >= 0 && this.ema < raised) this.ema = raised;
  }

  reset(): void {
    this.ema = -1;
    this.peak = 0;
    this.quiet = 0;
  }
}
