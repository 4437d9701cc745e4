// Copy Logs: the command `common.debug.copyClipboardLog` copies the in-memory log.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { copyLogs } from './copy-logs.ts';

export default class CopyLogsPlugin implements Plugin {
  private dispose: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const loggers = registry.consume(LOGGER);
    const logger = loggers.getLogger(manifest.name);
    this.dispose = registry.consume(SYSTEM_COMMANDS).registerCommandDefs([
      {
        id: 'common.debug.copyClipboardLog',
        title: 'Copy Logs',
        titleKey: 'action_clipboard_log_copy.title',
        category: 'Developer',
        categoryKey: 'action_clipboard_log_copy.category',
        icon: 'copy',
        tooltip: 'Copy logs to clipboard',
        tooltipKey: 'action_clipboard_log_copy.tooltip',
        history: 'none',
        alwaysEnabled: true,
        handler: () => copyLogs(loggers.getFormattedLogs(), { clipboard: navigator.clipboard, document }, logger),
      },
    ]);
  }

  deactivate(): void {
    this.dispose?.();
    this.dispose = null;
  }
}
