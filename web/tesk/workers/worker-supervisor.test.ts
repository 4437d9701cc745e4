// The worker supervisor with hand-driven timers and fake workers: readiness and its time-out,
// crashes and restarts by generation, and the refusals of a supervisor in the wrong state.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { WorkerSupervisor, type SupervisedWorker, type SupervisorTimers } from './worker-supervisor.ts';

// Timers fired by hand on a clock that moves only when told: fire(ms) runs the timers set for
// ms; elapse(ms) moves the clock and runs every timer that has come due meanwhile.
function manualTimers() {
  const pending = new Map<number, { callback: () => void; ms: number; at: number }>();
  let next = 0;
  let clock = 0;
  const timers: SupervisorTimers = {
    setTimeout: (callback, ms) => (pending.set(++next, { callback, ms, at: clock + ms }), next),
    clearTimeout: (handle) => void pending.delete(handle as number),
    now: () => clock,
  };
  const fire = (ms: number) => {
    for (const [id, timer] of [...pending]) {
      if (timer.ms !== ms) continue;
      pending.delete(id);
      timer.callback();
    }
  };
  const elapse = (ms: number, step = ms) => {
    for (let left = ms; left > 0; left -= step) {
      clock += Math.min(step, left);
      for (const [id, timer] of [...pending].sort((a, b) => a[1].at - b[1].at)) {
        if (timer.at > clock || !pending.has(id)) continue;
        pending.delete(id);
        timer.callback();
      }
    }
  };
  return { timers, fire, elapse, pending };
}

class FakeWorker implements SupervisedWorker {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  onmessageerror: ((event: MessageEvent) => void) | null = null;
  posted: unknown[] = [];
  terminated = false;
  postMessage(message: unknown): void {
    this.posted.push(message);
  }
  terminate(): void {
    this.terminated = true;
  }
  send(data: unknown): void {
    this.onmessage?.({ data } as MessageEvent);
  }
}

function supervised(
  options: { autoReinitOnCrash?: boolean; maxRestartsInARow?: number; onGaveUp?(error: Error): void } = {},
) {
  const { timers, fire, elapse, pending } = manualTimers();
  const workers: FakeWorker[] = [];
  const handled: string[] = [];
  const supervisor = new WorkerSupervisor({
    label: 'w',
    createWorker: () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    },
    isReadyMessage: (m) => m === 'READY',
    isBootMessage: (m) => m === 'BOOT',
    handleMessage: (m, { generation }) => {
      if (m === 'BAD') throw new Error('bad message');
      handled.push(`${String(m)}@${generation}`);
    },
    initMessageFactory: ({ generation }) => ({ type: 'INIT', generation }),
    initTimeoutMs: 5000,
    reinitDelayMs: 50,
    onCrash: (error, { generation }) => handled.push(`crash@${generation}: ${error.message}`),
    onReinitialized: ({ fromGeneration, toGeneration }) => handled.push(`reinit ${fromGeneration}->${toGeneration}`),
    timers,
    ...options,
  });
  return { supervisor, workers, handled, fire, elapse, pending };
}

test('a worker is ready on its ready message, or crashes when it stays silent past the limit', async () => {
  const { supervisor, workers, handled, elapse } = supervised({ autoReinitOnCrash: false });
  assert.throws(() => supervisor.postMessageOrThrow('x'), {
    message: 'w: postMessage attempted while worker is not ready',
  });
  const ready = supervisor.ensureReady();
  assert.deepEqual(workers[0]?.posted, [{ type: 'INIT', generation: 1 }]);
  workers[0]!.send('BOOT');
  workers[0]!.send('READY');
  await ready;
  workers[0]!.send('hello');
  assert.deepEqual(handled, ['hello@1']);

  workers[0]!.send('BAD');
  assert.equal(workers[0]?.terminated, true);
  const again = supervisor.ensureReady();
  elapse(4999, 10);
  assert.equal(workers[1]?.terminated, false);
  elapse(1, 1);
  await assert.rejects(again, { message: 'w: worker init timeout after 5000ms' });
  assert.deepEqual(handled.slice(1), [
    'crash@1: w: message handler failure: bad message',
    'crash@2: w: worker init timeout after 5000ms',
  ]);
});

test('time in which the page could not listen does not count toward the start-up limit', async () => {
  const { supervisor, workers, elapse } = supervised({ autoReinitOnCrash: false });
  const ready = supervisor.ensureReady();
  // The page's thread is busy for 8 s: the first tick comes that late, and counts 500 ms.
  elapse(8000);
  elapse(4000, 10);
  assert.equal(workers[0]?.terminated, false);
  workers[0]!.send('READY');
  await ready;
  assert.equal(supervisor.isReady(), true);
});

test('a crash restarts the worker after the delay; the old generation is no longer heard', async () => {
  const { supervisor, workers, handled, fire } = supervised();
  const ready = supervisor.ensureReady();
  workers[0]!.send('READY');
  await ready;
  const old = workers[0]!;
  const onmessage = old.onmessage!;
  old.onerror?.({ message: '', filename: 'w.js', lineno: 3, colno: 4 } as ErrorEvent);
  assert.equal(handled[0], 'crash@1: w: worker onerror (unknown) (w.js:3:4)');
  fire(50);
  workers[1]!.send('READY');
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(handled[1], 'reinit 1->2');
  onmessage({ data: 'stale' } as MessageEvent);
  workers[1]!.send('fresh');
  assert.deepEqual(handled.slice(2), ['fresh@2']);

  assert.throws(() => supervisor.reset(''), { message: 'w: reset reason is required' });
  supervisor.dispose();
  assert.equal(workers[1]?.terminated, true);
  await assert.rejects(supervisor.ensureReady(), { message: 'w: ensureReady called after dispose' });
});

test('asking for the worker during the restart delay waits for the restart; endless crashes are given up', async () => {
  const gaveUp: string[] = [];
  const { supervisor, workers, handled, fire } = supervised({
    maxRestartsInARow: 2,
    onGaveUp: (error) => gaveUp.push(error.message),
  });
  const first = supervisor.ensureReady();
  workers[0]!.send('READY');
  await first;
  workers[0]!.send('BAD');
  const waiting = supervisor.ensureReady();
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(workers.length, 1, 'no worker starts before the delay');
  fire(50);
  workers[1]!.send('READY');
  await waiting;
  assert.equal(supervisor.isReady(), true);
  assert.ok(handled.includes('reinit 1->2'));

  // Two more crashes with nothing handled between them: the third in a row is the last.
  workers[1]!.send('BAD');
  fire(50);
  workers[2]!.send('READY');
  await new Promise((resolve) => setTimeout(resolve, 0));
  workers[2]!.send('BAD');
  fire(50);
  assert.equal(workers.length, 3);
  assert.deepEqual(gaveUp, ['w: the worker crashed 3 times in a row; it is not restarted.']);
  await assert.rejects(supervisor.ensureReady(), { message: gaveUp[0] });
});

test('work that the crash handler asks for at once waits out the restart delay', async () => {
  const { timers, fire } = manualTimers();
  const workers: FakeWorker[] = [];
  const log: string[] = [];
  let asked: Promise<void> | null = null;
  const supervisor: WorkerSupervisor = new WorkerSupervisor({
    label: 'w',
    createWorker: () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    },
    handleMessage: (m) => {
      if (m === 'BAD') throw new Error('bad message');
    },
    reinitDelayMs: 100,
    // As the history's compressor does: the lost work is queued again and its tick, run by the
    // coordinator at once, asks for the worker inside this call.
    onCrash: () => void (asked = supervisor.ensureReady()),
    onReinitialized: ({ fromGeneration, toGeneration }) => log.push(`reinit ${fromGeneration}->${toGeneration}`),
    timers,
  });
  await supervisor.ensureReady();
  workers[0]!.send('BAD');
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(workers.length, 1, 'no worker before the delay');
  fire(100);
  await asked;
  assert.equal(workers.length, 2);
  assert.deepEqual(log, ['reinit 1->2']);
});
