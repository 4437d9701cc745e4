import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@tesk/ui-yarn-viewer',
  version: '1.0.0',
  layer: 4,
  requires: {
    services: {
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      'LOGGER@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'TESK_CHART_STATE@1': { version: '^1.0.0' },
      'TESK_TOPOLOGY_ENGINE@1': { version: '^1.0.0' },
      'TESK_SIM_STATE@1': { version: '^1.0.0' },
      'RENDER_LOOP@1': { version: '^1.0.0' },
      'TELEMETRY@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
