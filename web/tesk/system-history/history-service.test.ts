// The undo history with a hand-run coordinator, a ledger for the memory monitor and fake
// workers: limits, merge chains, the serialized undo queue, and background compression.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gunzipSync } from 'node:zlib';
import type { WorkRequest } from '../system-coordinator/api.ts';
import { loopbackGzipWorker, LoopbackWorker } from '../workers/testing/loopback-worker.ts';
import { DEFAULT_HISTORY_NEEDS, type HistoryEntry } from './api.ts';
import { HistoryServiceImpl } from './history-service.ts';
import { MAX_RESTARTS_IN_A_ROW } from './snapshot-compressor.ts';

const KIB = 1024;

function harness() {
  const requests: WorkRequest[] = [];
  const memory: string[] = [];
  const logs: string[] = [];
  const logger = {
    log: (m: string) => logs.push(m),
    debug: () => {},
    warn: (m: string) => logs.push(`warn: ${m}`),
    error: (m: string) => logs.push(`error: ${m}`),
  };
  const coordinator = {
    enqueue: <T>(request: WorkRequest<T>) =>
      new Promise<T>((resolve, reject) => {
        requests.push({ ...request, fn: () => Promise.resolve(request.fn()).then(resolve, reject) } as WorkRequest);
      }),
  };
  const history = new HistoryServiceImpl({
    logger: logger as never,
    coordinator,
    memory: {
      reportAllocation: (_source, bytes) => memory.push(`+${bytes}`),
      reportFree: (_source, bytes) => memory.push(`-${bytes}`),
    },
  });
  // Runs queued coordinator work, first in first out, until none is left.
  const run = async (name?: string) => {
    for (
      let at = requests.findIndex((r) => !name || r.name === name);
      at >= 0;
      at = requests.findIndex((r) => !name || r.name === name)
    ) {
      const [request] = requests.splice(at, 1);
      await request!.fn();
    }
  };
  return { history, requests, memory, logs, run };
}

function entry(label: string, log: string[] = [], bytes: unknown = 10): HistoryEntry {
  return {
    label,
    coordinatorNeeds: DEFAULT_HISTORY_NEEDS,
    undo: async () => void log.push(`undo ${label}`),
    redo: async () => void log.push(`redo ${label}`),
    estimateMemoryBytes: () => bytes as number,
  };
}

test('the stacks keep 500 entries, drop redo on a new edit, and refuse a bad estimate', () => {
  const { history, memory } = harness();
  for (let i = 0; i <= 500; i++) history.addCommandToHistory(entry(`e${i}`, [], i + 1));
  assert.equal(history.getUndoStack().length, 500);
  assert.equal(history.getUndoStack()[0]?.label, 'e1');
  assert.deepEqual(memory.slice(-2), ['+501', '-1']);
  for (const bad of [-1, Number.NaN, '5']) {
    assert.throws(() => history.addCommandToHistory(entry('bad', [], bad)), {
      message: `Invalid history command memory estimate for "bad": ${String(bad)}`,
    });
  }
});

test('merge chains amend only the newest entry of their own chain', async () => {
  const { history, run } = harness();
  history.addCommandToHistory(entry('a'), { mergeKey: 'b' });
  const amended: string[] = [];
  assert.equal(
    history.tryAmendTop('b', (e) => amended.push(e.label)),
    true,
  );
  history.endMergeChain('a');
  assert.equal(
    history.tryAmendTop('b', () => {}),
    true,
  );
  history.endMergeChain();
  assert.equal(
    history.tryAmendTop('b', () => {}),
    false,
  );
  history.addCommandToHistory(entry('c'), { mergeKey: 'c' });
  const undone = history.undo();
  await run();
  await undone;
  history.addCommandToHistory(entry('d'), { mergeKey: 'c' });
  assert.deepEqual(history.getRedoStack(), []);
  assert.throws(() => history.tryAmendTop('', () => {}), { message: 'tryAmendTop: mergeKey is required' });
  assert.deepEqual(amended, ['a']);
});

test('undo and redo run one at a time in request order; clear rejects what waits', async () => {
  const { history, requests, run } = harness();
  const log: string[] = [];
  const states: string[] = [];
  history.subscribe((state) => states.push(`${state.canUndo}/${state.canRedo}`));
  history.addCommandToHistory(entry('one', log));
  history.addCommandToHistory(entry('two', log));
  const first = history.undo();
  const second = history.undo();
  await Promise.resolve();
  assert.deepEqual(
    requests.map((r) => [r.name, r.priority]),
    [['Undo: two', 100]],
  );
  await run();
  await first;
  await new Promise((resolve) => setTimeout(resolve, 0));
  await run();
  await second;
  assert.deepEqual(log, ['undo two', 'undo one']);
  assert.deepEqual(states, ['true/false', 'true/true', 'false/true']);
  const redone = history.redo();
  await new Promise((resolve) => setTimeout(resolve, 0));
  await run();
  await redone;
  assert.deepEqual(log.at(-1), 'redo one');

  history.addCommandToHistory(entry('three', log));
  const waiting = [history.undo(), history.undo()];
  history.clear();
  await run();
  await assert.rejects(waiting[1]!, { message: 'History cleared while a undo operation was pending' });
  await waiting[0]!.catch(() => undefined);

  // An edit pushed while an undo is in flight makes the stacks diverge: the queue is aborted.
  history.addCommandToHistory({ ...entry('four'), undo: async () => history.addCommandToHistory(entry('pushed')) });
  const diverged = history.undo();
  const behind = history.undo();
  await new Promise((resolve) => setTimeout(resolve, 0));
  await run();
  await assert.rejects(diverged, {
    message: 'Undo stack diverged during "four" — a push interleaved with an in-flight undo',
  });
  await assert.rejects(behind, {
    message: 'Undo stack diverged during "four" — a push interleaved with an in-flight undo',
  });
});

// An entry with one raw snapshot side that takes its gzip bytes.
function snapshotEntry(label: string, rawBytes: number) {
  let raw: ArrayBuffer | null = new Uint8Array(rawBytes).fill(7).buffer;
  let compressed: ArrayBuffer | null = null;
  const e: HistoryEntry & { compressed(): ArrayBuffer | null } = {
    ...entry(label),
    estimateMemoryBytes: () => (raw?.byteLength ?? 0) + (compressed?.byteLength ?? 0),
    getNextRawSnapshotForCompressionOrNull: ({ inFlightKeys }) =>
      raw && !inFlightKeys.has(`${label}:before`) ? { key: `${label}:before`, raw } : null,
    applyCompressedSnapshotOrThrow: ({ compressed: bytes }) => {
      if (!raw) return false;
      raw = null;
      compressed = bytes;
      return true;
    },
    hasUncompressedSnapshots: () => raw !== null,
    compressed: () => compressed,
  };
  return e;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 40));

// Waits for a condition that timers bring about, however loaded the machine is.
async function until(condition: () => boolean, what: string): Promise<void> {
  for (const start = Date.now(); !condition(); await settle()) {
    if (Date.now() - start > 10_000) assert.fail(`timed out waiting until ${what}`);
  }
}

test('compression sends about 1 MiB per tick, oldest first, and hands back gzip bytes', async () => {
  const { history, run, memory } = harness();
  const workers: LoopbackWorker[] = [];
  history.setBackgroundCompressionWorkerFactory(() => {
    const worker = loopbackGzipWorker();
    workers.push(worker);
    return worker;
  });
  const big = snapshotEntry('big', 3 * KIB * KIB);
  const small = [snapshotEntry('s1', 600 * KIB), snapshotEntry('s2', 600 * KIB)];
  for (const e of [big, ...small]) history.addCommandToHistory(e);
  const sentPerTick: string[][] = [];
  // Ticks run until every snapshot is back (bounded), however slowly the worker answers.
  for (let tick = 0; tick < 200 && [big, ...small].some((e) => !e.compressed()); tick++) {
    const before = workers.flatMap((w) => w.received).length;
    await run('history-background-compression-tick');
    await settle();
    sentPerTick.push(
      workers
        .flatMap((w) => w.received)
        .slice(before)
        .map((m) => String((m as { requestId: number }).requestId)),
    );
  }
  assert.deepEqual(
    sentPerTick.filter((ids) => ids.length > 0),
    [['1'], ['2'], ['3']],
  );
  for (const e of [big, ...small]) {
    assert.deepEqual(gunzipSync(new Uint8Array(e.compressed()!)).length, e === big ? 3 * KIB * KIB : 600 * KIB);
  }
  assert.ok(
    memory.some((line) => line.startsWith('-')),
    'compression frees memory',
  );
});

test('a worker that always fails is restarted only after the delay, a bounded number of times, and the history goes on', async () => {
  const { history, run, logs } = harness();
  const created: number[] = [];
  history.setBackgroundCompressionWorkerFactory(() => {
    created.push(performance.now());
    return new LoopbackWorker((reply) => () => reply({ type: 'WHAT' }));
  });
  const e = snapshotEntry('e', 1000);
  history.addCommandToHistory(e);
  const stopped = () => logs.some((line) => line.startsWith('warn: History background compression stopped'));
  for (let tick = 0; tick < 400 && !stopped(); tick++) {
    await run('history-background-compression-tick');
    await settle();
  }
  assert.ok(stopped(), 'compression stops after crashes in a row');
  assert.equal(created.length, MAX_RESTARTS_IN_A_ROW + 1);
  for (let i = 1; i < created.length; i++)
    assert.ok(created[i]! - created[i - 1]! >= 95, 'each restart waits its delay');
  assert.ok(logs.includes('History background compression worker reinitialized'));
  history.addCommandToHistory(snapshotEntry('later', 1000));
  await run();
  assert.equal(created.length, MAX_RESTARTS_IN_A_ROW + 1, 'no worker starts after it gave up');
  assert.equal(e.compressed(), null);
});

test('a worker answering an unknown type is restarted after 100 ms and the lost request sent again', async () => {
  const { history, run, logs } = harness();
  const workers: LoopbackWorker[] = [];
  history.setBackgroundCompressionWorkerFactory(() => {
    const broken = workers.length === 0;
    const worker = broken ? new LoopbackWorker((reply) => () => reply({ type: 'WHAT' })) : loopbackGzipWorker();
    workers.push(worker);
    return worker;
  });
  const e = snapshotEntry('e', 1000);
  history.addCommandToHistory(e);
  await run('history-background-compression-tick');
  await until(() => workers[0]?.terminated === true, 'the broken worker is terminated');
  assert.ok(
    logs.some((line) =>
      line.includes(
        'background compression worker crashed: history-background-compression-worker: message handler failure: HistoryServiceImpl.worker.onmessage: unknown message type WHAT',
      ),
    ),
  );
  await until(() => logs.includes('History background compression worker reinitialized'), 'a new worker starts');
  for (let tick = 0; tick < 200 && !e.compressed(); tick++) {
    await run('history-background-compression-tick');
    await settle();
  }
  assert.equal(gunzipSync(new Uint8Array(e.compressed()!)).length, 1000);
});
