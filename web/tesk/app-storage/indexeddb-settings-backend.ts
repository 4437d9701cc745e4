// The settings backend of a plain web page: the `settings` store of the browser database.
// Integer adds are summed inside the write transaction, so adds from several pages add up.
import { APP_STORAGE_DB, SETTINGS_STORE } from './open-app-storage.ts';
import type { MarkedMove, MovedSettings } from './local-storage-migration.ts';
import { INTEGER_TEXT, type SettingsBackend, type SettingsChangeRecord } from './settings-backend.ts';
import { namedError, type LocalDbConnection } from './local-db-connection.ts';

const WHERE = `${APP_STORAGE_DB}/${SETTINGS_STORE}`;

export class IndexedDbSettingsBackend implements SettingsBackend {
  constructor(private readonly connection: LocalDbConnection) {}

  async readAll(): Promise<Map<string, string>> {
    let keysRequest: IDBRequest<IDBValidKey[]> | null = null;
    const values = await this.connection.run(SETTINGS_STORE, 'readonly', (store) => {
      keysRequest = store.getAllKeys();
      return store.getAll();
    });
    return settingsRead(keysRequest, values);
  }

  // One read-write transaction: each marker is looked up, and its entries and the marker put
  // unless it is stored; the read of every setting is queued after the last of those puts, so
  // it sees them (a transaction runs its requests in the order they were made).
  async moveAndReadAll(moves: readonly MarkedMove[]): Promise<MovedSettings> {
    let wrote: boolean[] = [];
    let keysRequest: IDBRequest<IDBValidKey[]> | null = null;
    let valuesRequest: IDBRequest<unknown[]> | null = null;
    await this.connection.run(SETTINGS_STORE, 'readwrite', (store) => {
      wrote = moves.map(() => false);
      const readEverything = () => {
        keysRequest = store.getAllKeys();
        valuesRequest = store.getAll();
        return valuesRequest;
      };
      if (moves.length === 0) return readEverything();
      const reads = moves.map((move, index) => {
        const read = store.get(move.marker);
        read.onsuccess = () => {
          if (read.result === undefined) {
            for (const [key, text] of move.entries) store.put(text, key);
            store.put(move.value, move.marker);
            wrote[index] = true;
          }
          if (index === moves.length - 1) readEverything();
        };
        return read;
      });
      return reads[reads.length - 1]!;
    });
    return { wrote, settings: settingsRead(keysRequest, (valuesRequest as IDBRequest<unknown[]> | null)?.result) };
  }

  async write(changes: readonly SettingsChangeRecord[]): Promise<Map<string, number>> {
    const totals = new Map<string, number>();
    if (changes.length === 0) return totals;
    let refusal: Error | null = null;
    try {
      await this.connection.run(SETTINGS_STORE, 'readwrite', (store) => {
        totals.clear();
        refusal = null;
        let last: IDBRequest = store.count();
        for (const change of changes) {
          if (change.add === undefined) {
            last = change.value === null ? store.delete(change.key) : store.put(change.value, change.key);
            continue;
          }
          const add = change.add;
          const read = store.get(change.key);
          read.onsuccess = () => {
            const stored = read.result;
            if (stored !== undefined && !(typeof stored === 'string' && INTEGER_TEXT.test(stored))) {
              // Counts as an abort, like any aborted write, so the connection retries it once.
              refusal = namedError('AbortError', `${WHERE} holds a non-integer at ${JSON.stringify(change.key)}`);
              store.transaction.abort();
              return;
            }
            const total = (stored === undefined ? 0 : Number(stored)) + add;
            totals.set(change.key, total);
            store.put(String(total), change.key);
          };
          last = read;
        }
        return last;
      });
    } catch (error) {
      throw refusal ?? error;
    }
    return totals;
  }

  // Puts the entries and the marker in one transaction unless the marker is already there.
  async writeUnlessMarked(
    marker: string,
    value: string,
    entries: ReadonlyArray<readonly [string, string]>,
  ): Promise<boolean> {
    let wrote = false;
    await this.connection.run(SETTINGS_STORE, 'readwrite', (store) => {
      wrote = false;
      const read = store.get(marker);
      read.onsuccess = () => {
        if (read.result !== undefined) return;
        for (const [key, text] of entries) store.put(text, key);
        store.put(value, marker);
        wrote = true;
      };
      return read;
    });
    return wrote;
  }
}

function settingsRead(keysRequest: IDBRequest<IDBValidKey[]> | null, values: unknown): Map<string, string> {
  const keys = (keysRequest as IDBRequest<IDBValidKey[]> | null)?.result;
  if (!Array.isArray(keys) || !Array.isArray(values)) throw new Error(`Reading ${SETTINGS_STORE} returned nothing`);
  if (keys.length !== values.length) {
    throw new Error(`Reading ${SETTINGS_STORE} returned ${keys.length} keys for ${values.length} values`);
  }
  const settings = new Map<string, string>();
  keys.forEach((key, index) => {
    const value: unknown = values[index];
    if (typeof key !== 'string' || typeof value !== 'string') {
      throw new Error(`${WHERE} holds a non-string entry at ${JSON.stringify(key)}`);
    }
    settings.set(key, value);
  });
  return settings;
}
