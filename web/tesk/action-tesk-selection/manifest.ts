import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@tesk/action-tesk-selection',
  version: '1.0.0',
  layer: 5,
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0' },
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'TESK_OPS_MODE@1': { version: '^1.0.0' },
      'TESK_PATTERN_LIBRARY@1': { version: '^1.0.0' },
      'SERVICE_NOTIFICATIONS@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
