import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@tesk/store-pattern-library',
  version: '1.0.0',
  layer: 2,
  provides: { 'TESK_PATTERN_LIBRARY@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      // Optional until the page has a serialization manager: without one the library works
      // and is simply not written into documents.
      'SERIALIZATION_MANAGER@1': { version: '^1.0.0' },
    },
  },
};
