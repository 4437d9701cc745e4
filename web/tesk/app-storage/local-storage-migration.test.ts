import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  migrationDay,
  runMigration,
  sharedMigration,
  teskMigration,
  type MarkedSettingsBackend,
  type PageStorage,
} from './local-storage-migration.ts';

class MemoryStorage implements PageStorage {
  constructor(readonly map = new Map<string, string>()) {}
  get length() {
    return this.map.size;
  }
  key(index: number) {
    return [...this.map.keys()][index] ?? null;
  }
  getItem(key: string) {
    return this.map.get(key) ?? null;
  }
  removeItem(key: string) {
    this.map.delete(key);
  }
}

class MemorySettings implements MarkedSettingsBackend {
  constructor(readonly stored = new Map<string, string>()) {}
  async writeUnlessMarked(marker: string, value: string, entries: ReadonlyArray<readonly [string, string]>) {
    if (this.stored.has(marker)) return false;
    for (const [key, text] of entries) this.stored.set(key, text);
    this.stored.set(marker, value);
    return true;
  }
  async readAll() {
    return new Map(this.stored);
  }
}

test('the first start moves the owned keys once; later starts only clear keys that reappear', async () => {
  const storage = new MemoryStorage(
    new Map([
      ['tesk-panel-tab', 'sim'],
      ['tesk-autosave', 'blob'],
      ['morvale-locale', 'de'],
      ['unrelated', '1'],
    ]),
  );
  const settings = new MemorySettings();
  const today = migrationDay(new Date(Date.UTC(2026, 11, 14, 23, 59)));
  assert.equal(today, '2026-12-14');
  assert.deepEqual(await runMigration(settings, storage, sharedMigration, today), { moved: 1 });
  assert.deepEqual(await runMigration(settings, storage, teskMigration, today), { moved: 1 });
  assert.deepEqual(
    [...settings.stored],
    [
      ['morvale-locale', 'de'],
      ['migrated:shared', today],
      ['tesk-panel-tab', 'sim'],
      ['migrated:tesk', today],
    ],
  );
  assert.deepEqual([...storage.map.keys()], ['tesk-autosave', 'unrelated']);

  storage.map.set('tesk-panel-tab', 'stale');
  assert.deepEqual(await runMigration(settings, storage, teskMigration, '2027-01-01'), { alreadyDone: true });
  assert.equal(storage.getItem('tesk-panel-tab'), null);
  assert.equal(settings.stored.get('tesk-panel-tab'), 'sim');
  assert.equal(settings.stored.get('migrated:tesk'), today);
});

test('a move that does not read back leaves the page storage untouched', async () => {
  const storage = new MemoryStorage(new Map([['tesk-a', '1']]));
  const lossy = new MemorySettings();
  lossy.readAll = async () => new Map([['migrated:tesk', '2026-12-14']]);
  await assert.rejects(runMigration(lossy, storage, teskMigration, '2026-12-14'), {
    message: 'Moving "tesk-a" into the settings did not read back the same value',
  });
  assert.equal(storage.getItem('tesk-a'), '1');

  const broken: PageStorage = {
    length: 2,
    key: (i) => (i === 0 ? 'tesk-a' : null),
    getItem: () => '1',
    removeItem: () => {},
  };
  await assert.rejects(runMigration(new MemorySettings(), broken, teskMigration, 'd'), {
    message: 'localStorage.key(1) is null while length is 2',
  });
});
