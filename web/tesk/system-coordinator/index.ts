// The coordinator plug-in: creates the coordinator (which starts its time-out sweep) and
// provides it; deactivation cleans it up.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { EVENTS } from '../system-events/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { SYSTEM_COORDINATOR } from './api.ts';
import { ActivityCoordinator } from './coordinator.ts';

export default class SystemCoordinatorPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private coordinator: ActivityCoordinator | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    const coordinator = new ActivityCoordinator(registry.consume(EVENTS), logger);
    this.coordinator = coordinator;
    registry.provide(SYSTEM_COORDINATOR, () => coordinator);
    logger.log('System coordinator activated with unified queue');
  }

  deactivate(): void {
    this.coordinator?.cleanup();
    this.coordinator = null;
    this.context.registry.unprovide(SYSTEM_COORDINATOR);
    this.logger?.log('System coordinator deactivated');
  }
}
