import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-i18n',
  version: '1.0.0',
  layer: 1,
  provides: { 'I18N@1': { version: '^1.0.0', eager: true } },
  requires: { services: { 'LOGGER@1': { version: '^1.0.0' } } },
};
