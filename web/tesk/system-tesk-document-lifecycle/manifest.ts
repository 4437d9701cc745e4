import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@tesk/system-tesk-document-lifecycle',
  version: '1.0.0',
  layer: 3,
  provides: { 'TESK_DOCUMENT_LIFECYCLE@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
      'LOGGER@1': { version: '^1.0.0' },
      'TESK_CHART_STATE@1': { version: '^1.0.0' },
      'HISTORY_SERVICE@1': { version: '^1.0.0' },
      'SERIALIZATION_MANAGER@1': { version: '^1.0.0' },
      'SYSTEM_CONFIG@1': { version: '^1.0.0' },
      'TESK_SIM_STATE@1': { version: '^1.0.0' },
      'LAYOUT_STORE@1': { version: '^1.0.0' },
      'LOCAL_DB_SERVICE@1': { version: '^1.0.0' },
      'TESK_USER_PREFS@1': { version: '^1.0.0' },
      'TESK_PATTERN_LIBRARY@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0' },
      // Tells when the chart canvas is mounted, so a view reset can wait for it.
      'EVENTS@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
