import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@pv/action-coordinator-force-bail',
  version: '1.0.0',
  layer: 3,
  requires: {
    services: {
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      'LOGGER@1': { version: '^1.0.0' },
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
      'SERVICE_NOTIFICATIONS@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0', optional: true },
    },
  },
  contributes: {
    actions: [
      {
        id: 'common.coordinator.forceBail',
        title: 'Emergency: Unlock Save',
        titleKey: 'action_coordinator_force_bail.title',
        category: 'System',
        categoryKey: 'action_coordinator_force_bail.category',
        icon: 'placeholder',
        tooltip: 'Force-release locks and cancel pending ops to enable Save',
        tooltipKey: 'action_coordinator_force_bail.tooltip',
      },
    ],
  },
  i18n: translations,
};
