import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@pv/service-startup-stages',
  version: '1.0.0',
  layer: 1,
  requires: {
    services: {
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
      'LOGGER@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
