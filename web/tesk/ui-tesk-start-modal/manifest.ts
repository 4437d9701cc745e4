import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@tesk/ui-tesk-start-modal',
  version: '1.0.0',
  layer: 4,
  provides: { 'TESK_START_MODAL@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'TESK_USER_PREFS@1': { version: '^1.0.0' },
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
