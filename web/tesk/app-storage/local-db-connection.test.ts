import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LocalDbConnection, namedError, SUPERSEDED_MESSAGE } from './local-db-connection.ts';
import type { SettingsTimers } from './app-settings.ts';

type Outcome = 'complete' | 'abort' | 'hang' | 'committing';

class FakeTransaction {
  oncomplete: (() => void) | null = null;
  onerror: ((event: { target: unknown }) => void) | null = null;
  onabort: (() => void) | null = null;
  error: Error | null = null;
  aborted = false;
  constructor(readonly outcome: Outcome) {
    queueMicrotask(() => {
      if (outcome === 'complete') this.oncomplete?.();
      if (outcome === 'abort') {
        this.error = namedError('AbortError', 'the disk went away');
        this.onabort?.();
      }
    });
  }
  objectStore() {
    return { transaction: this };
  }
  abort() {
    if (this.outcome === 'committing') throw namedError('InvalidStateError', 'already committing');
    this.aborted = true;
    queueMicrotask(() => this.onabort?.());
  }
}

class FakeDatabase {
  closed = false;
  onclose: (() => void) | null = null;
  onversionchange: (() => void) | null = null;
  transactions: FakeTransaction[] = [];
  constructor(private readonly outcomes: Outcome[] = []) {}
  transaction() {
    if (this.closed) throw namedError('InvalidStateError', 'the database connection is closing');
    const transaction = new FakeTransaction(this.outcomes.shift() ?? 'complete');
    this.transactions.push(transaction);
    return transaction;
  }
  close() {
    this.closed = true;
  }
}

class FakeTimers implements SettingsTimers {
  pending = new Map<number, { callback: () => void; ms: number }>();
  private next = 1;
  setTimeout(callback: () => void, ms: number) {
    this.pending.set(this.next, { callback, ms });
    return this.next++;
  }
  clearTimeout(handle: unknown) {
    this.pending.delete(handle as number);
  }
  fireAll() {
    const due = [...this.pending.values()];
    this.pending.clear();
    for (const { callback } of due) callback();
  }
}

function logger() {
  const lines: string[] = [];
  return {
    lines,
    warn: (message: string) => lines.push(`warn: ${message}`),
    error: (message: string) => lines.push(`error: ${message}`),
  };
}

const request = { result: 'answer' };
const body = () => request as unknown as IDBRequest<string>;
const asDb = (db: FakeDatabase) => db as unknown as IDBDatabase;

test('one opening serves concurrent callers and the state follows the connection', async () => {
  let opened = 0;
  const db = new FakeDatabase();
  const connection = new LocalDbConnection(async () => (opened++, asDb(db)), logger(), 60000, new FakeTimers());
  const states: string[] = [];
  connection.subscribe(() => states.push(connection.getState().status));
  assert.equal(connection.getState().status, 'connecting');
  const [a, b] = await Promise.all([connection.handle(), connection.handle()]);
  assert.equal(a, b);
  assert.equal(opened, 1);
  assert.equal(await connection.run('settings', 'readonly', body), 'answer');
  assert.deepEqual(connection.getState(), { status: 'open', reconnects: 0, lastError: null });
  db.onclose!();
  assert.deepEqual(connection.getState(), { status: 'lost', reconnects: 0, lastError: 'closed by the browser' });
  await connection.handle();
  assert.deepEqual(states, ['open', 'lost', 'open']);
  assert.equal(connection.getState().reconnects, 1);
});

test('an opening that takes too long fails, and the database it opens later is closed', async () => {
  const timers = new FakeTimers();
  let finishOpening!: (db: IDBDatabase) => void;
  const late = new FakeDatabase();
  const connection = new LocalDbConnection(
    () => new Promise((resolve) => (finishOpening = resolve)),
    logger(),
    60000,
    timers,
  );
  const handle = connection.handle();
  timers.fireAll();
  await assert.rejects(handle, {
    name: 'TimeoutError',
    message: 'opening the local DB did not complete within 60000 ms',
  });
  assert.deepEqual(connection.getState(), {
    status: 'lost',
    reconnects: 0,
    lastError: 'open failed: opening the local DB did not complete within 60000 ms',
  });
  finishOpening(asDb(late));
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(late.closed, true);
});

test('an aborted transaction is run once more on a fresh connection; a second abort is passed on', async () => {
  const log = logger();
  const databases = [
    new FakeDatabase(['abort']),
    new FakeDatabase(['complete']),
    new FakeDatabase(['abort']),
    new FakeDatabase(['abort']),
  ];
  const connection = new LocalDbConnection(async () => asDb(databases.shift()!), log, 60000, new FakeTimers());
  assert.equal(await connection.run('settings', 'readwrite', body), 'answer');
  assert.deepEqual(log.lines, [
    'warn: local DB connection lost (AbortError: the disk went away); reopening on next use',
    'warn: reconnected to local DB (reconnect 1)',
  ]);
  (await connection.handle()).onclose!(new Event('close')); // the next run opens the third database
  await assert.rejects(connection.run('settings', 'readwrite', body), {
    name: 'AbortError',
    message: 'the disk went away',
  });
});

test('a stalled transaction is aborted after the time-out, unless it is already committing', async () => {
  const timers = new FakeTimers();
  const log = logger();
  const db = new FakeDatabase(['hang', 'committing']);
  const connection = new LocalDbConnection(async () => asDb(db), log, 1000, timers);
  await connection.handle();
  const stalled = connection.run('settings', 'readonly', body);
  await new Promise((resolve) => setTimeout(resolve, 0));
  timers.fireAll();
  await assert.rejects(stalled, {
    name: 'TimeoutError',
    message: 'IndexedDB readonly on settings did not complete within 1000 ms',
  });
  assert.equal(db.transactions[0]?.aborted, true);
  assert.equal(connection.getState().lastError, 'IndexedDB readonly on settings did not complete within 1000 ms');

  const second = new FakeDatabase(['committing']);
  const other = new LocalDbConnection(async () => asDb(second), log, 1000, timers);
  const committing = other.run('settings', 'readwrite', body);
  await new Promise((resolve) => setTimeout(resolve, 0));
  timers.fireAll();
  assert.equal(
    log.lines.at(-1),
    'warn: stalled local DB transaction is already committing, so its outcome is awaited: already committing',
  );
  second.transactions[0]!.oncomplete!();
  assert.equal(await committing, 'answer');
});

test('a newer version opened elsewhere supersedes the connection for good', async () => {
  const log = logger();
  const db = new FakeDatabase();
  const connection = new LocalDbConnection(async () => asDb(db), log, 60000, new FakeTimers());
  await connection.handle();
  db.onversionchange!();
  assert.equal(db.closed, true);
  assert.deepEqual(connection.getState(), { status: 'superseded', reconnects: 0, lastError: SUPERSEDED_MESSAGE });
  await assert.rejects(connection.handle(), { message: SUPERSEDED_MESSAGE });
  await assert.rejects(connection.run('settings', 'readonly', body), { message: SUPERSEDED_MESSAGE });
  assert.equal(log.lines[0], 'error: local DB superseded (another tab opened a newer version or deleted the database)');

  const refused = new LocalDbConnection(
    () => Promise.reject(namedError('VersionError', 'version 1 is older')),
    logger(),
    60000,
    new FakeTimers(),
  );
  await assert.rejects(refused.handle(), { message: SUPERSEDED_MESSAGE });
  assert.equal(refused.getState().status, 'superseded');
});
