import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/theme-engine',
  version: '1.0.0',
  layer: 1,
  provides: { 'THEME_ENGINE@1': { version: '^1.0.0' } },
  requires: { services: { 'LOGGER@1': { version: '^1.0.0' }, 'EVENTS@1': { version: '^1.0.0' } } },
};
