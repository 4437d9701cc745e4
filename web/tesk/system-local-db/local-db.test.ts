// The desktop adapter's framing over a stand-in binary store, and the settings warning.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NativeLocalDb } from './local-db-adapters.ts';
import { watchSettingsWrites } from './settings-warning.ts';

function memoryStore() {
  const values = new Map<string, Uint8Array>();
  return {
    values,
    get: async (store: string, key: string) => values.get(`${store}/${key}`) ?? null,
    put: async (store: string, key: string, bytes: Uint8Array) => void values.set(`${store}/${key}`, bytes.slice()),
  };
}

test('the desktop adapter frames buffers with the kind byte 66 and refuses anything else', async () => {
  const store = memoryStore();
  const db = new NativeLocalDb(store);
  assert.equal(await db.db_buffer_get('SERIALIZED_BLOB', 'never'), undefined);
  await db.db_buffer_set('SERIALIZED_BLOB', 'k', new Uint8Array([1, 2, 3]).buffer);
  assert.deepEqual([...store.values.get('SERIALIZED_BLOB/k')!], [66, 1, 2, 3]);
  assert.deepEqual([...new Uint8Array((await db.db_buffer_get('SERIALIZED_BLOB', 'k'))!)], [1, 2, 3]);
  store.values.set('SERIALIZED_BLOB/json', new Uint8Array([74, 123, 125]));
  await assert.rejects(db.db_buffer_get('SERIALIZED_BLOB', 'json'), {
    message: 'SERIALIZED_BLOB/json does not hold binary data',
  });
  await assert.rejects(db.db_buffer_set('SERIALIZED_BLOB', 'k', new Uint8Array(2) as never), {
    message: 'db_buffer_set(SERIALIZED_BLOB, k) takes an ArrayBuffer',
  });
  assert.deepEqual(db.getConnectionState(), { status: 'open', reconnects: 0, lastError: null });
});

test('failed settings writes show one warning until a write succeeds', () => {
  const listeners = { error: [] as Array<(e: unknown) => void>, recovered: [] as Array<() => void> };
  const shown: string[] = [];
  const logged: string[] = [];
  watchSettingsWrites(
    {
      onWriteError: (l) => (listeners.error.push(l), () => {}),
      onWriteRecovered: (l) => (listeners.recovered.push(l), () => {}),
    },
    {
      warning: (text) => (shown.push(`show ${text}`), `n${shown.length}`),
      dismiss: (id) => void shown.push(`dismiss ${id}`),
    },
    (message) => logged.push(message),
    () => 'not saved',
  );
  listeners.error[0]!(new Error('disk full'));
  listeners.error[0]!(new Error('disk full'));
  listeners.recovered[0]!();
  listeners.recovered[0]!();
  assert.deepEqual(shown, ['show not saved', 'dismiss n1']);
  assert.deepEqual(logged, ['saving the app settings failed; retrying', 'saving the app settings failed; retrying']);
});
