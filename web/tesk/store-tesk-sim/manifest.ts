import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@tesk/store-tesk-sim',
  version: '1.0.0',
  layer: 2,
  provides: { 'TESK_SIM_STATE@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'SERIALIZATION_MANAGER@1': { version: '^1.0.0' },
      // The start-up graphics probe waits for the first chart frame.
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
    },
  },
};
