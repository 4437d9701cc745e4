import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { StoreSweep, TeskChartStateImpl } from '../chart-model/api.ts';
import { ChartProblemsService } from '../chart-problems/api.ts';
import { KnittingTopologyEngine } from '../engine-tesk-topology/engine.ts';
import type { TopologyEngine, YarnCenterlines } from '../engine-tesk-topology/api.ts';
import { flush, recordingBackend, stepResult } from '../sim-orchestration/testing.ts';
import type { AnyYarnSimBackend } from '../sim-orchestration/api.ts';
import type { YarnSimStepResult } from '../sim-backend/api.ts';
import type { SolverBackend } from '../store-tesk-sim/api.ts';
import { TeskSimStateImpl } from '../store-tesk-sim/sim-state.ts';
import { SimSession, type SessionDrawing } from './sim-session.ts';

const topology = new KnittingTopologyEngine();

function swatch(width = 4, rows = 4): TeskChartStateImpl {
  const chart = new TeskChartStateImpl({ problems: new ChartProblemsService().engine });
  chart.resize({ castOnWidth: width, numRows: rows });
  const row0 = Array.from({ length: width }, (_, c) => chart.getCell(c, 0));
  for (let r = 0; r < rows; r++) chart.setRowCells(r, row0);
  return chart;
}

type Opener = (kind: SolverBackend) => Promise<AnyYarnSimBackend>;

function harness(
  options: { engine?: TopologyEngine; search?: string; chart?: TeskChartStateImpl; open?: Opener } = {},
) {
  const sweep = new StoreSweep(() => {});
  const state = new TeskSimStateImpl(sweep);
  const chart = options.chart ?? swatch();
  const calls: string[] = [];
  // Each reading of the clock is a millisecond later; posted tasks wait for drain().
  let now = 0;
  const tasks: (() => void)[] = [];
  const errors: [string, unknown][] = [];
  const drawing: SessionDrawing = {
    gl: () => ({}) as WebGL2RenderingContext,
    setMesh: () => void calls.push('setMesh'),
    showMeshPositions: () => void calls.push('showMeshPositions'),
    frameOnMesh: () => void calls.push('frameOnMesh'),
    frameOn: () => void calls.push('frameOn'),
    setupYarn: () => void calls.push('setupYarn'),
    cleanupYarn: () => void calls.push('cleanupYarn'),
    hasYarn: () => false,
    uploadSimFrame: () => void calls.push('uploadSimFrame'),
    renderVertConfig: () => null,
    setRadiusScale: () => {},
    markDirty: () => {},
  };
  const session = new SimSession({
    chart,
    topology: options.engine ?? topology,
    state,
    drawing,
    defer: (write) => sweep.deferToPostSweep(write),
    problemText: () => chart.chartProblems()[0]?.message ?? '',
    trackError: (error, context) => void errors.push([error.message, context.source]),
    logError: () => {},
    statusChanged: () => {},
    fps: () => 60,
    clock: { now: () => ++now, post: (task) => void tasks.push(task) },
    search: options.search ?? '',
    ...(options.open ? { openBackend: options.open } : {}),
  });
  state.subscribe(() => session.stateChanged());
  // A drawn frame, then the paced work it woke, until none is queued.
  const tick = () => {
    session.frame();
    for (let i = 0; i < 1000 && tasks.length > 0; i++) tasks.shift()!();
  };
  return { session, state, chart, calls, errors, tick, tasks };
}

describe('the viewer session', () => {
  it('builds the mesh once and states its size', () => {
    const { session, calls } = harness();
    session.frame();
    session.frame();
    assert.equal(calls.filter((c) => c === 'setMesh').length, 1);
    const status = session.status as { key: string; params: Record<string, number> };
    assert.equal(status.key, 'tesk_yarn_viewer.status.mesh_stats');
    assert.equal(status.params.tris, status.params.verts! - 2 * (status.params.verts! / 4));
  });

  it('says once why a chart cannot be meshed and keeps what it drew', () => {
    const refusing: TopologyEngine = Object.create(topology, {
      buildMesh: {
        value: () => {
          throw new Error('The custom stitch "zz" has no 3-D template.');
        },
      },
    });
    const { session, errors, calls } = harness({ engine: refusing });
    session.frame();
    session.meshDirty = true;
    session.frame();
    assert.deepEqual(session.status, { unknittable: 'The custom stitch "zz" has no 3-D template.' });
    assert.deepEqual(errors, [['The custom stitch "zz" has no 3-D template.', 'yarn-view-mesh']]);
    assert.equal(calls.includes('setMesh'), false);
    assert.equal(session.meshDirty, false);
  });

  it('shows a chart problem as the unknittable status', () => {
    const chart = swatch();
    chart.setRowCells(1, [...Array.from({ length: 6 }, (_, c) => chart.getCell(c % 4, 0))]);
    const { session } = harness({ chart });
    session.frame();
    assert.ok('unknittable' in session.status && session.status.unknittable.length > 0);
  });

  it('returns to the chart on an edit and drops a run when hidden, keeping its picture', async () => {
    const { session, state, chart, calls } = harness();
    state.setStage('engaged');
    state.setSurfaceVisible(true);
    session.frame();
    const backend = recordingBackend('cpu') as unknown as AnyYarnSimBackend;
    await session.runner.start(
      async () => ({ backend, inputs: null }),
      () => {},
      true,
    );
    state.setStage('running');
    state.setSurfaceVisible(false);
    assert.equal(session.runner.backend, null);
    assert.equal(state.stage, 'relaxed');
    assert.equal(calls.includes('cleanupYarn'), false);
    chart.setStitch(0, 0, 'purl', chart.yarns[0]!.id);
    session.chartEdited();
    assert.equal(state.stage, 'off');
    assert.equal(state.yarnView, false);
  });

  it('hands a 3-D export the frame on screen: running, kept after a drop, then the centre-lines', async () => {
    const { session, state } = harness();
    state.setStage('engaged');
    state.setSurfaceVisible(true);
    session.frame();
    const backend = recordingBackend('cpu') as unknown as AnyYarnSimBackend;
    backend.getPositions = () => new Float32Array([0.0254, 0, 0, 0.0508, 0, 0, 0.0762, 0, 0]);
    await session.runner.start(
      async () => ({ backend, inputs: null }),
      () => {},
      true,
    );
    const lines = { positions: new Float32Array(9), curveLengths: new Uint32Array([3]) } as YarnCenterlines;
    session.yarnSimCenterlines = lines;
    session.yarnSimMeterPerUnit = 0.0254;
    session.cachedCenterlines = lines;
    session.yarnView = true;
    assert.deepEqual(session.shownYarn(), { lines, frame: null }, 'no frame shown yet');
    session.simFrameShown = true;
    const running = session.shownYarn();
    assert.deepEqual(
      Array.from(running.frame!, (v) => Math.round(v * 1e5) / 1e5),
      [1, 0, 0, 2, 0, 0, 3, 0, 0],
    );
    state.setStage('running');
    state.setSurfaceVisible(false);
    assert.equal(session.runner.backend, null);
    assert.deepEqual(session.shownYarn(), running, 'the kept frame');
    session.resetYarnSim();
    assert.equal(session.shownYarn().frame, null);
  });

  it('records a crash for a lost drawing surface and for ?webgpudisconnected', () => {
    const lost = harness();
    lost.session.loseContext();
    assert.equal(lost.state.simCrashed, true);
    assert.equal(
      lost.state.simCrashReason?.sentence,
      'The graphics device was lost: the 3D view lost its drawing surface.',
    );
    assert.deepEqual(lost.errors, [['tesk yarn view: the WebGL context was lost', 'yarn-view-context-lost']]);
    const flagged = harness({ search: '?webgpudisconnected' });
    assert.equal(
      flagged.state.simCrashReason?.sentence,
      'The graphics device was lost: simulated device loss (?webgpudisconnected).',
    );
  });

  it('wakes the detector on resume: a settled run goes on until its averaged speed falls from 120 again', async () => {
    const opened: SolverBackend[] = [];
    const { session, state, tick } = settledHarness(async (kind) => {
      opened.push(kind);
      return syncBackend(() => stepResult({ steps_completed: ++steps, total_steps: 5000, max_displacement: 0 }));
    });
    let steps = 0;
    session.runYarnSim();
    await flush();
    tick();
    assert.deepEqual([state.stage, state.simSettled, statusKey(session)], ['relaxed', true, 'sim_settled']);
    session.runYarnSim();
    assert.deepEqual([state.stage, state.simSettled], ['running', false]);
    // The chunks follow each other on the run's own clock, not one a drawn frame: one frame
    // wakes them all. An average of 120 radii a second falls below 60 after 16 chunks at rest.
    tick();
    assert.deepEqual([steps, statusKey(session), opened], [17, 'sim_settled', ['cpu']]);
  });

  it('ends a run whose built settings change, keeping its picture and saying why; Run starts anew', async () => {
    let backends = 0;
    const { session, state, calls, tick } = settledHarness(async () => {
      backends++;
      return syncBackend(() => stepResult({ steps_completed: 3, total_steps: 5000, max_displacement: 1 }));
    });
    session.runYarnSim();
    await flush();
    tick();
    assert.equal(state.stage, 'running');
    state.setParam('tension', 0.3);
    assert.deepEqual([state.stage, session.runner.backend, state.simRunEndedBy], ['relaxed', null, 'tension']);
    assert.equal(calls.includes('cleanupYarn'), false, 'the picture stays');
    assert.deepEqual(session.status, { key: 'tesk_yarn_viewer.status.sim_dropped', params: { done: 3, total: 5000 } });
    session.runYarnSim();
    await flush();
    assert.deepEqual([state.stage, backends, state.simRunEndedBy], ['running', 2, null]);
    assert.notEqual(session.runner.backend, null);
    // A setting the engine takes live changes the run without a restart.
    state.setParam('kFriction', 20);
    assert.deepEqual([state.stage, backends], ['running', 2]);
    // The solver setting naming the GPU engine over the CPU choice ends the run too, though the
    // parameter keeps its value.
    state.setParam('solverBackend', 'webgpu');
    assert.deepEqual([state.stage, state.simRunEndedBy, session.runner.backend], ['relaxed', 'solverBackend', null]);
    // Leaving the settled yarn forgets why its run ended.
    state.setStage('engaged');
    assert.equal(state.simRunEndedBy, null);
  });

  it('drops a start still preparing its back end when the view is hidden', async () => {
    let arrive: (backend: AnyYarnSimBackend) => void = () => {};
    const slow = recordingBackend('slow', { async: false });
    const { session, state } = settledHarness(() => new Promise((resolve) => (arrive = resolve)));
    session.runYarnSim();
    await flush();
    assert.deepEqual([state.stage, session.runner.isStarting], ['running', true]);
    state.setSurfaceVisible(false);
    assert.deepEqual([state.stage, session.runner.isStarting], ['relaxed', false]);
    arrive(slow.backend);
    await flush();
    assert.deepEqual([session.runner.backend, slow.destroyed, state.stage], [null, 1, 'relaxed']);
  });

  it('settles every mesh on the CPU kernel where the graphics device is a software one', () => {
    const { session, state } = harness();
    state.setSimEngine({
      settle: 'cpu',
      yarn: 'cpu',
      cause: 'software-gpu',
      device: 'swiftshader',
      gpuEngine: 'webgpu',
    });
    const hooks = (session.settle as unknown as { hooks: { cpuOnly(): boolean } }).hooks;
    assert.equal(hooks.cpuOnly(), true);
    state.setSimEngine({ settle: 'gpu', yarn: 'webgpu', cause: 'hardware-gpu', device: '', gpuEngine: 'webgpu' });
    assert.equal(hooks.cpuOnly(), false);
  });
});

// A session whose swatch is meshed and whose yarn is composed on its rest shape, as after a
// settle; its back ends come from open.
function settledHarness(open: Opener) {
  const h = harness({ open });
  h.state.setStage('engaged');
  h.state.setSurfaceVisible(true);
  h.state.setSimEngine({ settle: 'cpu', yarn: 'cpu', cause: 'no-gpu-engine', device: '', gpuEngine: 'webgpu' });
  h.session.frame();
  h.session.settle.relaxedNodePositions = Float64Array.from(h.session.lastMeshResult!.nodePositions);
  assert.equal(h.session.showYarnView(), true);
  h.state.setStage('relaxed');
  return h;
}

// A CPU-like back end whose chunks answer at once with the result of next().
function syncBackend(next: () => YarnSimStepResult): AnyYarnSimBackend {
  const fake = recordingBackend('cpu', { async: false });
  const backend = fake.backend as AnyYarnSimBackend & { step(n: number): YarnSimStepResult };
  backend.step = () => next();
  return backend;
}

const statusKey = (session: SimSession) =>
  'key' in session.status ? session.status.key.replace('tesk_yarn_viewer.status.', '') : '';
