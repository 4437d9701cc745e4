import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@pv/ui-component-pane',
  version: '1.0.0',
  layer: 4,
  // Declared for plug-ins that look for it; nothing provides or consumes it.
  provides: { 'UI_COMPONENT_PANE@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'SYSTEM_CONFIG@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
