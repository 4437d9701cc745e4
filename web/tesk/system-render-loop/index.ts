// The render-loop plug-in: the loop is created when first consumed (eagerly, right after the
// kernel's start), starts at once and takes the runtime profile's normal cap.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER } from '../system-logger/api.ts';
import { SYSTEM_RUNTIME_PROFILE } from '../system-runtime-profile/api.ts';
import { RENDER_LOOP } from './api.ts';
import { RenderLoop } from './render-loop.ts';

export default class SystemRenderLoopPlugin implements Plugin {
  private loop: RenderLoop | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    registry.provide(RENDER_LOOP, () => {
      const loop = new RenderLoop({
        requestAnimationFrame: (callback) => requestAnimationFrame(callback),
        cancelAnimationFrame: (handle) => cancelAnimationFrame(handle),
        now: () => performance.now(),
        setInterval: (callback, ms) => setInterval(callback, ms),
        clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
        console,
      });
      const { performance: caps } = registry.consume(SYSTEM_RUNTIME_PROFILE).getProfile();
      if (caps.renderLoopUncappedDefault) loop.setUncappedMode(true);
      else loop.setFrameRateLimit(caps.normalFpsCap);
      loop.start_loop();
      this.loop = loop;
      logger.log(`render loop started (cap ${loop.getFrameRateLimit() ?? 'none'})`);
      return loop;
    });
    logger.log('activated');
  }

  deactivate(): void {
    this.loop?.stop_loop();
    this.loop?.stopFrameStatsLogging();
    this.loop = null;
    this.context.registry.unprovide(RENDER_LOOP);
  }
}
