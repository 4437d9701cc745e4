// The chart commands plug-in: registers the tesk.chart.* commands, each undoable through the
// edit history.
import { appSettings } from '../app-storage/api.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { TESK_CHART_EDITOR } from '../store-chart-state/api.ts';
import { TESK_CHART_CANVAS } from '../ui-chart-canvas/api.ts';
import { EditHistoryCommandPlugin } from '../system-edit-history/api.ts';
import { dispatchWindowEvent } from '../system-events/api.ts';
import { chartCommandDefs } from './chart-commands.ts';

export default class ActionTeskChartPlugin extends EditHistoryCommandPlugin {
  protected commandDefs(registry: ServiceRegistry) {
    return chartCommandDefs({
      chart: registry.consume(TESK_CHART_EDITOR),
      settings: appSettings(),
      dispatch: (event, payload) => dispatchWindowEvent(window, event, payload),
      // Read when the palette asks: the canvas may mount after the commands.
      selection: () => registry.tryConsume(TESK_CHART_CANVAS)?.selectionRect() ?? null,
      followDeletion: (axis, deleted) =>
        registry.tryConsume(TESK_CHART_CANVAS)?.followDeletion(axis, deleted.first, deleted.count),
    });
  }
}
