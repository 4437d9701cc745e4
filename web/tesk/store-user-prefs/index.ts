// The user preferences plug-in: reads the preferences from the application settings once and
// provides TESK_USER_PREFS@1, notifying through the page's shared store sweep.
import { appSettings } from '../app-storage/api.ts';
import { pageStoreSweep } from '../chart-model/api.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { TESK_USER_PREFS } from './api.ts';
import { TeskUserPrefsImpl } from './user-prefs.ts';

export default class StoreUserPrefsPlugin implements Plugin {
  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const prefs = new TeskUserPrefsImpl(appSettings(), pageStoreSweep());
    this.context.registry.provide(TESK_USER_PREFS, () => prefs);
  }

  deactivate(): void {
    this.context.registry.unprovide(TESK_USER_PREFS);
  }
}
