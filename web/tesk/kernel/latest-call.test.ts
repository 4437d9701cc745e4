import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LatestCall, type LatestCallHost } from './latest-call.ts';

class FakeHost implements LatestCallHost {
  controllers: { hostDisconnected?(): void }[] = [];
  updates = 0;
  addController(controller: { hostDisconnected?(): void }): void {
    this.controllers.push(controller);
  }
  requestUpdate(): void {
    this.updates++;
  }
  disconnect(): void {
    for (const controller of this.controllers) controller.hostDisconnected?.();
  }
}

/** A promise with its settling functions, to finish runs in a chosen order. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

test('a superseded call is aborted and its late result dropped; the latest one lands', async () => {
  const host = new FakeHost();
  const latest = new LatestCall(host);
  const slow = deferred<string>();
  const fast = deferred<string>();
  const signals: AbortSignal[] = [];
  const first = latest.run((call) => (signals.push(call.signal), slow.promise));
  const second = latest.run((call) => (signals.push(call.signal), fast.promise));
  assert.equal(signals[0]!.aborted, true);
  assert.equal(signals[1]!.aborted, false);
  assert.equal(latest.status, 'pending');
  assert.equal(latest.callId, 2);
  fast.resolve('new');
  assert.deepEqual(await second, { stale: false, value: 'new' });
  assert.equal(latest.status, 'complete');
  slow.resolve('old');
  assert.deepEqual(await first, { stale: true });
  assert.equal(latest.status, 'complete');
  assert.ok(host.updates >= 3, 'each status change asks the host to render');
});

test('the latest call’s error surfaces and sets the status; a stale call’s error does not', async () => {
  const latest = new LatestCall(new FakeHost());
  const stale = deferred<never>();
  const old = latest.run(() => stale.promise);
  const failing = latest.run(() => {
    throw new Error('The preview could not be built.');
  });
  await assert.rejects(failing, /The preview could not be built\./);
  assert.equal(latest.status, 'error');
  assert.match(String(latest.error), /could not be built/);
  stale.reject(new Error('an old failure'));
  assert.deepEqual(await old, { stale: true });
  assert.match(String(latest.error), /could not be built/, 'the stale failure leaves the latest error alone');
});

test('leaving the page aborts the running call and drops what it brings', async () => {
  const host = new FakeHost();
  const latest = new LatestCall(host);
  const work = deferred<number>();
  let seen: { current(): boolean; signal: AbortSignal } | null = null;
  const running = latest.run((call) => ((seen = call), work.promise));
  host.disconnect();
  assert.equal(seen!.signal.aborted, true);
  assert.equal(seen!.current(), false);
  assert.equal(latest.status, 'initial');
  work.resolve(7);
  assert.deepEqual(await running, { stale: true });
});
