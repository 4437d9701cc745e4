import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/store-layout-manager',
  version: '1.0.0',
  layer: 2,
  provides: { 'LAYOUT_STORE@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'SERIALIZATION_MANAGER@1': { version: '^1.0.0' },
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
      'LAYOUT_DEFAULTS_CATALOG@1': { version: '^1.0.0' },
      'VIEWPORT_DIMS_STATE@1': { version: '^1.0.0' },
      'SYSTEM_CONFIG@1': { version: '^1.0.0' },
      'SYSTEM_RUNTIME_PROFILE@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0' },
    },
  },
};
