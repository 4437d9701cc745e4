import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-resource-monitor',
  version: '1.0.0',
  layer: 1,
  provides: { 'MEMORY_MONITOR@1': { version: '^1.0.0' }, 'SYSTEM_STORAGE_MONITOR@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'SYSTEM_PLATFORM_PROFILE@1': { version: '^1.0.0' },
    },
  },
};
