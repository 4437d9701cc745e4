// The kept archive worker started ahead of its first job: the job finds it running, and a start
// that fails leaves the job to start a worker of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { WarmWorker, type WarmJob } from './warm-worker.ts';
import type { SupervisedWorker } from './worker-supervisor.ts';

class FakeWorker implements SupervisedWorker {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  onmessageerror: ((event: MessageEvent) => void) | null = null;
  readonly posted: unknown[] = [];
  terminated = false;
  postMessage(message: unknown): void {
    this.posted.push(message);
  }
  terminate(): void {
    this.terminated = true;
  }
}

const turn = () => new Promise((resolve) => setImmediate(resolve));

/** A job that posts one message and ends. */
const postingJob = (): WarmJob<string> => ({
  onMessage: () => {},
  onCrash: () => {},
  run: async (link) => {
    link.post({ type: 'OPEN' });
    return 'done';
  },
  finished: () => true,
});

function warmWorker() {
  const workers: FakeWorker[] = [];
  const warm = new WarmWorker({
    label: 'unzip',
    startTimeoutMs: 0,
    createWorker: () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    },
  });
  const boot = (worker: FakeWorker) => worker.onmessage?.({ data: { type: 'BOOT' } } as MessageEvent);
  return { warm, workers, boot };
}

test('a worker started ahead of its job is the one the job runs on', async () => {
  const { warm, workers, boot } = warmWorker();
  warm.prestart();
  await turn();
  assert.equal(workers.length, 1, 'the worker starts before any job');
  boot(workers[0]!);
  assert.equal(await warm.run(postingJob()), 'done');
  assert.equal(workers.length, 1);
  assert.deepEqual(workers[0]!.posted, [{ type: 'OPEN' }]);
  assert.equal(workers[0]!.terminated, false);
  warm.dispose();
});

test('a start ahead of the job that fails leaves the job a fresh worker', async () => {
  const { warm, workers, boot } = warmWorker();
  warm.prestart();
  await turn();
  workers[0]!.onerror?.({ message: 'script failed to load' } as ErrorEvent);
  const job = warm.run(postingJob());
  await turn();
  assert.equal(workers.length, 2);
  boot(workers[1]!);
  assert.equal(await job, 'done');
  assert.deepEqual(workers[1]!.posted, [{ type: 'OPEN' }]);
  warm.dispose();
});
