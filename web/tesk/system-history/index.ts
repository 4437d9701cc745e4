// The history plug-in: provides the undo history; deactivation clears it.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_COORDINATOR } from '../system-coordinator/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { MEMORY_MONITOR } from '../system-resource-monitor/api.ts';
import { HISTORY_SERVICE } from './api.ts';
import { HistoryServiceImpl } from './history-service.ts';

export default class SystemHistoryPlugin implements Plugin {
  private service: HistoryServiceImpl | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const service = new HistoryServiceImpl({
      logger: registry.consume(LOGGER).getLogger(manifest.name),
      coordinator: registry.consume(SYSTEM_COORDINATOR),
      memory: registry.consume(MEMORY_MONITOR),
    });
    this.service = service;
    registry.provide(HISTORY_SERVICE, () => service);
  }

  deactivate(): void {
    this.service?.clear();
    this.service = null;
    this.context.registry.unprovide(HISTORY_SERVICE);
  }
}
