import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@common/action-locale-set',
  version: '1.0.0',
  layer: 3,
  requires: {
    services: {
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0' },
      'LOGGER@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
