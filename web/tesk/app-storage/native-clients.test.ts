import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NativeBlobStore } from './native-blob-store.ts';
import { NativeSettingsBackend } from './native-settings-backend.ts';
import type { ShellInvoke } from './shell-invoke.ts';

type Call = [string, unknown, unknown];

function fakeShell(answer: (command: string, args: unknown) => unknown | Promise<unknown>) {
  const calls: Call[] = [];
  const invoke: ShellInvoke = async (command, args, options) => {
    calls.push([command, args, options]);
    return answer(command, args);
  };
  return { calls, invoke };
}

test('the desktop settings backend reads the settings object and writes adds as their totals', async () => {
  const shell = fakeShell((command) => (command === 'storage_settings_read' ? { a: '1', 'tesk-x': 'y' } : null));
  const backend = new NativeSettingsBackend(shell.invoke);
  assert.deepEqual(
    await backend.readAll(),
    new Map([
      ['a', '1'],
      ['tesk-x', 'y'],
    ]),
  );
  assert.deepEqual(await backend.write([]), new Map());
  const totals = await backend.write([
    { key: 'a', value: null },
    { key: 'n', value: '5', add: 2 },
  ]);
  assert.deepEqual(totals, new Map([['n', 5]]));
  assert.deepEqual(shell.calls.slice(1), [
    [
      'storage_settings_write',
      {
        changes: [
          { key: 'a', value: null },
          { key: 'n', value: '5' },
        ],
      },
      undefined,
    ],
  ]);
  await assert.rejects(backend.write([{ key: 'n', value: null, add: 1 }]), { message: 'An add to n carries no value' });
});

test('the desktop settings backend refuses answers that are not a map of texts', async () => {
  const cases: Array<[unknown, string]> = [
    [null, 'storage_settings_read did not return an object'],
    [['a'], 'storage_settings_read did not return an object'],
    [new Uint8Array([1]), 'storage_settings_read did not return an object'],
    [{ a: 1 }, 'settings.json holds a non-string value at "a"'],
  ];
  for (const [answer, message] of cases) {
    await assert.rejects(new NativeSettingsBackend(fakeShell(() => answer).invoke).readAll(), { message });
  }
});

test('storage_get answers are checked for the found/missing flag', async () => {
  const cases: Array<[unknown, Uint8Array | null | string]> = [
    [new Uint8Array([0]), null],
    [new Uint8Array([1]), new Uint8Array([])],
    [new Uint8Array([1, 74, 49]).buffer, new Uint8Array([74, 49])],
    [[0], 'storage_get(s, k) did not return bytes'],
    [new Uint8Array([]), 'storage_get(s, k) returned no found/missing flag'],
    [new Uint8Array([2, 1]), 'storage_get(s, k) returned no found/missing flag'],
    [new Uint8Array([0, 9]), 'storage_get(s, k) returned bytes for a missing key'],
  ];
  for (const [answer, expected] of cases) {
    const store = new NativeBlobStore(fakeShell(() => answer).invoke);
    if (typeof expected === 'string') await assert.rejects(store.get('s', 'k'), { message: expected });
    else assert.deepEqual(await store.get('s', 'k'), expected);
  }
});

test('store calls reach the shell one at a time in call order, and a failure rejects only its own call', async () => {
  let active = 0;
  const shell = fakeShell(async (command, args) => {
    active++;
    assert.equal(active, 1, 'no call overlaps another');
    await new Promise((resolve) => setTimeout(resolve, 1));
    active--;
    if (command === 'storage_delete') throw 'the store is locked';
    if (command === 'storage_list') return (args as { store: string }).store === 'bad' ? { keys: [] } : ['a', 'b'];
    return null;
  });
  const store = new NativeBlobStore(shell.invoke);
  const bytes = new Uint8Array([66, 1]);
  const results = await Promise.allSettled([
    store.put('SERIALIZED_BLOB', 'tesk-document/auto save', bytes),
    store.delete('s', 'k'),
    store.list('s'),
    store.list('bad'),
    store.clear('s'),
  ]);
  assert.deepEqual(
    results.map((r) => r.status),
    ['fulfilled', 'rejected', 'fulfilled', 'rejected', 'fulfilled'],
  );
  assert.deepEqual((results[2] as PromiseFulfilledResult<string[]>).value, ['a', 'b']);
  assert.equal((results[3] as PromiseRejectedResult).reason.message, 'storage_list(bad) did not return a list of keys');
  assert.deepEqual(shell.calls, [
    ['storage_put', bytes, { headers: { 'x-store': 'SERIALIZED_BLOB', 'x-key': 'tesk-document%2Fauto%20save' } }],
    ['storage_delete', { store: 's', key: 'k' }, undefined],
    ['storage_list', { store: 's' }, undefined],
    ['storage_list', { store: 'bad' }, undefined],
    ['storage_clear', { store: 's' }, undefined],
  ]);
});
