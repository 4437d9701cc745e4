import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-ui-registry',
  version: '1.0.0',
  layer: 1,
  provides: { 'UI_REGISTRY@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'SYSTEM_RUNTIME_PROFILE@1': { version: '^1.0.0' },
    },
  },
};
