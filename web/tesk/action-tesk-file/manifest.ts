import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

// The five dialogs are optional until they exist in this build; while one is missing, its
// command refuses with a sentence that says so.
const dialog = { version: '^1.0.0', optional: true };

export const manifest: PluginManifest = {
  name: '@tesk/action-tesk-file',
  version: '1.0.0',
  layer: 5,
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'SERVICE_NOTIFICATIONS@1': { version: '^1.0.0' },
      'TELEMETRY@1': { version: '^1.0.0' },
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      // Documents handed over by the system open once start-up recovery has put a chart in place.
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
      'TESK_DOCUMENT_LIFECYCLE@1': { version: '^1.0.0' },
      'TESK_SAVE_MODAL@1': dialog,
      'TESK_IMPORT_MODAL@1': dialog,
      'TESK_EXPORT_MODAL@1': dialog,
      'TESK_INSTRUCTIONS_MODAL@1': dialog,
      'TESK_RESET_MODAL@1': dialog,
    },
  },
  i18n: translations,
};
