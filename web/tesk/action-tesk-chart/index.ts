// The chart commands plug-in: registers the tesk.chart.* commands, each undoable through the
// edit history.
import { appSettings } from '../app-storage/api.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { TESK_CHART_STATE } from '../store-chart-state/api.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { TESK_EDIT_HISTORY, editHistoryAdapter } from '../system-edit-history/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { chartCommandDefs } from './chart-commands.ts';

export default class ActionTeskChartPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private unregister: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    const defs = chartCommandDefs({
      chart: registry.consume(TESK_CHART_STATE),
      settings: appSettings(),
      dispatch: (name, detail) => window.dispatchEvent(new CustomEvent(name, { detail })),
    });
    const history = editHistoryAdapter(registry.consume(TESK_EDIT_HISTORY));
    this.unregister = registry.consume(SYSTEM_COMMANDS).registerCommandDefs(defs, { history });
    this.logger.log('activated');
  }

  deactivate(): void {
    this.unregister?.();
    this.unregister = null;
    this.logger?.log('deactivated');
  }
}
