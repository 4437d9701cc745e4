import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-toolbar-registry',
  version: '1.0.0',
  layer: 2,
  provides: { 'TOOLBAR_REGISTRY@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0', optional: true },
      'SYSTEM_COMMANDS@1': { version: '^1.0.0', optional: true },
    },
  },
};
