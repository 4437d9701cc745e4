import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@tesk/store-chart-state',
  version: '1.0.0',
  layer: 2,
  provides: { 'TESK_CHART_STATE@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0' },
      // Its document section is saved through it; without one the data would be lost.
      'SERIALIZATION_MANAGER@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
