import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@tesk/system-edit-history',
  version: '1.0.0',
  layer: 3,
  provides: { 'TESK_EDIT_HISTORY@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'TESK_CHART_STATE@1': { version: '^1.0.0' },
      'HISTORY_SERVICE@1': { version: '^1.0.0' },
    },
  },
};
