import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@pv/service-notifications',
  version: '1.0.0',
  layer: 2,
  provides: { 'SERVICE_NOTIFICATIONS@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'EVENTS@1': { version: '^1.0.0' },
      'LOGGER@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0', optional: true },
    },
  },
  i18n: translations,
};
