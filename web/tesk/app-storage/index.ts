// The page's storage package: the settings store and its backends, the shell's binary store
// client, the stored-value kinds and the browser database connection. The starter installs
// the settings before the main bundle runs; plug-ins read them with `appSettings()`.
export { AppSettings, mergePendingChanges, SETTINGS_RETRY_MS } from './app-settings.ts';
export type { SettingsListener, SettingsSubscription, WriteErrorListener } from './app-settings.ts';
export type { SettingsBackend, SettingsChangeRecord } from './settings-backend.ts';
export { appSettings, installAppSettings } from './installed-settings.ts';
export { NativeSettingsBackend } from './native-settings-backend.ts';
export { NativeBlobStore } from './native-blob-store.ts';
export type { ShellInvoke, ShellInvokeOptions } from './shell-invoke.ts';
export {
  StoredValueKind,
  assertJsonStorable,
  decodeBinaryValue,
  decodeJsonValue,
  encodeBinaryValue,
  encodeJsonValue,
} from './stored-value.ts';
export { LocalDbConnection, LOCAL_DB_TIMEOUT_MS, SUPERSEDED_MESSAGE } from './local-db-connection.ts';
export type { LocalDbConnectionState, StorageLogger } from './local-db-connection.ts';
export { IndexedDbSettingsBackend } from './indexeddb-settings-backend.ts';
export { openAppStorage, APP_STORAGE_DB } from './open-app-storage.ts';
export { SettingsChannel, SETTINGS_CHANNEL_NAME } from './settings-channel.ts';
export { runMigration, sharedMigration, teskMigration } from './local-storage-migration.ts';
export type { LocalStorageMigration } from './local-storage-migration.ts';
export { loadBrowserSettings, storageLogger } from './load-browser-settings.ts';
