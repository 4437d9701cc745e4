import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-config',
  version: '1.0.0',
  layer: 1,
  provides: { 'SYSTEM_CONFIG@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'SYSTEM_PLATFORM_PROFILE@1': { version: '^1.0.0' },
      'SYSTEM_RUNTIME_PROFILE@1': { version: '^1.0.0' },
      'SERIALIZATION_MANAGER@1': { version: '^1.0.0' },
    },
  },
};
