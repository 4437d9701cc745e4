// The start of the page: load the settings (the shell's settings file on the desktop, the
// browser database in a plain page), install them for `appSettings()`, then load the main
// bundle. When the settings cannot be loaded the splash shows why and the main bundle is
// never loaded.
import {
  AppSettings,
  installAppSettings,
  loadBrowserSettings,
  NativeSettingsBackend,
  type LocalStorageMigration,
} from '../app-storage/api.ts';
import { reportHostCompositing } from './host-compositing.ts';
import { isDesktopShell } from './page-data.ts';
import { nativeInvoke } from './shell-channel.ts';
import { settingsStartErrorText, showStartError } from './start-error.ts';

export async function loadAppSettings(appMigration: LocalStorageMigration | null): Promise<AppSettings> {
  if (isDesktopShell()) return AppSettings.load(new NativeSettingsBackend(await nativeInvoke()), null);
  return loadBrowserSettings(appMigration);
}

export async function appStarter(
  appMigration: LocalStorageMigration | null,
  loadMainBundle: () => Promise<unknown>,
): Promise<void> {
  // Before any dialog asks whether its card may be glass.
  reportHostCompositing();
  let settings: AppSettings;
  try {
    settings = await loadAppSettings(appMigration);
  } catch (error) {
    showStartError(document, settingsStartErrorText());
    console.error('[app-starter] settings could not be loaded', error);
    throw error;
  }
  installAppSettings(settings);
  await loadMainBundle();
}
