// The shared animation-frame loop. A cap is applied by rendering on every stride-th display
// frame (never by timers), so renders stay aligned with the display; updates run at a fixed
// step with at most 5 catch-up steps per frame, and no frame delta counts for more than 0.25 s.
// Page thread only; animation frames and the clock are passed in so tests can drive them.
import type { FrameCallback, FrameStats, RenderLoopService, RenderPhase } from './api.ts';

const TIER_WINDOW = 16;
const TIER_120_MS = 10.9;
const TIER_60_MS = 20.9;
const MAX_DELTA_S = 0.25;
const UNSAMPLED_DELTA_S = 0.05;
const MAX_CATCH_UP_STEPS = 5;
const KEPT_RENDER_DELTAS = 512;
const BUCKETS_MS = [0, 9, 13, 17, 21, 25, 33, 50, 100];

export interface FrameHost {
  requestAnimationFrame(callback: (timeMs: number) => void): number;
  cancelAnimationFrame(handle: number): void;
  now(): number;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  console: Pick<Console, 'log' | 'error'>;
}

export class RenderLoop implements RenderLoopService {
  private readonly phases: Record<RenderPhase, Set<FrameCallback>> = {
    update: new Set(),
    render: new Set(),
    post_render: new Set(),
  };
  private lastTime: number | null = null;
  private running = false;
  private frameCount = 0;
  private rafCount = 0;
  private pendingFrame: number | null = null;
  private limit: number | null = null;
  private updateStep = 1 / 60;
  private accumulator = 0;
  private sinceRender = 0;
  private deltas: number[] = [];
  private tier: number | null = null;
  private stride: number | null = null;
  private frameIndex = 0;
  private uncapped = false;
  private renderDeltas: number[] = [];
  private renderCount = 0;
  private lastRenderAt: number | null = null;
  private statsTimer: unknown;

  constructor(private readonly host: FrameHost) {}

  register(callback: FrameCallback, phase: RenderPhase): () => void {
    const entry: FrameCallback = (time, delta) => callback(time, delta);
    this.phases[phase].add(entry);
    return () => this.phases[phase].delete(entry);
  }

  start_loop(): void {
    if (this.running) return;
    this.reset();
    this.running = true;
    this.pendingFrame = this.host.requestAnimationFrame((time) => void this.frame(time));
  }

  stop_loop(): void {
    this.running = false;
    if (this.pendingFrame !== null) this.host.cancelAnimationFrame(this.pendingFrame);
    this.pendingFrame = null;
  }

  setFrameRateLimit(fps: number | null): void {
    if (fps !== null && (typeof fps !== 'number' || !Number.isFinite(fps) || fps <= 0)) {
      throw new Error(`[RenderLoop] Invalid frame rate limit: ${String(fps)}`);
    }
    this.limit = fps;
    if (fps !== null) this.updateStep = 1 / fps;
    if (this.tier !== null && fps !== null) {
      if (fps > this.tier || this.tier % fps !== 0)
        throw new Error(`[RenderLoop] Unsupported cap ${fps} for tier ${this.tier}`);
      this.stride = this.tier / fps;
      this.frameIndex = 0;
      this.sinceRender = 0;
    } else {
      this.stride = null;
    }
  }

  getFrameRateLimit(): number | null {
    return this.limit;
  }

  getTierHz(): number | null {
    return this.tier;
  }

  getFrameCount(): number {
    return this.frameCount;
  }

  setUncappedMode(uncapped: boolean): void {
    this.uncapped = uncapped;
    this.reset();
  }

  getUncappedMode(): boolean {
    return this.uncapped;
  }

  startFrameStatsLogging(intervalMs = 2000): void {
    this.stopFrameStatsLogging();
    this.statsTimer = this.host.setInterval(() => this.logFrameStatsOnce(), intervalMs);
  }

  stopFrameStatsLogging(): void {
    if (this.statsTimer !== undefined) this.host.clearInterval(this.statsTimer);
    this.statsTimer = undefined;
  }

  getFrameStats(): FrameStats {
    const histogram = BUCKETS_MS.slice(0, -1).map((fromMs, index) => {
      const toMs = BUCKETS_MS[index + 1] ?? Infinity;
      return { fromMs, toMs, count: this.renderDeltas.filter((delta) => delta >= fromMs && delta < toMs).length };
    });
    return {
      tierHz: this.tier,
      targetFps: this.limit,
      stride: this.stride,
      rafCount: this.rafCount,
      renderCount: this.renderCount,
      lastRenderDeltasMs: [...this.renderDeltas],
      histogram,
    };
  }

  logFrameStatsOnce(): void {
    const stats = this.getFrameStats();
    const total = stats.lastRenderDeltasMs.length;
    const buckets = stats.histogram
      .map(({ fromMs, toMs, count }) => `${fromMs}-${toMs}ms:${total ? Math.round((count / total) * 100) : 0}%`)
      .join(' ');
    this.host.console.log(
      `[RenderLoop] tier=${stats.tierHz ?? 'n/a'} target=${stats.targetFps ?? 'var'} stride=${stats.stride ?? 'n/a'} renders=${stats.renderCount} raf=${stats.rafCount} window=${this.deltas.length} | ${buckets}`,
    );
  }

  // One animation frame at time t (ms).
  async frame(time: number): Promise<void> {
    if (!this.running) return;
    if (this.lastTime === null) this.lastTime = time;
    let delta = (time - this.lastTime) / 1000;
    if (!Number.isFinite(delta) || delta < 0) delta = 0;
    delta = Math.min(delta, MAX_DELTA_S);
    if (this.uncapped) {
      await this.runPhase('update', time, delta);
      await this.runPhase('render', time, delta);
      await this.runPhase('post_render', time, delta);
      this.recordRender(time);
    } else {
      this.sampleTier(delta);
      if (this.limit !== null) {
        this.accumulator += delta;
        for (let steps = 0; this.accumulator >= this.updateStep && steps < MAX_CATCH_UP_STEPS; steps++) {
          await this.runPhase('update', time, this.updateStep);
          this.accumulator -= this.updateStep;
        }
        this.sinceRender += delta;
        if (this.stride === null || this.stride <= 1 || this.frameIndex % this.stride === 0) {
          await this.runPhase('render', time, this.sinceRender);
          await this.runPhase('post_render', time, this.sinceRender);
          this.recordRender(time);
        }
      } else {
        await this.runPhase('update', time, delta);
        await this.runPhase('render', time, delta);
        await this.runPhase('post_render', time, delta);
        this.recordRender(time);
      }
    }
    this.lastTime = time;
    this.frameCount++;
    if (this.running) this.pendingFrame = this.host.requestAnimationFrame((next) => void this.frame(next));
  }

  private sampleTier(delta: number): void {
    this.rafCount++;
    this.frameIndex++;
    if (delta > 0 && delta < UNSAMPLED_DELTA_S) {
      this.deltas.push(delta * 1000);
      if (this.deltas.length > TIER_WINDOW) this.deltas.shift();
    }
    if (this.deltas.length < TIER_WINDOW) return;
    const median = [...this.deltas].sort((a, b) => a - b)[8] ?? 0;
    const tier = median < TIER_120_MS ? 120 : median < TIER_60_MS ? 60 : 30;
    if (tier === this.tier) return;
    this.tier = tier;
    this.stride = this.limit !== null && tier % this.limit === 0 ? tier / this.limit : null;
    this.frameIndex = 0;
    this.sinceRender = 0;
  }

  private async runPhase(phase: RenderPhase, time: number, delta: number): Promise<void> {
    for (const callback of [...this.phases[phase]]) {
      try {
        await callback(time, delta);
      } catch (error) {
        this.host.console.error('[RenderLoop] Error in callback:', error);
      }
    }
  }

  private recordRender(time: number): void {
    if (this.lastRenderAt !== null) {
      this.renderDeltas.push(time - this.lastRenderAt);
      if (this.renderDeltas.length > KEPT_RENDER_DELTAS) this.renderDeltas.shift();
    }
    this.lastRenderAt = time;
    this.renderCount++;
    this.sinceRender = 0;
  }

  private reset(): void {
    this.lastTime = null;
    this.accumulator = 0;
    this.sinceRender = 0;
    this.deltas = [];
    this.tier = null;
    this.stride = null;
    this.frameIndex = 0;
  }
}
