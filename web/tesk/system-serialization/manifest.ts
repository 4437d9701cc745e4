import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-serialization',
  version: '1.0.0',
  layer: 1,
  provides: { 'SERIALIZATION_MANAGER@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'SYSTEM_PLATFORM_PROFILE@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'MEMORY_MONITOR@1': { version: '^1.0.0' },
    },
  },
};
