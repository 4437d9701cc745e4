import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@pv/ui-additional-plugins-modal',
  version: '1.0.0',
  layer: 4,
  provides: {
    'ADDITIONAL_PLUGINS_REGISTRY@1': { version: '^1.0.0' },
    'UI_ADDITIONAL_PLUGINS_MODAL@1': { version: '^1.0.0' },
  },
  requires: {
    services: {
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'LOGGER@1': { version: '^1.0.0' },
      'LAYOUT_STORE@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
