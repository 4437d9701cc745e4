import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@tesk/action-tesk-startup',
  version: '1.0.0',
  layer: 4,
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0' },
      'TELEMETRY@1': { version: '^1.0.0' },
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
      'SYSTEM_CONFIG@1': { version: '^1.0.0' },
      'TESK_DOCUMENT_LIFECYCLE@1': { version: '^1.0.0' },
      'SERVICE_NOTIFICATIONS@1': { version: '^1.0.0' },
      'LOCAL_DB_SERVICE@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
