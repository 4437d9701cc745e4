import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@tesk/store-user-prefs',
  version: '1.0.0',
  layer: 2,
  provides: { 'TESK_USER_PREFS@1': { version: '^1.0.0' } },
};
