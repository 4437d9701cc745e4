import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-api-client',
  version: '1.0.0',
  layer: 2,
  provides: { 'SYSTEM_API_CLIENT@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'SYSTEM_CONFIG@1': { version: '^1.0.0', optional: true },
    },
  },
};
