import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-history',
  version: '1.0.0',
  layer: 1,
  provides: { 'HISTORY_SERVICE@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
      'MEMORY_MONITOR@1': { version: '^1.0.0' },
    },
  },
};
