// The event-bus plug-in: provides a new EVENTS@1 bus while it is active.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { EVENTS } from './api.ts';
import { TopicBus } from './event-bus.ts';

export default class SystemEventsPlugin implements Plugin {
  private logger: PluginLogger | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    this.logger = this.context.registry.consume(LOGGER).getLogger(this.context.manifest.name);
    const bus = new TopicBus();
    this.context.registry.provide(EVENTS, () => bus);
    this.logger.log('activated');
  }

  deactivate(): void {
    this.context.registry.unprovide(EVENTS);
    this.logger?.log('deactivated');
  }
}
