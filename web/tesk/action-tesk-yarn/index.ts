// The yarn commands plug-in: registers the tesk.yarn.* commands (the palette's changes are
// undoable through the edit history; the active colour is a user preference).
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { TESK_CHART_STATE } from '../store-chart-state/api.ts';
import { TESK_USER_PREFS } from '../store-user-prefs/api.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { TESK_EDIT_HISTORY, editHistoryAdapter } from '../system-edit-history/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { yarnCommandDefs } from './yarn-commands.ts';

export default class ActionTeskYarnPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private unregister: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    const defs = yarnCommandDefs({
      chart: registry.consume(TESK_CHART_STATE),
      prefs: registry.consume(TESK_USER_PREFS),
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
