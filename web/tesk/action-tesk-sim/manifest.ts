import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@tesk/action-tesk-sim',
  version: '1.0.0',
  layer: 5,
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'TESK_SIM_STATE@1': { version: '^1.0.0' },
      'TESK_CHART_STATE@1': { version: '^1.0.0' },
      // Without the export dialog, tesk.sim.exportModal refuses.
      'TESK_SIM_EXPORT_MODAL@1': { version: '^1.0.0', optional: true },
    },
  },
  i18n: translations,
};
