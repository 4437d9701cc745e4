import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-telemetry',
  version: '1.0.0',
  layer: 1,
  provides: { 'TELEMETRY@1': { version: '^1.0.0', eager: true } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
    },
  },
};
