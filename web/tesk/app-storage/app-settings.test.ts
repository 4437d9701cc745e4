import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AppSettings, SETTINGS_RETRY_MS, type SettingsTimers } from './app-settings.ts';
import { appSettings } from './installed-settings.ts';
import type {
  SettingsBackend,
  SettingsChangeAnnouncement,
  SettingsChangeRecord,
  SettingsChannelLike,
} from './settings-backend.ts';

// A backend whose writes the test settles by hand, adding integers the way a shared database
// would (other pages may have added meanwhile: `stored` is what the database holds).
class ManualBackend implements SettingsBackend {
  writes: SettingsChangeRecord[][] = [];
  stored = new Map<string, string>();
  private settle: Array<{
    resolve: (totals: Map<string, number>) => void;
    reject: (error: unknown) => void;
    changes: SettingsChangeRecord[];
  }> = [];

  constructor(initial: Record<string, unknown> = {}) {
    for (const [key, value] of Object.entries(initial)) this.stored.set(key, value as string);
  }

  async readAll() {
    return new Map(this.stored);
  }

  write(changes: readonly SettingsChangeRecord[]) {
    this.writes.push([...changes]);
    return new Promise<Map<string, number>>((resolve, reject) =>
      this.settle.push({ resolve, reject, changes: [...changes] }),
    );
  }

  get waiting() {
    return this.settle.length;
  }

  succeed(totals?: Map<string, number>) {
    const { resolve, changes } = this.settle.shift()!;
    const computed = new Map<string, number>();
    for (const change of changes) {
      if (change.add !== undefined) {
        const total = Number(this.stored.get(change.key) ?? 0) + change.add;
        computed.set(change.key, total);
        this.stored.set(change.key, String(total));
      } else if (change.value === null) this.stored.delete(change.key);
      else this.stored.set(change.key, change.value);
    }
    resolve(totals ?? computed);
  }

  fail(error = new Error('disk full')) {
    this.settle.shift()!.reject(error);
  }
}

class ManualTimers implements SettingsTimers {
  pending = new Map<number, () => void>();
  private next = 1;
  setTimeout(callback: () => void, ms: number) {
    assert.equal(ms, SETTINGS_RETRY_MS);
    const id = this.next++;
    this.pending.set(id, callback);
    return id;
  }
  clearTimeout(handle: unknown) {
    this.pending.delete(handle as number);
  }
  fire() {
    const callbacks = [...this.pending.values()];
    this.pending.clear();
    for (const callback of callbacks) callback();
  }
}

class ManualChannel implements SettingsChannelLike {
  posted: SettingsChangeAnnouncement[][] = [];
  handler: ((changes: readonly SettingsChangeAnnouncement[]) => void) | null = null;
  post(changes: readonly SettingsChangeAnnouncement[]) {
    this.posted.push([...changes]);
  }
  listen(handler: (changes: readonly SettingsChangeAnnouncement[]) => void) {
    this.handler = handler;
    return () => (this.handler = null);
  }
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

async function setUp(initial: Record<string, unknown> = {}) {
  const backend = new ManualBackend(initial);
  const timers = new ManualTimers();
  const channel = new ManualChannel();
  const settings = await AppSettings.load(backend, channel, timers);
  const heard: Array<[string, string | null]> = [];
  settings.subscribe({ prefix: '' }, (key, value) => heard.push([key, value]));
  return { backend, timers, channel, settings, heard };
}

test('reads come from memory; bad keys, values and deltas are refused with the key named', async () => {
  const { settings } = await setUp({ 'tesk-b': '2', 'tesk-a': '1', other: 'x' });
  assert.equal(settings.get('tesk-a'), '1');
  assert.equal(settings.get('missing'), null);
  assert.equal(settings.has('other'), true);
  assert.deepEqual(settings.keys('tesk-'), ['tesk-a', 'tesk-b']);
  const refusals: Array<[() => void, string]> = [
    [() => settings.set('', 'v'), 'A setting key must be a non-empty string'],
    [() => settings.set('k', 3 as unknown as string), 'Setting k must be a string, got number'],
    [() => settings.set('k', null as unknown as string), 'Setting k must be a string, got null'],
    [() => settings.addInteger('k', 1.5), 'addInteger(k) takes a whole number, got 1.5'],
    [() => settings.addInteger('other', 1), 'Setting other is "x", not an integer'],
  ];
  for (const [call, message] of refusals) assert.throws(call, { message });
  assert.equal(settings.get('other'), 'x');
  settings.addInteger('other', 0); // a zero delta does not look at the value
  await assert.rejects(AppSettings.load(new ManualBackend({ bad: 7 })), {
    message: 'Settings backend returned a non-string entry for "bad"',
  });
});

test('changes of one burst form one write; later changes wait for it and go in the next', async () => {
  const { backend, settings, heard, channel } = await setUp({ same: 'v' });
  settings.set('same', 'v');
  assert.deepEqual(heard, [], 'an unchanged value queues nothing and tells nobody');
  settings.set('a', '1');
  settings.set('b', '1');
  settings.remove('b');
  await tick();
  assert.deepEqual(backend.writes, [
    [
      { key: 'a', value: '1' },
      { key: 'b', value: null },
    ],
  ]);
  settings.set('c', '1');
  await tick();
  assert.equal(backend.waiting, 1, 'one write at a time');
  const flushed = settings.flush();
  backend.succeed();
  await tick();
  assert.deepEqual(backend.writes[1], [{ key: 'c', value: '1' }]);
  backend.succeed();
  await flushed;
  assert.deepEqual(heard, [
    ['a', '1'],
    ['b', '1'],
    ['b', null],
    ['c', '1'],
  ]);
  assert.deepEqual(channel.posted, [
    [
      { key: 'a', value: '1' },
      { key: 'b', value: null },
    ],
    [{ key: 'c', value: '1' }],
  ]);
  await settings.flush();
});

test('integer adds before a write merge into one add of the summed total', async () => {
  const { backend, settings } = await setUp({ count: '10' });
  settings.addInteger('count', 2);
  settings.addInteger('count', 3);
  assert.equal(settings.get('count'), '15');
  await tick();
  assert.deepEqual(backend.writes, [[{ key: 'count', value: '15', add: 5 }]]);
});

test('a stored total from the backend is taken over, and a newer pending add is rebased on it', async () => {
  const { backend, settings, heard, channel } = await setUp({ count: '1' });
  settings.addInteger('count', 1);
  await tick();
  backend.stored.set('count', '40'); // another page added meanwhile
  settings.addInteger('count', 5);
  backend.succeed();
  await tick();
  assert.equal(settings.get('count'), '46');
  assert.deepEqual(channel.posted[0], [{ key: 'count', value: '41' }]);
  assert.deepEqual(backend.writes[1], [{ key: 'count', value: '46', add: 5 }]);
  backend.succeed();
  await settings.flush();
  assert.equal(backend.stored.get('count'), '46');
  assert.deepEqual(heard.at(-1), ['count', '46']);
});

test('a failed write loses nothing: the newer change is kept and retried every 2000 ms', async () => {
  const { backend, timers, settings } = await setUp();
  const errors: Array<[string, string[]]> = [];
  let recovered = 0;
  settings.onWriteError((error, keys) => errors.push([(error as Error).message, keys]));
  settings.onWriteRecovered(() => recovered++);
  settings.set('k', '0');
  settings.set('other', 'x');
  await tick();
  settings.set('k', '1'); // while the write holding k is in flight
  const flushed = settings.flush();
  backend.fail();
  await assert.rejects(flushed, { message: 'disk full' });
  assert.deepEqual(errors, [['disk full', ['k', 'other']]]);
  assert.equal((settings.getLastWriteError() as Error).message, 'disk full');
  assert.equal(backend.waiting, 0, 'nothing is written before the retry');
  timers.fire();
  assert.deepEqual(backend.writes[1], [
    { key: 'k', value: '1' },
    { key: 'other', value: 'x' },
  ]);
  backend.fail(new Error('still full'));
  await tick();
  timers.fire();
  backend.succeed();
  await settings.flush();
  assert.equal(settings.getLastWriteError(), null);
  assert.equal(recovered, 1);
  assert.equal(backend.stored.get('k'), '1');
});

test('a backend that does not report an added total counts as a failed write', async () => {
  const { backend, settings } = await setUp();
  settings.addInteger('n', 1);
  const flushed = settings.flush();
  await tick();
  backend.succeed(new Map());
  await assert.rejects(flushed, { message: 'The settings backend did not report the stored total of n' });
  assert.equal(settings.get('n'), '1');
});

test('changes from other pages apply unless this page has its own change of the key', async () => {
  const { backend, settings, channel, heard } = await setUp({ theirs: 'old', gone: 'x' });
  settings.set('mine', 'local');
  channel.handler!([
    { key: 'theirs', value: 'new' },
    { key: 'gone', value: null },
    { key: 'mine', value: 'remote' },
  ]);
  assert.equal(settings.get('theirs'), 'new');
  assert.equal(settings.has('gone'), false);
  assert.equal(settings.get('mine'), 'local');
  await tick();
  channel.handler!([{ key: 'mine', value: 'remote' }]); // in flight now
  assert.equal(settings.get('mine'), 'local');
  backend.succeed();
  assert.deepEqual(heard, [
    ['mine', 'local'],
    ['theirs', 'new'],
    ['gone', null],
  ]);
});

test('a key subscription hears only its key, until it ends', async () => {
  const { settings } = await setUp();
  const heard: unknown[] = [];
  const stop = settings.subscribe({ key: 'tesk-theme' }, (key, value) => heard.push([key, value]));
  settings.set('tesk-theme-extra', 'x');
  settings.set('tesk-theme', 'dark');
  stop();
  settings.set('tesk-theme', 'light');
  assert.deepEqual(heard, [['tesk-theme', 'dark']]);
});

test('the settings read before the starter installed them name the note that explains the starter', () => {
  assert.throws(() => appSettings({}), {
    message:
      'App settings were used before the app starter loaded them (packages/app-storage/README.md, "The starter").',
  });
});
