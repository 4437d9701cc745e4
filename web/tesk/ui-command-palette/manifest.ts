import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@pv/ui-command-palette',
  version: '1.0.0',
  layer: 4,
  requires: {
    services: {
      'LOGGER@1': { version: '^1.0.0' },
      'SYSTEM_COMMANDS@1': { version: '^1.0.0' },
      'UI_REGISTRY@1': { version: '^1.0.0' },
      'KEYBOARD_SHORTCUTS@1': { version: '^1.0.0' },
      'SYSTEM_COORDINATOR@1': { version: '^1.0.0' },
      'SERVICE_NOTIFICATIONS@1': { version: '^1.0.0' },
      'I18N@1': { version: '^1.0.0' },
    },
  },
  activationTriggers: ['onCommand:common.commandPalette.show', 'onBarrier:APP_INTERACTIVE'],
  contributes: {
    ui: { overlays: [{ id: 'overlay.commandPalette', tag: 'ui-command-palette', order: 10000 }] },
    actions: [
      {
        id: 'common.commandPalette.show',
        title: 'Show Command Palette',
        titleKey: 'ui_command_palette.show.title',
        category: 'View',
        categoryKey: 'ui_command_palette.show.category',
      },
    ],
    shortcuts: [{ actionId: 'common.commandPalette.show', key: 'p', modifiers: ['ctrl', 'shift'] }],
  },
  i18n: translations,
};
