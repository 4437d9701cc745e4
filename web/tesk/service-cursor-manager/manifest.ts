import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/service-cursor-manager',
  version: '1.0.0',
  layer: 4,
  provides: { 'CURSOR_MANAGER@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'CURSOR_TARGET@1': { version: '^1.0.0' },
      'CURSOR_POLICIES_CATALOG@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'ACTIVE_TOOL_STATE@1': { version: '^1.0.0' },
      'INPUT_MANAGER@1': { version: '^1.0.0' },
    },
  },
  activationTriggers: ['onBarrier:APP_INTERACTIVE'],
};
