import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-logger',
  version: '1.0.0',
  layer: 1,
  provides: { 'LOGGER@1': { version: '^1.0.0' } },
  requires: { services: {} },
};
