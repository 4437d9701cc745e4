import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@tesk/ui-tesk-pattern-modal',
  version: '1.0.0',
  layer: 4,
  provides: { 'TESK_PATTERN_LIBRARY_MODAL@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      'LOGGER@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'TESK_CHART_STATE@1': { version: '^1.0.0' },
      'TESK_PATTERN_LIBRARY@1': { version: '^1.0.0' },
      // Recovery reads saved documents through the container's own reader and caps.
      'SERIALIZATION_MANAGER@1': { version: '^1.0.0' },
      // Deleting a pattern asks first: library deletes cannot be undone.
      'DIALOG_SERVICE@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
