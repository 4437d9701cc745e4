import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@tesk/ui-tesk-import-modal',
  version: '1.0.0',
  layer: 4,
  provides: { 'TESK_IMPORT_MODAL@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      'LOGGER@1': { version: '^1.0.0' },
      'TESK_CHART_STATE@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'DIALOG_SERVICE@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
