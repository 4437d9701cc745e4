import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@tesk/store-pattern-library',
  version: '1.0.0',
  layer: 2,
  provides: { 'TESK_PATTERN_LIBRARY@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      // Its document section is saved through it; without one the data would be lost.
      'SERIALIZATION_MANAGER@1': { version: '^1.0.0' },
    },
  },
};
