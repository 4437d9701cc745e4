// The settings of a plain web page: the browser database, older page-storage keys moved in
// once, and changes passed to the other open pages of the site.
import { AppSettings } from './app-settings.ts';
import { IndexedDbSettingsBackend } from './indexeddb-settings-backend.ts';
import { LocalDbConnection, type StorageLogger } from './local-db-connection.ts';
import {
  migrationDay,
  runMigrations,
  sharedMigration,
  type LocalStorageMigration,
  type PageStorage,
} from './local-storage-migration.ts';
import { openAppStorage } from './open-app-storage.ts';
import { SettingsChannel } from './settings-channel.ts';

export type PersistenceResult = 'granted' | 'refused' | 'unavailable';

export const storageLogger: StorageLogger = {
  warn: (message, ...details) => console.warn(`[app-storage] ${message}`, ...details),
  error: (message, ...details) => console.error(`[app-storage] ${message}`, ...details),
};

// Asks the browser to keep the site's storage; the answer is only logged.
export async function requestPersistentStorage(
  storage: StorageManager | undefined,
  logger: StorageLogger,
): Promise<PersistenceResult> {
  if (!storage) {
    logger.warn(
      'this page cannot ask to keep its storage (navigator.storage is missing: not a secure context), so the browser may evict it',
    );
    return 'unavailable';
  }
  try {
    if ((await storage.persisted()) || (await storage.persist())) return 'granted';
  } catch (error) {
    logger.error("asking the browser to keep this site's storage failed", error);
    throw error;
  }
  logger.warn("the browser did not agree to keep this site's storage, so it may evict it under storage pressure");
  return 'refused';
}

export async function loadBrowserSettings(
  appMigration: LocalStorageMigration | null,
  pageStorage: PageStorage = localStorage,
): Promise<AppSettings> {
  void requestPersistentStorage(navigator.storage, storageLogger).catch(() => undefined);
  const backend = new IndexedDbSettingsBackend(new LocalDbConnection(() => openAppStorage(), storageLogger));
  const today = migrationDay(new Date());
  const migrations = appMigration ? [sharedMigration, appMigration] : [sharedMigration];
  const { results, settings } = await runMigrations(backend, pageStorage, migrations, today);
  results.forEach((result, index) => {
    if ('moved' in result && result.moved > 0) {
      console.log(`[app-storage] ${migrations[index]!.marker}: moved ${result.moved} settings out of localStorage`);
    }
  });
  return AppSettings.fromRead(backend, settings, new SettingsChannel());
}
