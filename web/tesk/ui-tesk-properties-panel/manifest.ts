import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@tesk/ui-tesk-properties-panel',
  version: '1.0.0',
  layer: 4,
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0' },
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'TESK_CHART_STATE@1': { version: '^1.0.0' },
      'TESK_USER_PREFS@1': { version: '^1.0.0' },
      'TESK_SIM_STATE@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
