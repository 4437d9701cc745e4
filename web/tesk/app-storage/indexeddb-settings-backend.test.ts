import { test } from 'node:test';
import assert from 'node:assert/strict';
import { IDBFactory } from 'fake-indexeddb';
import { IndexedDbSettingsBackend } from './indexeddb-settings-backend.ts';
import { LocalDbConnection } from './local-db-connection.ts';
import { runMigrations, sharedMigration, teskMigration, type PageStorage } from './local-storage-migration.ts';
import { openAppStorage } from './open-app-storage.ts';

const quiet = { warn: () => {}, error: () => {} };

function pageStorage(entries: Record<string, string>): PageStorage & { map: Map<string, string> } {
  const map = new Map(Object.entries(entries));
  return {
    map,
    get length() {
      return map.size;
    },
    key: (index) => [...map.keys()][index] ?? null,
    getItem: (key) => map.get(key) ?? null,
    removeItem: (key) => void map.delete(key),
  };
}

/** The settings database of a fresh browser profile, counting the transactions made on it. */
function settingsDatabase(factory = new IDBFactory()) {
  let transactions = 0;
  const backend = new IndexedDbSettingsBackend(
    new LocalDbConnection(async () => {
      const database = await openAppStorage(factory);
      const open = database.transaction.bind(database);
      database.transaction = ((...args: Parameters<IDBDatabase['transaction']>) => {
        transactions++;
        return open(...args);
      }) as IDBDatabase['transaction'];
      return database;
    }, quiet),
  );
  return { factory, backend, transactions: () => transactions };
}

test('the start moves every migration and reads all settings in one transaction, as one by one would', async () => {
  const page = () =>
    pageStorage({ 'morvale-locale': 'de', 'tesk-panel-tab': 'sim', 'tesk-autosave': 'kept', other: 'x' });
  const batched = settingsDatabase();
  const storage = page();
  await batched.backend.write([{ key: 'tesk-canvas-theme', value: 'dark' }]);
  const before = batched.transactions();
  const first = await runMigrations(batched.backend, storage, [sharedMigration, teskMigration], '2026-12-18');
  assert.equal(batched.transactions() - before, 1);
  assert.deepEqual(first.results, [{ moved: 1 }, { moved: 1 }]);
  assert.deepEqual(Object.fromEntries(first.settings), {
    'migrated:shared': '2026-12-18',
    'migrated:tesk': '2026-12-18',
    'morvale-locale': 'de',
    'tesk-canvas-theme': 'dark',
    'tesk-panel-tab': 'sim',
  });
  assert.deepEqual([...storage.map.keys()], ['tesk-autosave', 'other']);

  // The same moves made one transaction at a time give the same answer.
  const oneByOne = settingsDatabase();
  await oneByOne.backend.write([{ key: 'tesk-canvas-theme', value: 'dark' }]);
  const plain = {
    readAll: () => oneByOne.backend.readAll(),
    writeUnlessMarked: oneByOne.backend.writeUnlessMarked.bind(oneByOne.backend),
  };
  const separate = await runMigrations(plain, page(), [sharedMigration, teskMigration], '2026-12-18');
  assert.deepEqual(separate, first);

  // A later start writes nothing, clears a key that came back, and still reads everything.
  const later = pageStorage({ 'tesk-panel-tab': 'came back' });
  const again = await runMigrations(batched.backend, later, [sharedMigration, teskMigration], '2027-01-02');
  assert.deepEqual(again.results, [{ alreadyDone: true }, { alreadyDone: true }]);
  assert.deepEqual(again.settings, first.settings);
  assert.equal(later.map.size, 0);
});

test('without migrations the one transaction still reads every setting', async () => {
  const { backend } = settingsDatabase();
  await backend.write([{ key: 'a', value: '1' }]);
  assert.deepEqual(await backend.moveAndReadAll([]), { wrote: [], settings: new Map([['a', '1']]) });
});
