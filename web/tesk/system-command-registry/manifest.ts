import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-command-registry',
  version: '1.0.0',
  layer: 1,
  provides: { 'SYSTEM_COMMANDS@1': { version: '^1.0.0', eager: true } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'TELEMETRY@1': { version: '^1.0.0' },
      'SYSTEM_RUNTIME_PROFILE@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0' },
    },
  },
};
