// The chart canvas plug-in: defines `tesk-chart-canvas`, registers its style table (the area
// around the chart follows the theme's primary background, the row numbers its text colours,
// redrawn when the theme changes), its telemetry source, and mounts
// it on the foreground layer at order 50, and provides TESK_CHART_CANVAS@1 (the mounted
// element and its selection). A replaced document resets the canvas's view.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { EVENTS } from '../system-events/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { DOCUMENT_REPLACED } from '../system-tesk-document-lifecycle/api.ts';
import { TELEMETRY, type TelemetrySource } from '../system-telemetry/api.ts';
import { FOREGROUND_LAYER, UI_COMPONENT_MOUNTED, UI_REGISTRY, type UiContribution } from '../system-ui-registry/api.ts';
import { defineStyles, semantic, tolvaThemeOf } from '../../tolva/tokens/index.ts';
import { CHART_CANVAS_TAG, TESK_CHART_CANVAS, type ChartCanvasService, type SelectionCanvasElement } from './api.ts';
import { defineChartCanvas } from './tesk-chart-canvas.ts';
import { ViewReset } from './view-reset.ts';
import { THEME_ENGINE } from '../theme-engine/api.ts';

const canvasStyles = defineStyles('tesk-chart-canvas', {
  bg: semantic('background.primary.color'),
  labelText: semantic('text.primary'),
  labelMuted: semantic('text.secondary'),
});
const CONTRIBUTION: UiContribution = { point: FOREGROUND_LAYER, componentTag: CHART_CANVAS_TAG, order: 50 };

export default class UiChartCanvasPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private source: TelemetrySource | null = null;
  private stops: Array<() => void> = [];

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
    const element = () => ui.getComponentInstance(CHART_CANVAS_TAG) as SelectionCanvasElement | undefined;
    const canvas: ChartCanvasService = {
      element,
      selectionRect: () => element()?.getEffectiveSelectionRect() ?? null,
      followDeletion: (axis, first, count) => element()?.followDeletion(axis, first, count),
    };
    registry.provide(TESK_CHART_CANVAS, () => canvas);
    const hand = () => {
      const element = canvas.element();
      if (element) element.telemetryTrack = track;
    };
    hand();
    const events = registry.consume(EVENTS);
    const viewReset = new ViewReset({
      getComponentInstance: (tag) => ui.getComponentInstance(tag),
      onMounted: (listener) => events.subscribe(UI_COMPONENT_MOUNTED, ({ tag }) => listener(tag)),
    });
    this.stops = [
      events.subscribe(UI_COMPONENT_MOUNTED, ({ tag }) => tag === CHART_CANVAS_TAG && hand()),
      events.subscribe(DOCUMENT_REPLACED, () => viewReset.request()),
      registry.consume(THEME_ENGINE).onThemeChange(() => {
        canvas.element()?.themeChanged();
      }),
      () => viewReset.dispose(),
    ];
    ui.register(CONTRIBUTION);
    this.logger.log('activated');
  }

  deactivate(): void {
    const { registry } = this.context;
    registry.tryConsume(UI_REGISTRY)?.unregister(CONTRIBUTION);
    registry.unprovide(TESK_CHART_CANVAS);
    for (const stop of this.stops.splice(0)) stop();
    if (this.source) registry.tryConsume(TELEMETRY)?.unregisterSource(this.source.sourceId);
    this.source = null;
    this.logger?.log('deactivated');
  }
}
