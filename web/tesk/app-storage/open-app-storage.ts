// Opens the settings database of a plain web page, creating its object stores on first use.
export const APP_STORAGE_DB = 'MORVALE_APP_STORAGE';
export const APP_STORAGE_VERSION = 1;
export const SETTINGS_STORE = 'settings';
// Created with the database for pages that hand data over; nothing here reads or writes it.
export const HANDOFF_STORE = 'handoff';

export function openAppStorage(factory: IDBFactory = indexedDB): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let settled = false;
    const request = factory.open(APP_STORAGE_DB, APP_STORAGE_VERSION);
    request.onupgradeneeded = () => {
      const database = request.result;
      for (const name of [SETTINGS_STORE, HANDOFF_STORE]) {
        if (!database.objectStoreNames.contains(name)) database.createObjectStore(name);
      }
    };
    request.onsuccess = () => {
      if (settled) {
        request.result.close(); // the caller was already told the upgrade was blocked
        return;
      }
      settled = true;
      resolve(request.result);
    };
    request.onerror = () => {
      if (settled) return;
      settled = true;
      reject(request.error ?? new Error(`Opening ${APP_STORAGE_DB} failed without an error`));
    };
    request.onblocked = () => {
      if (settled) return;
      settled = true;
      reject(
        new Error(
          `${APP_STORAGE_DB} could not be upgraded because another Morvale tab still has the older version open. Close the other Morvale tabs and reload this page.`,
        ),
      );
    };
  });
}
