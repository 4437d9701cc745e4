// The yarn viewer plug-in: defines `tesk-yarn-viewer` and mounts it on the foreground layer
// (order 51) while the simulation stage is not "off"; the root element makes a fresh element
// each time, so every entry into the simulation starts clean. The mounted element gets the
// telemetry source's error function.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { YARN_VIEWER_TAG } from '../sim-orchestration/api.ts';
import { TESK_SIM_STATE } from '../store-tesk-sim/api.ts';
import { EVENTS } from '../system-events/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { TELEMETRY, type TelemetrySource } from '../system-telemetry/api.ts';
import { FOREGROUND_LAYER, UI_COMPONENT_MOUNTED, UI_REGISTRY, type UiContribution } from '../system-ui-registry/api.ts';
import { defineYarnViewer, type TeskYarnViewer } from './tesk-yarn-viewer.ts';

const CONTRIBUTION: UiContribution = { point: FOREGROUND_LAYER, componentTag: YARN_VIEWER_TAG, order: 51 };

export default class YarnViewerPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private source: TelemetrySource | null = null;
  private stops: (() => void)[] = [];
  private mounted = false;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    const ui = registry.consume(UI_REGISTRY);
    const state = registry.consume(TESK_SIM_STATE);
    defineYarnViewer();
    const source = registry.consume(TELEMETRY).registerSource({
      pluginName: manifest.name,
      version: manifest.version,
      metadata: {
        description: 'Yarn simulation errors (GPU step / parity logger)',
        category: 'ui',
        priority: 'normal',
      },
    });
    this.source = source;
    const hand = () => {
      const element = ui.getComponentInstance(YARN_VIEWER_TAG) as TeskYarnViewer | undefined;
      if (element) element.telemetryTrackError = (error, context) => source.trackError(error, context);
    };
    const follow = () => {
      const engaged = state.stage !== 'off';
      if (engaged === this.mounted) return;
      this.mounted = engaged;
      if (engaged) ui.register(CONTRIBUTION);
      else ui.unregister(CONTRIBUTION);
    };
    hand();
    this.stops = [
      registry.consume(EVENTS).subscribe(UI_COMPONENT_MOUNTED, ({ tag }) => tag === YARN_VIEWER_TAG && hand()),
      state.subscribe(follow),
    ];
    follow();
    this.logger.log('activated');
  }

  deactivate(): void {
    const { registry } = this.context;
    for (const stop of this.stops.splice(0)) stop();
    if (this.mounted) registry.tryConsume(UI_REGISTRY)?.unregister(CONTRIBUTION);
    this.mounted = false;
    if (this.source) registry.tryConsume(TELEMETRY)?.unregisterSource(this.source.sourceId);
    this.source = null;
    this.logger?.log('deactivated');
  }
}
