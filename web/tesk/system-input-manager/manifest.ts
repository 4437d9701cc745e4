import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-input-manager',
  version: '1.0.0',
  layer: 2,
  provides: { 'INPUT_MANAGER@1': { version: '^1.0.0', eager: true } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'ACTIVE_TOOL_STATE@1': { version: '^1.0.0' },
      'SYSTEM_CONFIG@1': { version: '^1.0.0' },
      'SYSTEM_RUNTIME_PROFILE@1': { version: '^1.0.0' },
    },
  },
};
