// The shape every undoable command plug-in shares: on activation it registers its command
// definitions with the command registry, bracketed by the edit history; on deactivation it
// withdraws them.
import type { Plugin, PluginContext, ServiceRegistry } from '../kernel/manifest.ts';
import { SYSTEM_COMMANDS, type CommandDef } from '../system-command-registry/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { editHistoryAdapter } from './edit-history-adapter.ts';
import { TESK_EDIT_HISTORY } from './edit-history-token.ts';

export abstract class EditHistoryCommandPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private unregister: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  protected abstract commandDefs(registry: ServiceRegistry): CommandDef[];

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    const history = editHistoryAdapter(registry.consume(TESK_EDIT_HISTORY));
    this.unregister = registry.consume(SYSTEM_COMMANDS).registerCommandDefs(this.commandDefs(registry), { history });
    this.logger.log('activated');
  }

  deactivate(): void {
    this.unregister?.();
    this.unregister = null;
    this.logger?.log('deactivated');
  }
}
