// The canvas commands plug-in: registers the tesk.canvas.* commands, undoable ones through the
// edit history.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { editHistoryAdapter, TESK_EDIT_HISTORY } from '../system-edit-history/api.ts';
import { TESK_CHART_EDITOR } from '../store-chart-state/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { CHART_CANVAS_TAG, type ChartCanvasElement } from '../ui-chart-canvas/api.ts';
import { canvasCommandDefs } from './canvas-commands.ts';

export default class ActionTeskCanvasPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private unregister: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    const ui = registry.consume(UI_REGISTRY);
    this.unregister = registry.consume(SYSTEM_COMMANDS).registerCommandDefs(
      canvasCommandDefs(
        () => ui.getComponentInstance(CHART_CANVAS_TAG) as ChartCanvasElement | undefined,
        registry.consume(TESK_CHART_EDITOR),
      ),
      { history: editHistoryAdapter(registry.consume(TESK_EDIT_HISTORY)) },
    );
    this.logger.log('activated');
  }

  deactivate(): void {
    this.unregister?.();
    this.unregister = null;
    this.logger?.log('deactivated');
  }
}
