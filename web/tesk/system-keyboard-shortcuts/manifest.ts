import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-keyboard-shortcuts',
  version: '1.0.0',
  layer: 3,
  provides: { 'KEYBOARD_SHORTCUTS@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'EVENTS@1': { version: '^1.0.0' },
      'LOGGER@1': { version: '^1.0.0' },
      'SHORTCUTS_CATALOG@1': { version: '^1.0.0' },
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
    },
  },
};
