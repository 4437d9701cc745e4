// The knitting topology engine plug-in: provides TESK_TOPOLOGY_ENGINE@1, whose engine turns a
// chart into its stitch mesh and yarn centre-lines. Loading this module builds no template:
// each is computed the first time a chart uses its stitch.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER } from '../system-logger/api.ts';
import { TESK_TOPOLOGY_ENGINE } from './api.ts';
import { KnittingTopologyEngine } from './engine.ts';

export { manifest } from './manifest.ts';

export default class TopologyEnginePlugin implements Plugin {
  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const logger = this.context.registry.consume(LOGGER).getLogger(this.context.manifest.name);
    this.context.registry.provide(TESK_TOPOLOGY_ENGINE, () => new KnittingTopologyEngine(logger));
    logger.log('activated');
  }

  deactivate(): void {
    const logger = this.context.registry.consume(LOGGER).getLogger(this.context.manifest.name);
    this.context.registry.unprovide(TESK_TOPOLOGY_ENGINE);
    logger.log('deactivated');
  }
}
