// What other folders may use of the page's storage package: the settings store and how the
// starter loads and installs it, the shell's binary store client, the stored-value kinds and
// the browser database connection. The starter installs the settings before the main bundle
// runs; plug-ins read them with `appSettings()`. Everything else in this folder is internal.
export { AppSettings } from './app-settings.ts';
export { appSettings, installAppSettings } from './installed-settings.ts';
export { NativeSettingsBackend } from './native-settings-backend.ts';
export { NativeBlobStore } from './native-blob-store.ts';
export type { ShellInvoke, ShellInvokeOptions } from './shell-invoke.ts';
export { StoredValueKind, decodeJsonValue, encodeJsonValue } from './stored-value.ts';
export { LocalDbConnection } from './local-db-connection.ts';
export type { LocalDbConnectionState, StorageLogger } from './local-db-connection.ts';
export type { LocalStorageMigration } from './local-storage-migration.ts';
export { loadBrowserSettings } from './load-browser-settings.ts';
