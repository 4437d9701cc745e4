import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/ui-snackbar-notifications',
  version: '1.0.0',
  layer: 4,
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'SERVICE_NOTIFICATIONS@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'SYSTEM_COMMANDS@1': { version: '^1.0.0', optional: true },
    },
  },
};
