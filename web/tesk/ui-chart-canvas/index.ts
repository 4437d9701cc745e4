// The chart canvas plug-in: defines `tesk-chart-canvas`, registers its style table (the area
// around the chart follows the theme's primary background), its telemetry source, and mounts
// it on the foreground layer at order 50.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { EVENTS } from '../system-events/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { TELEMETRY, type TelemetrySource } from '../system-telemetry/api.ts';
import { FOREGROUND_LAYER, UI_COMPONENT_MOUNTED, UI_REGISTRY, type UiContribution } from '../system-ui-registry/api.ts';
import { defineStyles, semantic, tolvaThemeOf } from '../../tolva/tokens/index.ts';
import { CHART_CANVAS_TAG, type ChartCanvasElement } from './api.ts';
import { defineChartCanvas } from './tesk-chart-canvas.ts';

const canvasStyles = defineStyles('tesk-chart-canvas', { bg: semantic('background.primary.color') });
const CONTRIBUTION: UiContribution = { point: FOREGROUND_LAYER, componentTag: CHART_CANVAS_TAG, order: 50 };

export default class UiChartCanvasPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private source: TelemetrySource | null = null;
  private stopListening: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    tolvaThemeOf(document).registerStructureTokens(canvasStyles.pluginId, canvasStyles.styles);
    defineChartCanvas();
    const ui = registry.consume(UI_REGISTRY);
    const source = registry.consume(TELEMETRY).registerSource({
      pluginName: manifest.name,
      version: manifest.version,
      metadata: {
        description: 'Chart canvas view-gesture telemetry (gesture.pan / gesture.zoom)',
        category: 'ui',
        priority: 'normal',
      },
    });
    this.source = source;
    const track = (type: string, data?: unknown) => source.track(type, data);
    const hand = () => {
      const element = ui.getComponentInstance(CHART_CANVAS_TAG) as ChartCanvasElement | undefined;
      if (element) element.telemetryTrack = track;
    };
    hand();
    this.stopListening = registry
      .consume(EVENTS)
      .subscribe(UI_COMPONENT_MOUNTED, ({ tag }) => tag === CHART_CANVAS_TAG && hand());
    ui.register(CONTRIBUTION);
    this.logger.log('activated');
  }

  deactivate(): void {
    const { registry } = this.context;
    registry.tryConsume(UI_REGISTRY)?.unregister(CONTRIBUTION);
    this.stopListening?.();
    this.stopListening = null;
    if (this.source) registry.tryConsume(TELEMETRY)?.unregisterSource(this.source.sourceId);
    this.source = null;
    this.logger?.log('deactivated');
  }
}
