import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/ui-startup-modal',
  version: '1.0.0',
  layer: 1,
  requires: {
    services: {
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
      'LOGGER@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0', optional: true },
    },
  },
};
