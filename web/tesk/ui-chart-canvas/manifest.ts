import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './canvas-texts.ts';

export const manifest: PluginManifest = {
  name: '@tesk/ui-chart-canvas',
  version: '1.0.0',
  layer: 4,
  provides: { 'TESK_CHART_CANVAS@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'TELEMETRY@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'THEME_ENGINE@1': { version: '^1.0.0' },
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
      'TESK_CHART_STATE@1': { version: '^1.0.0' },
      'TESK_USER_PREFS@1': { version: '^1.0.0' },
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      'SERVICE_NOTIFICATIONS@1': { version: '^1.0.0' },
      // The drawing tools record through the edit history; the simulation's 3-D view hides
      // the canvas.
      'TESK_EDIT_HISTORY@1': { version: '^1.0.0' },
      'TESK_SIM_STATE@1': { version: '^1.0.0' },
    },
  },
  i18n: translations,
};
