// The page's settings store as every plug-in reaches it: `appSettings()`.
//
// Why a page-wide slot: the store is made once per page by the starter, before the main bundle
// loads, and is then read by plug-ins that have no other common owner. It lives on the page's
// global object (under a registered symbol), not in this module, so the entry script and the
// main bundle see the same store even when a build gives each its own copy of this module.
import type { AppSettings } from './app-settings.ts';

const SLOT = Symbol.for('tesk.app-settings');

type PageGlobal = typeof globalThis & { [SLOT]?: AppSettings };

export function appSettings(page: object = globalThis): AppSettings {
  const settings = (page as PageGlobal)[SLOT];
  if (!settings) {
    throw new Error(
      'App settings were used before the app starter loaded them (packages/app-storage/README.md, "The starter").',
    );
  }
  return settings;
}

// Used only by the starter.
export function installAppSettings(settings: AppSettings, page: object = globalThis): void {
  const slot = page as PageGlobal;
  if (slot[SLOT]) throw new Error('App settings are already installed; the starter runs once per page.');
  Object.defineProperty(slot, SLOT, { value: settings, configurable: false, enumerable: false, writable: false });
}
