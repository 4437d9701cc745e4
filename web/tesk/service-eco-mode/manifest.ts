import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@pv/service-eco-mode',
  version: '1.0.0',
  layer: 2,
  provides: { 'SERVICE_ECO_MODE@1': { version: '^1.0.0' } },
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'EVENTS@1': { version: '^1.0.0' },
      'RENDER_LOOP@1': { version: '^1.0.0' },
      'SYSTEM_RUNTIME_PROFILE@1': { version: '^1.0.0' },
      'SYSTEM_COMMANDS@1': { version: '^1.0.0', optional: true },
    },
  },
  activationTriggers: ['onBarrier:CORE_READY', 'onCommand:common.eco.toggle'],
  contributes: {
    actions: [
      {
        id: 'common.eco.toggle',
        title: 'Eco Mode',
        titleKey: 'service_eco_mode.title',
        category: 'System',
        categoryKey: 'service_eco_mode.category',
        tooltip: 'Toggle Eco Mode',
        tooltipKey: 'service_eco_mode.tooltip',
      },
    ],
  },
  i18n: translations,
};
