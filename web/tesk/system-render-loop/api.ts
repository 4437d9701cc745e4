// RENDER_LOOP@1: one animation-frame loop with three phases, refresh-tier detection, a
// frame-rate cap applied by whole display frames, a fixed update step and frame statistics.
import { serviceToken } from '../kernel/service-token.ts';

export type RenderPhase = 'update' | 'render' | 'post_render';

// Time of the frame in ms, delta in seconds; may be asynchronous.
export type FrameCallback = (timeMs: number, deltaSeconds: number) => void | Promise<void>;

export interface FrameStats {
  tierHz: number | null;
  targetFps: number | null;
  stride: number | null;
  rafCount: number;
  renderCount: number;
  lastRenderDeltasMs: number[];
  histogram: Array<{ fromMs: number; toMs: number; count: number }>;
}

export interface RenderLoopService {
  register(callback: FrameCallback, phase: RenderPhase): () => void;
  start_loop(): void;
  stop_loop(): void;
  setFrameRateLimit(fps: number | null): void;
  getFrameRateLimit(): number | null;
  getTierHz(): number | null;
  getFrameCount(): number;
  setUncappedMode(uncapped: boolean): void;
  getUncappedMode(): boolean;
  startFrameStatsLogging(intervalMs?: number): void;
  stopFrameStatsLogging(): void;
  getFrameStats(): FrameStats;
  logFrameStatsOnce(): void;
}

export const RENDER_LOOP = serviceToken<RenderLoopService>('RENDER_LOOP@1');
