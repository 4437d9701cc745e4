import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@pv/action-clipboard-log-copy',
  version: '1.0.0',
  layer: 4,
  requires: { services: { 'SYSTEM_COMMANDS@1': { version: '^1.0.0' }, 'LOGGER@1': { version: '^1.0.0' } } },
  contributes: {
    actions: [
      {
        id: 'common.debug.copyClipboardLog',
        title: 'Copy Logs',
        titleKey: 'action_clipboard_log_copy.title',
        category: 'Developer',
        categoryKey: 'action_clipboard_log_copy.category',
        icon: 'copy',
        tooltip: 'Copy logs to clipboard',
        tooltipKey: 'action_clipboard_log_copy.tooltip',
      },
    ],
  },
  i18n: translations,
};
