import type { PluginManifest } from '../kernel/manifest.ts';

export const manifest: PluginManifest = {
  name: '@tesk/system-tesk-infrastructure',
  version: '1.0.0',
  layer: 2,
  provides: {
    'CURSOR_TARGET@1': { version: '^1.0.0' },
    'ACTIVE_TOOL_STATE@1': { version: '^1.0.0' },
    'VIEWPORT_DIMS_STATE@1': { version: '^1.0.0' },
    'TESK_OPS_MODE@1': { version: '^1.0.0' },
    'TESK_TOOL_MODES@1': { version: '^1.0.0' },
  },
  requires: { services: { 'LOGGER@1': { version: '^1.0.0' } } },
};
