import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { NEW_DOCUMENT_SIM_PARAMS } from '../store-tesk-sim/api.ts';
import { nextAdaptiveDt, prepareAdaptiveStep, rampRatio, rampSchedule, type RunView } from './adaptive-step.ts';
import { RunProgress, yarnSimStepComplete, type AfterChunkHooks, type StatusEntry } from './after-chunk.ts';
import { SettleDetector } from './settle-detector.ts';
import { settlePercent } from './settle-percent.ts';
import { recordingBackend, stepResult } from './testing.ts';

const close = (a: number, b: number) => Math.abs(a - b) < 1e-12;

describe('the collision ramp', () => {
  it('holds 0.25 for a 0.4 yarn up to 5 steps, then rises to 1 at 55', () => {
    const schedule = rampSchedule(0.4, { rampFeasibleFullness: 0.1, rampHoldSteps: 5, rampSteps: 50 });
    assert.deepEqual(schedule, { start: 0.25, holdSteps: 5, rampSteps: 50 });
    const table: [number, number][] = [
      [0, 0.25],
      [5, 0.25],
      [30, 0.625],
      [55, 1],
      [900, 1],
    ];
    for (const [steps, ratio] of table) assert.ok(close(rampRatio(steps, schedule), ratio), `${steps}`);
    assert.equal(rampSchedule(0.05, { rampFeasibleFullness: 0.1, rampHoldSteps: 0, rampSteps: 1 }).start, 1);
  });

  it('refuses a fullness, settings, steps or schedule it cannot ramp with', () => {
    assert.throws(
      () => rampSchedule(0, { rampFeasibleFullness: 0.1, rampHoldSteps: 5, rampSteps: 50 }),
      /fullness given to the thickness ramp is 0/,
    );
    assert.throws(
      () => rampSchedule(0.3, { rampFeasibleFullness: 0.1, rampHoldSteps: -1, rampSteps: 50 }),
      /its hold zero or more.$/,
    );
    assert.throws(() => rampRatio(-1, { start: 1, holdSteps: 0, rampSteps: 1 }), /count of finished steps is -1/);
    assert.throws(
      () => rampRatio(1, { start: 0, holdSteps: 0, rampSteps: 1 }),
      /its start must be above 0 and at most 1/,
    );
  });
});

function view(overrides: Partial<RunView['params']> = {}): RunView & { syncs: number } {
  const v = {
    adaptiveDt: 0,
    simStepsCompleted: 0,
    appliedCollisionRampRatio: -1,
    simBuiltFullness: 0.4,
    simYarnRadiusM: 0.001,
    params: { ...NEW_DOCUMENT_SIM_PARAMS, ...overrides },
    syncs: 0,
    syncRenderRadiusScale: () => void (v.syncs += 1),
  };
  return v;
}

describe('the adaptive step', () => {
  it('starts at 5e-6 s with at least 8 iterations and 2 steps a chunk, then grows by 1.15 while quiet, up to the time step', () => {
    const v = view({ adaptiveStepping: true, numIterations: 4 });
    const b = recordingBackend('b');
    assert.equal(prepareAdaptiveStep(v, b.backend), 2);
    assert.deepEqual(b.calls, [
      ['setCollisionRadiusScale', 0.25],
      ['setTimestep', 5e-6],
      ['setNumIterations', 8],
    ]);
    assert.equal(v.syncs, 1);
    let dt = 5e-6;
    for (let i = 0; i < 200; i++) dt = nextAdaptiveDt(dt, 0, 0.001, 4e-4);
    assert.equal(dt, 4e-4);
    assert.ok(close(nextAdaptiveDt(1e-5, 0, 0.001, 4e-4), 1.15e-5));
  });

  it('halves the step for a move of 4 x 0.2 radius and quarters it for 100 x; a move in the band keeps it', () => {
    const r = 0.001;
    assert.ok(close(nextAdaptiveDt(1e-4, 4 * 0.2 * r, r, 4e-4), 5e-5));
    assert.ok(close(nextAdaptiveDt(1e-4, 100 * 0.2 * r, r, 4e-4), 2.5e-5));
    assert.equal(nextAdaptiveDt(1e-4, 0.15 * r, r, 4e-4), 1e-4);
    assert.equal(nextAdaptiveDt(1e-5, 1, r, 4e-4), 5e-6);
  });

  it('restores the time step and iterations once adaptive stepping is turned off, and sets the ramp only on change', () => {
    const v = view({ adaptiveStepping: false, timestep: 4e-4, numIterations: 4 });
    v.adaptiveDt = 1e-4;
    v.appliedCollisionRampRatio = 0.25;
    const b = recordingBackend('b');
    assert.equal(prepareAdaptiveStep(v, b.backend), 1);
    assert.deepEqual(b.calls, [
      ['setTimestep', 4e-4],
      ['setNumIterations', 4],
    ]);
    assert.equal(v.adaptiveDt, 0);
    v.simBuiltFullness = 0;
    assert.throws(
      () => prepareAdaptiveStep(v, b.backend),
      /^Error: A step began before the yarn's fullness was recorded.$/,
    );
  });
});

describe('the settle detector', () => {
  it('declares a yarn slower than 60 radii a second settled at once, and after a wake needs the average to fall from 120', () => {
    const d = new SettleDetector();
    const first = d.update(0.5 * 0.001 * 1e-3, 1e-3, 0.001);
    assert.equal(first.velocity, 0.5);
    assert.equal(first.settled, true);
    d.wake();
    let reading = d.update(0.5 * 1e-6, 1e-3, 0.001);
    assert.equal(reading.settled, false);
    assert.ok(close(reading.ema, 120 + (0.5 - 120) * 0.045));
    let chunks = 1;
    while (!reading.settled) {
      reading = d.update(0.5 * 1e-6, 1e-3, 0.001);
      chunks++;
    }
    assert.equal(chunks, 16);
  });

  it('measures agitation over two decades above the threshold and refuses a zero step or radius', () => {
    const d = new SettleDetector();
    assert.equal(d.update(6000, 1, 1).agitation, 1);
    d.reset();
    assert.ok(close(d.update(600, 1, 1).agitation, 0.5));
    assert.throws(() => d.update(1, 0, 1), /^Error: The step's time is 0; it must be above zero.$/);
    assert.throws(() => d.update(1, 1, 0), /^Error: The yarn has a radius of 0; it must be above zero.$/);
  });

  it('words settle fractions with enough digits to move', () => {
    const table: [number, string][] = [
      [0, '0.00'],
      [0.5, '50.00'],
      [2, '100.00'],
      [0.0005, '0.050'],
      [1e-7, '0.000010'],
      [1e-12, '0.00000000'],
    ];
    for (const [fraction, text] of table) assert.equal(settlePercent(fraction), text, `${fraction}`);
    assert.throws(
      () => settlePercent(Number.NaN),
      /^Error: The settling fraction is NaN; it must be a finite number.$/,
    );
  });
});

function afterChunk(v: RunView, running = true) {
  const log: unknown[] = [];
  const statuses: StatusEntry[] = [];
  const state = {
    simAgitation: -1,
    setSimAgitation: (value: number) => {
      state.simAgitation = value;
      log.push(['agitation', value]);
    },
    setSimSettled: (value: boolean) => log.push(['settled', value]),
    setStage: (stage: string) => log.push(['stage', stage]),
    endRun: () => log.push('endRun'),
  };
  const runner = { isRunning: running, pause: () => log.push('pause') };
  const hooks: AfterChunkHooks = {
    view: v,
    ready: () => true,
    showFrame: () => log.push('frame'),
    runner,
    detector: new SettleDetector(),
    progress: new RunProgress(),
    state: state as never,
    defer: (write) => write(),
    setStatus: (entry) => statuses.push(entry),
    fps: () => 59.6,
  };
  return { hooks, log, statuses };
}

describe('after a chunk', () => {
  it('shows the done status and pauses at total_steps without consulting the detector', () => {
    const { hooks, log, statuses } = afterChunk(view());
    yarnSimStepComplete(
      stepResult({ steps_completed: 100, total_steps: 100, n_contacts: 7, collision_overflow_entries: 3 }),
      hooks,
    );
    assert.deepEqual(log, ['frame', 'pause', 'endRun']);
    assert.deepEqual(statuses, [
      {
        key: 'tesk_yarn_viewer.status.sim_done',
        params: {
          steps: 100,
          contacts: 7,
          overflow: { key: 'tesk_yarn_viewer.status.overflow', params: { count: 3 } },
          energy: { key: 'tesk_yarn_viewer.status.not_available' },
        },
      },
    ]);
  });

  it('pauses a yarn at rest into stage relaxed, and grows the adaptive step of a quiet chunk', () => {
    const v = view({ adaptiveStepping: true });
    v.adaptiveDt = 1e-5;
    const { hooks, log, statuses } = afterChunk(v);
    yarnSimStepComplete(stepResult({ steps_completed: 4, max_displacement: 0 }), hooks);
    assert.ok(close(v.adaptiveDt, 1.15e-5));
    assert.equal(v.simStepsCompleted, 4);
    assert.deepEqual(statuses[0], {
      key: 'tesk_yarn_viewer.status.sim_step',
      params: { done: 4, total: 100, overflow: '', fps: 60 },
    });
    assert.deepEqual(log, [
      'frame',
      ['agitation', 0],
      'pause',
      ['agitation', 0],
      ['settled', true],
      ['stage', 'relaxed'],
    ]);
    assert.deepEqual(statuses[1], { key: 'tesk_yarn_viewer.status.sim_settled', params: { done: 4, total: 100 } });
  });

  it('writes the agitation only when its shown text changes', () => {
    const v = view();
    const { hooks, log } = afterChunk(v, false);
    const move = (velocity: number) => velocity * v.params.timestep * v.simYarnRadiusM;
    yarnSimStepComplete(stepResult({ max_displacement: move(6000) }), hooks);
    yarnSimStepComplete(stepResult({ max_displacement: move(6000) }), hooks);
    assert.deepEqual(
      log.filter((entry) => Array.isArray(entry) && entry[0] === 'agitation'),
      [['agitation', 1]],
    );
  });

  it('shows progress toward rest that never moves back within a run, and starts anew on resume', () => {
    const v = view();
    const { hooks, log } = afterChunk(v);
    const move = (velocity: number) => velocity * v.params.timestep * v.simYarnRadiusM;
    const shown = () =>
      log
        .filter((entry): entry is [string, number] => Array.isArray(entry) && entry[0] === 'agitation')
        .map(([, a]) => settlePercent(1 - a));
    // A slow first chunk, then the yarn picks up speed (the average rises) and slows again.
    const speeds = [80, 3000, 3000, 3000, 400, 100, ...Array<number>(120).fill(10)];
    const raw = new SettleDetector();
    const rawShown = speeds.map((velocity) => {
      yarnSimStepComplete(stepResult({ max_displacement: move(velocity) }), hooks);
      return 1 - raw.update(move(velocity), v.params.timestep, v.simYarnRadiusM).agitation;
    });
    assert.ok(rawShown[1]! < rawShown[0]!, 'the detector alone would move the bar back');
    const run = shown().map(Number);
    // It starts empty (the slow first chunk is the fastest average so far) and fills to rest.
    assert.ok(run.length > 10 && run[0] === 0 && run.at(-1) === 100, JSON.stringify(run));
    for (let i = 1; i < run.length; i++) assert.ok(run[i]! >= run[i - 1]!, `the bar moved back: ${run.join(' → ')}`);
    hooks.progress.begin();
    hooks.detector.wake();
    log.length = 0;
    yarnSimStepComplete(stepResult({ max_displacement: move(10) }), hooks);
    assert.ok(Number(shown()[0]) < run.at(-1)!, 'a resumed run shows its own progress');
  });
});
