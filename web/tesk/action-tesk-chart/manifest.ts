import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@tesk/action-tesk-chart',
  version: '1.0.0',
  layer: 5,
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      'TESK_CHART_STATE@1': { version: '^1.0.0' },
      'TESK_EDIT_HISTORY@1': { version: '^1.0.0' },
      // The palette offers the canvas's selection to the commands that act on it.
      'TESK_CHART_CANVAS@1': { version: '^1.0.0', optional: true },
    },
  },
  i18n: translations,
};
