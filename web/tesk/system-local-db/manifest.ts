import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@pv/system-local-db',
  version: '1.0.0',
  layer: 2,
  provides: { 'LOCAL_DB_SERVICE@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'SERVICE_NOTIFICATIONS@1': { version: '^1.0.0' },
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0', optional: true },
    },
  },
  i18n: translations,
};
