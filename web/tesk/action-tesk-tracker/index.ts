// The tracker commands plug-in: registers the tesk.tracker.* commands over the properties
// panel.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { PROPERTIES_PANEL_TAG, trackerCommandDefs, type TrackerPanel } from './tracker-commands.ts';

export default class ActionTeskTrackerPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private unregister: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    const ui = registry.consume(UI_REGISTRY);
    this.unregister = registry
      .consume(SYSTEM_COMMANDS)
      .registerCommandDefs(
        trackerCommandDefs(() => ui.getComponentInstance(PROPERTIES_PANEL_TAG) as TrackerPanel | undefined),
      );
    this.logger.log('activated');
  }

  deactivate(): void {
    this.unregister?.();
    this.unregister = null;
    this.logger?.log('deactivated');
  }
}
