// Eco mode: off at start; the idle timer turns it on, input turns it off. After a manual
// disable a cool-down keeps the idle timer from turning it straight back on; hiding or
// leaving the window turns it on regardless.
import type { EventBus } from '../system-events/api.ts';
import type { RenderLoopService } from '../system-render-loop/api.ts';
import { ECO_MODE_CHANGED, type EcoConfig, type EcoModeService } from './api.ts';

export const ECO_IDLE_MS = 30000;
export const ECO_COOL_DOWN_MS = 8000;
const ALLOWED_FPS = [12, 30, 60, 120];

export interface EcoTimers {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface EcoLog {
  error(message: string, error?: unknown): void;
}

export class EcoMode implements EcoModeService {
  private enabled = false;
  private config: EcoConfig = { idleMs: ECO_IDLE_MS, fps: 12 };
  private idleTimer: unknown;
  private coolDownUntil = 0;
  private readonly cleanups: Array<() => void> = [];

  constructor(
    private readonly loop: Pick<RenderLoopService, 'getTierHz' | 'setFrameRateLimit'>,
    private readonly bus: EventBus,
    private readonly timers: EcoTimers,
    private readonly log: EcoLog,
  ) {
    this.restartIdleTimer();
  }

  // Subscriptions and listeners that destroy() removes.
  own(cleanup: () => void): void {
    this.cleanups.push(cleanup);
  }

  isEnabled(): boolean {
    return this.enabled;
  }

  onActivity(): void {
    this.restartIdleTimer();
    if (this.enabled) this.disable();
  }

  enable(force = false): void {
    if (this.enabled) return;
    if (!force && this.timers.now() < this.coolDownUntil) {
      this.restartIdleTimer();
      return;
    }
    this.enabled = true;
    const fps = this.fastTier() ? 12 : 30;
    this.loop.setFrameRateLimit(fps);
    this.bus.publish(ECO_MODE_CHANGED, { enabled: true, fps });
  }

  disable(): void {
    if (!this.enabled) return;
    this.enabled = false;
    this.loop.setFrameRateLimit(this.normalCap());
    this.bus.publish(ECO_MODE_CHANGED, { enabled: false });
    this.coolDownUntil = this.timers.now() + ECO_COOL_DOWN_MS;
  }

  getConfig(): EcoConfig {
    return { ...this.config };
  }

  setConfig(config: Partial<EcoConfig>): void {
    if (config.idleMs !== undefined) {
      if (typeof config.idleMs !== 'number' || !Number.isFinite(config.idleMs) || config.idleMs < 0) {
        throw new Error('[service-eco-mode] invalid idleMs');
      }
      this.config.idleMs = config.idleMs;
      this.restartIdleTimer();
    }
    if (config.fps !== undefined) {
      if (!ALLOWED_FPS.includes(config.fps))
        throw new Error('[service-eco-mode] invalid fps (allowed: 12, 30, 60, 120)');
      this.config.fps = config.fps;
      if (this.enabled) this.loop.setFrameRateLimit(this.fastTier() ? 12 : 30);
    }
  }

  destroy(): void {
    this.timers.clearTimeout(this.idleTimer);
    this.idleTimer = undefined;
    for (const cleanup of this.cleanups.splice(0)) {
      try {
        cleanup();
      } catch (error) {
        this.log.error('[service-eco-mode] failed to unsubscribe handler', error);
      }
    }
    try {
      this.loop.setFrameRateLimit(this.normalCap());
    } catch (error) {
      this.log.error('[service-eco-mode] failed to restore frame limit during destroy', error);
    }
  }

  private fastTier(): boolean {
    const tier = this.loop.getTierHz();
    return tier === 120 || tier === 60;
  }

  private normalCap(): number {
    return this.fastTier() ? 60 : 30;
  }

  private restartIdleTimer(): void {
    if (this.idleTimer !== undefined) this.timers.clearTimeout(this.idleTimer);
    this.idleTimer = this.timers.setTimeout(() => {
      this.idleTimer = undefined;
      this.enable();
    }, this.config.idleMs);
  }
}
