// The toolbar plug-in: defines `tesk-toolbar` and mounts it on the foreground layer at order 5.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { FOREGROUND_LAYER, UI_REGISTRY, type UiContribution } from '../system-ui-registry/api.ts';
import { defineTeskToolbar } from './tesk-toolbar.ts';

const CONTRIBUTION: UiContribution = { point: FOREGROUND_LAYER, componentTag: 'tesk-toolbar', order: 5 };

export default class UiTeskToolbarPlugin implements Plugin {
  private logger: PluginLogger | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    defineTeskToolbar();
    registry.consume(UI_REGISTRY).register(CONTRIBUTION);
    this.logger.log('activated');
  }

  deactivate(): void {
    this.context.registry.tryConsume(UI_REGISTRY)?.unregister(CONTRIBUTION);
    this.logger?.log('deactivated');
  }
}
