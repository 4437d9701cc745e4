import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-platform-profile',
  version: '1.0.0',
  layer: 1,
  provides: { 'SYSTEM_PLATFORM_PROFILE@1': { version: '^1.0.0' } },
  requires: { services: { 'LOGGER@1': { version: '^1.0.0' } } },
};
