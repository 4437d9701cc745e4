import type { PluginManifest } from '../kernel/manifest.ts';
import { translations } from './translations.ts';

export const manifest: PluginManifest = {
  name: '@pv/tolva-core-components',
  version: '1.0.0',
  layer: 4,
  provides: { 'DIALOG_SERVICE@1': { version: '^1.0.0' } },
  requires: { services: { 'I18N@1': { version: '^1.0.0' } } },
  i18n: translations,
};
