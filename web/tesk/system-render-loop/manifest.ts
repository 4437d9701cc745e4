import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-render-loop',
  version: '1.0.0',
  layer: 1,
  provides: { 'RENDER_LOOP@1': { version: '^1.0.0', eager: true } },
  requires: { services: { 'LOGGER@1': { version: '^1.0.0' }, 'SYSTEM_RUNTIME_PROFILE@1': { version: '^1.0.0' } } },
};
