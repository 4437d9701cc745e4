import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import type { AnyYarnSimBackend } from './backends.ts';
import { SimConditionError } from '../sim-backend/api.ts';
import { YarnSimRunner, type PreparedRun, type RunnerFailurePhase } from './runner.ts';
import { flush, recordingBackend, stepResult } from './testing.ts';

function harness() {
  const events: unknown[] = [];
  const runner = new YarnSimRunner({
    onChunk: (result, backend) =>
      events.push(['chunk', (backend as unknown as { name: string }).name, result.steps_completed]),
    onFailed: (phase: RunnerFailurePhase, error) => events.push(['failed', phase, error.message]),
    report: (error, context) => events.push(['report', context]),
    logError: () => {},
  });
  const startWith = (backend: AnyYarnSimBackend, run = true) =>
    runner.start(
      async () => ({ backend, inputs: null }),
      () => events.push(['install']),
      run,
    );
  return { runner, events, startWith };
}

describe('the yarn simulation runner', () => {
  it('keeps one chunk in flight and delivers a chunk answered after a pause, starting no more', async () => {
    const { runner, events, startWith } = harness();
    const a = recordingBackend('a');
    await startWith(a.backend);
    runner.tick(() => 1);
    runner.tick(() => 1);
    assert.deepEqual(
      a.calls.filter((c) => c[0] === 'stepAsync'),
      [['stepAsync', 1]],
    );
    runner.pause();
    a.answer(stepResult({ steps_completed: 1 }));
    await flush();
    runner.tick(() => 1);
    assert.deepEqual(events.slice(1), [['chunk', 'a', 1]]);
    assert.equal(a.calls.filter((c) => c[0] === 'stepAsync').length, 1);
    runner.resume();
    runner.tick(() => 2);
    assert.deepEqual(a.calls.at(-1), ['stepAsync', 2]);
  });

  it('ignores the answer and the error of a chunk in flight at a drop, and closes the back end', async () => {
    for (const late of ['answer', 'refuse'] as const) {
      const { runner, events, startWith } = harness();
      const a = recordingBackend('a');
      await startWith(a.backend);
      runner.tick(() => 1);
      const idle = runner.whenIdle();
      runner.drop();
      await idle;
      if (late === 'answer') a.answer();
      else a.refuse(new Error('late'));
      await flush();
      assert.deepEqual(events, [['install']]);
      assert.equal(a.destroyed, 1);
      assert.equal(runner.backend, null);
    }
  });

  it('destroys the first back end of two quick starts when it arrives, and answers null to that start', async () => {
    const { runner, events } = harness();
    const a = recordingBackend('a');
    const b = recordingBackend('b');
    let arrive: () => void = () => {};
    const first = runner.start(
      () =>
        new Promise<PreparedRun<string>>((resolve) => (arrive = () => resolve({ backend: a.backend, inputs: 'a' }))),
      (_, inputs) => events.push(['install', inputs]),
      true,
    );
    const second = await runner.start(
      async () => ({ backend: b.backend, inputs: 'b' }),
      (_, inputs) => events.push(['install', inputs]),
      true,
    );
    arrive();
    assert.equal(await first, null);
    await flush();
    assert.equal(second?.inputs, 'b');
    assert.equal(a.destroyed, 1);
    assert.equal(b.destroyed, 0);
    assert.deepEqual(events, [['install', 'b']]);
    assert.equal(runner.backend, b.backend);
  });

  it('reports a start failure, and a superseded one only to telemetry', async () => {
    const { runner, events } = harness();
    await runner.start(
      async () => Promise.reject(new Error('No tier.')),
      () => {},
      true,
    );
    assert.deepEqual(events, [
      ['report', { source: 'yarn-sim-start' }],
      ['failed', 'start', 'No tier.'],
    ]);
    events.length = 0;
    let refuse: () => void = () => {};
    const first = runner.start(
      () => new Promise<null>((_, reject) => (refuse = () => reject(new Error('old')))),
      () => {},
      true,
    );
    runner.drop();
    refuse();
    assert.equal(await first, null);
    assert.deepEqual(events, [['report', { source: 'yarn-sim-start', superseded: true }]]);
  });

  it('turns a device loss into one crash: "destroyed" and a second loss change nothing, a start after it fails', async () => {
    const { runner, events, startWith } = harness();
    const a = recordingBackend('a');
    await startWith(a.backend);
    a.lose({ reason: 'destroyed', message: 'closed' });
    await flush();
    assert.equal(runner.isDeviceLost, false);
    runner.loseDevice({ reason: 'unknown', message: 'GPU hang' });
    runner.loseDevice({ reason: 'unknown', message: 'again' });
    assert.equal(runner.isDeviceLost, true);
    assert.deepEqual(events.slice(1), [
      ['report', { source: 'yarn-sim-device-lost', reason: 'unknown', message: 'GPU hang' }],
      ['failed', 'device-lost', 'The graphics device was lost: GPU hang.'],
    ]);
    assert.equal(a.destroyed, 0, 'a lost back end is not destroyed');
    await assert.rejects(
      startWith(recordingBackend('b').backend),
      /^Error: The simulation was started after the graphics device was lost.$/,
    );
  });

  it('takes the device loss that follows a failed chunk as a crash, and ignores the loss of a dropped back end', async () => {
    const { runner, events, startWith } = harness();
    const a = recordingBackend('a');
    await startWith(a.backend);
    runner.tick(() => 1);
    a.refuse(new Error('Device hung.'));
    await flush();
    assert.deepEqual(events.slice(1), [
      ['report', { source: 'yarn-sim-step' }],
      ['failed', 'step', 'Device hung.'],
    ]);
    a.lose({ reason: 'unknown', message: 'hung' });
    await flush();
    assert.equal(runner.isDeviceLost, true);
    assert.ok(events.at(-1) instanceof Array && (events.at(-1) as unknown[])[1] === 'device-lost');

    const other = harness();
    const b = recordingBackend('b');
    await other.startWith(b.backend);
    other.runner.drop();
    b.lose({ reason: 'unknown', message: 'late' });
    await flush();
    assert.equal(other.runner.isDeviceLost, false);
    const lost = [...other.events].find((e) => (e as unknown[])[1] === 'device-lost');
    assert.equal(lost, undefined);
  });

  it('steps the CPU back end within the frame and refuses to resume with nothing started', async () => {
    const { runner, events, startWith } = harness();
    assert.throws(() => runner.resume(), /^Error: The simulation was asked to continue with nothing started.$/);
    const cpu = recordingBackend('cpu', { async: false });
    await startWith(cpu.backend);
    runner.tick(() => 1);
    assert.deepEqual(events.slice(1), [['chunk', 'cpu', 1]]);
    assert.equal(runner.isStepPending, false);
  });

  it('makes the device-loss error a condition error carrying its reason', () => {
    const { runner } = harness();
    let caught: unknown;
    const r = new YarnSimRunner({
      onChunk: () => {},
      onFailed: (_, e) => (caught = e),
      report: () => {},
      logError: () => {},
    });
    r.loseDevice({ reason: 'unknown', message: '' });
    assert.ok(caught instanceof SimConditionError);
    assert.equal(caught.reason.sentence, 'The graphics device was lost.');
    assert.equal(runner.isDeviceLost, false);
  });

  it('says a start is preparing until it answers or something supersedes it', async () => {
    const { runner, events } = harness();
    const a = recordingBackend('a');
    let arrive: (prepared: PreparedRun<null>) => void = () => {};
    const started = runner.start(
      () => new Promise<PreparedRun<null>>((resolve) => (arrive = resolve)),
      () => events.push(['install']),
      true,
    );
    assert.equal(runner.isStarting, true);
    runner.drop();
    assert.equal(runner.isStarting, false);
    arrive({ backend: a.backend, inputs: null });
    assert.equal(await started, null);
    await flush();
    assert.deepEqual([events, a.destroyed, runner.backend], [[], 1, null]);
    await runner.start(
      async () => ({ backend: recordingBackend('b').backend, inputs: null }),
      () => {},
      true,
    );
    assert.equal(runner.isStarting, false);
  });
});
