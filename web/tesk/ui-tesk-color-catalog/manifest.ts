import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@tesk/ui-tesk-color-catalog',
  version: '1.0.0',
  layer: 4,
  provides: { 'TESK_COLOR_CATALOG_MODAL@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
