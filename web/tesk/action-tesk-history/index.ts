// The history commands plug-in: registers undo, redo and clear over the edit history.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { TESK_EDIT_HISTORY } from '../system-edit-history/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { historyCommandDefs } from './history-commands.ts';

export default class ActionTeskHistoryPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private unregister: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    const history = registry.consume(TESK_EDIT_HISTORY);
    this.unregister = registry.consume(SYSTEM_COMMANDS).registerCommandDefs(historyCommandDefs(history));
    this.logger.log('activated');
  }

  deactivate(): void {
    this.unregister?.();
    this.unregister = null;
    this.logger?.log('deactivated');
  }
}
