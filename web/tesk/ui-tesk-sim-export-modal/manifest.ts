import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@tesk/ui-tesk-sim-export-modal',
  version: '1.0.0',
  layer: 4,
  provides: { 'TESK_SIM_EXPORT_MODAL@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
