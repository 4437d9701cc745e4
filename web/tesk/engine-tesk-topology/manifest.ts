import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@tesk/engine-tesk-topology',
  version: '1.0.0',
  layer: 3,
  provides: { 'TESK_TOPOLOGY_ENGINE@1': { version: '^1.0.0' } },
  requires: { services: { 'LOGGER@1': { version: '^1.0.0' } } },
  // Lazy: the engine's users activate it on first use (topologyEngine in api.ts); otherwise
  // it loads once the start-up plan has finished.
  activationTriggers: ['onStartupFinished'],
};
