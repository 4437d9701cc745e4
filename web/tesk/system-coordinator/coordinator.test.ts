import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TopicBus } from '../system-events/event-bus.ts';
import { recordingLogger } from '../system-logger/testing/recording-logger.ts';
import { ACTIVITY_ENDED, ACTIVITY_STARTED, OperationTimeoutError, RESOURCE_RELEASED, type WorkNeeds } from './api.ts';
import { ActivityCoordinator, type CoordinatorClock } from './coordinator.ts';

function setup() {
  let now = 1000;
  let sweep: (() => void) | null = null;
  const clock: CoordinatorClock = {
    now: () => now,
    setInterval: (callback) => (sweep = callback),
    clearInterval: () => (sweep = null),
  };
  const bus = new TopicBus();
  const events: string[] = [];
  bus.subscribe(ACTIVITY_STARTED, ({ type }) => events.push(`+${type}`));
  bus.subscribe(ACTIVITY_ENDED, ({ type }) => events.push(`-${type}`));
  bus.subscribe(RESOURCE_RELEASED, ({ resource, owner }) => events.push(`released ${resource} ${owner}`));
  const logger = recordingLogger();
  const coordinator = new ActivityCoordinator(bus, logger, clock);
  const advance = (ms: number) => {
    now += ms;
    sweep?.();
  };
  return { coordinator, logger, events, advance, sweeping: () => sweep !== null };
}

const doc: WorkNeeds = { activity: { type: 'tesk_document', exclusive: true } };
const undo: WorkNeeds = { activity: { type: 'history_operation', exclusive: true } };
const flush = () => new Promise((resolve) => setImmediate(resolve));

function gate() {
  let open = () => {};
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { open, opened };
}

test('queued work runs by priority when the blocker ends; a fitting lower item passes a blocked higher one', async () => {
  const { coordinator } = setup();
  const ran: string[] = [];
  const save = gate();
  const saving = coordinator.enqueue({
    name: 'tesk.file.save',
    needs: doc,
    fn: () => save.opened.then(() => ran.push('save')),
  });
  const autosave = coordinator.enqueue({ name: 'tesk.file.autosave', needs: doc, fn: () => ran.push('autosave') });
  const undoing = coordinator.enqueue({ name: 'Undo: Draw', priority: 100, needs: undo, fn: () => ran.push('undo') });
  const free = coordinator.enqueue({ name: 'free', priority: -100, fn: () => ran.push('free') });
  await free;
  assert.deepEqual(ran, ['free'], 'nothing blocks the unclaimed item, which runs at once');
  save.open();
  await Promise.all([saving, autosave, undoing]);
  assert.deepEqual(ran, ['free', 'save', 'undo', 'autosave']);

  const order: number[] = [];
  await Promise.all([1, 2, 3].map((n) => coordinator.enqueue({ name: `n${n}`, needs: doc, fn: () => order.push(n) })));
  assert.deepEqual(order, [1, 2, 3], 'equal priorities run in enqueue order');
});

test('a request that waits longer than its time-out fails within one sweep; time-out 0 waits forever', async () => {
  const { coordinator, advance, logger } = setup();
  const held = coordinator.tryImmediate({ needs: doc });
  assert.ok(held.success);
  const save = coordinator.enqueue({ name: 'tesk.file.save', needs: doc, fn: () => 'saved' });
  const patient = coordinator.enqueue({ name: 'patient', timeout: 0, needs: doc, fn: () => 'late' });
  const failures: Error[] = [];
  save.catch((error: Error) => failures.push(error));
  advance(30000);
  await flush();
  assert.equal(failures.length, 0, 'not before its time-out');
  advance(1000);
  await flush();
  assert.ok(failures[0] instanceof OperationTimeoutError);
  assert.equal(failures[0].message, 'Operation "tesk.file.save" timed out after 30000ms');
  assert.ok(logger.lines.includes('warn: Operation "tesk.file.save" timed out after 30000ms'));
  advance(3_600_000);
  held.handle.release();
  assert.equal(await patient, 'late');
});

test('immediate claims are refused with the reason and details of what is in the way', async () => {
  const { coordinator, logger } = setup();
  const document = coordinator.tryImmediate({ id: 'save', needs: { ...doc, exclusive: true } });
  assert.ok(document.success);
  const blocked = coordinator.enqueue({
    name: 'gpu write',
    needs: { resources: [{ resource: 'gpu_context', mode: 'write' }], blockedBy: ['tesk_document'] },
    fn: () => 1,
  });
  const cases: Array<[{ id?: string; needs: WorkNeeds }, string, string]> = [
    [
      { needs: { activity: { type: 'tesk_editing', exclusive: true } } },
      'activity_blocked',
      'tesk_editing blocked by tesk_document',
    ],
    [{ needs: doc }, 'activity_blocked', 'tesk_document is already active (exclusive)'],
    [{ needs: { blockedBy: ['tesk_document'] } }, 'activity_blocked', 'Blocked by tesk_document'],
    [{ needs: { exclusive: true } }, 'exclusive_running', 'An exclusive operation is already running'],
    [{ id: 'save', needs: {} }, 'resource_busy', 'ID save already in use'],
    [
      { needs: { resources: [{ resource: 'gpu_context', mode: 'read' }] } },
      'resource_busy',
      'Queued writer pending for gpu_context',
    ],
    [
      { needs: { resources: [{ resource: 'wasm_engine_memory', mode: 'read' }] } },
      'resource_busy',
      'wasm_engine_memory locked for writing by system-startup',
    ],
    [
      { needs: { resources: [{ resource: 'elsewhere', mode: 'write' }] } },
      'resource_busy',
      'Failed to claim atomically (race condition?)',
    ],
  ];
  for (const [request, reason, details] of cases) {
    assert.deepEqual(coordinator.tryImmediate(request), { success: false, reason, details }, details);
  }
  assert.ok(coordinator.hasActivity('tesk_document'));
  document.handle.release();
  document.handle.release();
  assert.equal(
    logger.lines.filter((line) => line === 'warn: Attempt to release already-released handle save').length,
    1,
  );
  assert.equal(document.handle.isValid(), false);
  assert.equal(await blocked, 1, 'the queued writer runs once the claim is released');
});

test('barriers keep their first reach, wake waiters in order, and WASM + viewport make the app interactive', async () => {
  const { coordinator, logger, advance } = setup();
  const woken: string[] = [];
  void coordinator.awaitBarrier('CORE_READY').then((payload) => woken.push(`a ${payload}`));
  void coordinator.awaitBarrier('CORE_READY').then((payload) => woken.push(`b ${payload}`));
  coordinator.reachBarrier('CORE_READY', 'first');
  advance(5);
  coordinator.reachBarrier('CORE_READY', 'second');
  await flush();
  assert.deepEqual(woken, ['a first', 'b first']);
  assert.deepEqual(coordinator.getBarrierState('CORE_READY'), { reached: true, at: 1000, payload: 'first' });
  assert.ok(logger.lines.includes('debug: [coordinator] duplicate reachBarrier(CORE_READY) ignored'));
  assert.equal(await coordinator.awaitBarrier('CORE_READY'), 'first');
  coordinator.reachBarrier('WASM_READY');
  assert.deepEqual(coordinator.getBarrierState('APP_INTERACTIVE'), { reached: false });
  coordinator.reachBarrier('VIEWPORT_READY', 1);
  assert.deepEqual(await coordinator.awaitAll(['VIEWPORT_READY', 'APP_INTERACTIVE']), {
    VIEWPORT_READY: 1,
    APP_INTERACTIVE: undefined,
  });
});

test("the application's plan reports 5 of 30, then 10 of 30, and never reaches APP_READY", async () => {
  const { coordinator } = setup();
  const progress: string[] = [];
  const steps: Array<[string, string, number]> = [
    ['startup.core-ready', 'CORE_READY', 5],
    ['startup.wasm-ready', 'WASM_READY', 10],
    ['startup.viewport-ready', 'VIEWPORT_READY', 10],
    ['startup.app-interactive', 'APP_INTERACTIVE', 5],
  ];
  for (const [id, barrier, weight] of steps)
    coordinator.registerStep({ id, after: [barrier], weight, run: () => undefined });
  coordinator.registerStep({ id: 'startup.core-ready', after: [], weight: 100, run: () => undefined });
  coordinator.onProgress(({ done, total, step }) => progress.push(`${done}/${total}${step ? ` ${step}` : ''}`));
  void coordinator.runPlan();
  coordinator.reachBarrier('CORE_READY');
  await flush();
  coordinator.reachBarrier('APP_INTERACTIVE');
  await flush();
  void coordinator.runPlan();
  assert.deepEqual(progress, ['0/0', '0/30', '5/30 startup.core-ready', '10/30 startup.app-interactive']);
  assert.deepEqual(coordinator.getBarrierState('APP_READY'), { reached: false });

  const empty = setup().coordinator;
  await empty.runPlan();
  assert.equal(empty.getBarrierState('APP_READY').reached, true, 'a plan without steps is ready at once');
});

test('a failing plan step is logged and still counted', async () => {
  const { coordinator, logger } = setup();
  coordinator.registerStep({ id: 'bad', after: [], weight: 2.9, run: () => Promise.reject(new Error('no')) });
  const seen: number[] = [];
  coordinator.onProgress(({ done }) => seen.push(done));
  await coordinator.runPlan();
  assert.deepEqual(seen, [0, 0, 2]);
  assert.ok(logger.lines.includes('error: [coordinator] plan step failed: bad'));
  assert.equal(coordinator.getBarrierState('APP_READY').reached, true);
});

test('cleanup fails what waits, releases every claim with its events and stops the sweep; running work finishes', async () => {
  const { coordinator, events, sweeping, logger } = setup();
  const save = gate();
  const running = coordinator.enqueue({
    name: 'save',
    needs: { ...doc, exclusive: true },
    fn: () => save.opened.then(() => 'saved'),
  });
  const waiting = coordinator.enqueue({ name: 'autosave', needs: doc, fn: () => 'never' });
  const rejected = waiting.catch((error: Error) => error.message);
  const editing = coordinator.tryImmediate({ id: 'edit', needs: { activity: { type: 'drawing' } } });
  assert.ok(editing.success);
  events.length = 0;
  coordinator.cleanup();
  assert.equal(await rejected, 'Coordinator is shutting down');
  assert.deepEqual(events.sort(), ['-drawing', '-tesk_document']);
  assert.ok(logger.lines.includes('log: Releasing WASM startup lock during cleanup'));
  assert.equal(sweeping(), false);
  assert.equal(coordinator.hasActivity('tesk_document'), false);
  assert.equal(await running.catch((error: Error) => error.message), 'Coordinator is shutting down');
  save.open();
  await flush();
  assert.equal(
    await coordinator.enqueue({ name: 'after', needs: { exclusive: true }, fn: () => 'ok' }),
    'ok',
    'the exclusive flag fell with the work',
  );
});
