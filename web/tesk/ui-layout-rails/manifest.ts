import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/ui-layout-rails',
  version: '1.0.0',
  layer: 4,
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'LAYOUT_STORE@1': { version: '^1.0.0' },
    },
  },
  contributes: { ui: { overlays: [{ id: 'overlay.layout-rails', tag: 'ui-layout-rails', order: 1500 }] } },
};
