// The edit history plug-in: hands the history service the gzip worker that keeps snapshot
// entries compressed, builds the page's one edit history over the chart state and provides it.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { TESK_CHART_EDITOR } from '../store-chart-state/api.ts';
import { HISTORY_SERVICE } from '../system-history/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { startModuleWorker } from '../workers/api.ts';
import { TESK_EDIT_HISTORY } from './edit-history-token.ts';
import { TeskEditHistory } from './edit-history.ts';

export default class SystemEditHistoryPlugin implements Plugin {
  private logger: PluginLogger | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    const history = registry.consume(HISTORY_SERVICE);
    history.setBackgroundCompressionWorkerFactory(() => startModuleWorker('gzip-compression-worker'));
    const editHistory = new TeskEditHistory({ chart: registry.consume(TESK_CHART_EDITOR), history, logger });
    registry.provide(TESK_EDIT_HISTORY, () => editHistory);
    logger.log('activated');
  }

  deactivate(): void {
    this.context.registry.unprovide(TESK_EDIT_HISTORY);
    this.logger?.log('deactivated');
  }
}
