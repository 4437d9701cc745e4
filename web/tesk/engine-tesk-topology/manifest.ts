import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@tesk/engine-tesk-topology',
  version: '1.0.0',
  layer: 3,
  provides: { 'TESK_TOPOLOGY_ENGINE@1': { version: '^1.0.0' } },
  requires: { services: { 'LOGGER@1': { version: '^1.0.0' } } },
};
