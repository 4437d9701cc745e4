import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@tesk/system-tesk-telemetry',
  version: '1.0.0',
  layer: 2,
  requires: {
    services: {
      'TELEMETRY@1': { version: '^1.0.0' },
      'LOGGER@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'TESK_CHART_STATE@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0' },
      'SYSTEM_PLATFORM_PROFILE@1': { version: '^1.0.0' },
    },
  },
};
