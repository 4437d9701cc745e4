// The knitting topology engine plug-in: provides TESK_TOPOLOGY_ENGINE@1, whose engine turns a
// chart into its stitch mesh and yarn centre-lines. Loading this module builds no template:
// each is computed the first time a chart uses its stitch.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER } from '../system-logger/api.ts';
import { pageCurveResample } from '../wasm-kernels/api.ts';
import { TESK_TOPOLOGY_ENGINE } from './api.ts';
import { KnittingTopologyEngine } from './engine.ts';

export { manifest } from './manifest.ts';

export default class TopologyEnginePlugin implements Plugin {
  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const logger = this.context.registry.consume(LOGGER).getLogger(this.context.manifest.name);
    const engine = new KnittingTopologyEngine(logger);
    this.context.registry.provide(TESK_TOPOLOGY_ENGINE, () => engine);
    // In a page the resampling module loads beside the engine; until it is there, and where it
    // cannot load, the engine resamples in script, to the same points.
    if (globalThis.location !== undefined) {
      pageCurveResample().then(
        (kernel) => engine.useCurveResample(kernel),
        (error: unknown) =>
          logger.warn(
            `The curve resampling module did not load (${error instanceof Error ? error.message : String(error)}); the centre-lines are resampled in script.`,
          ),
      );
    }
    logger.log('activated');
  }

  deactivate(): void {
    const logger = this.context.registry.consume(LOGGER).getLogger(this.context.manifest.name);
    this.context.registry.unprovide(TESK_TOPOLOGY_ENGINE);
    logger.log('deactivated');
  }
}
