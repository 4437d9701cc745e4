import assert from 'node:assert/strict';
import { it } from 'node:test';
import { StoreSweep } from '../chart-model/api.ts';
import { simReasons } from '../sim-backend/api.ts';
import { Barrier } from '../system-coordinator/api.ts';
import { TeskSimStateImpl } from './sim-state.ts';
import { afterFirstChartFrame, runStartupProbe } from './start-probe.ts';
import { appReason } from '../sim-backend/reasons.ts';

it('asks the native probe on a native target, the WebGPU probe elsewhere, and records the answer', async () => {
  const cases = [
    { native: true, answer: { tier: 'mid' as const }, asked: 'native', tier: 'mid', available: true },
    { native: false, answer: { tier: 'default' as const }, asked: 'webgpu', tier: 'default', available: true },
    {
      native: false,
      answer: { unavailable: simReasons.noAdapter() },
      asked: 'webgpu',
      tier: 'default',
      available: false,
    },
    { native: true, answer: new Error('The client did not load.'), asked: 'native', tier: 'default', available: false },
  ];
  for (const { native, answer, asked, tier, available } of cases) {
    const state = new TeskSimStateImpl(new StoreSweep(() => {}));
    const log: string[] = [];
    const probe = (name: string) => async () => {
      log.push(name);
      if (answer instanceof Error) throw answer;
      return answer;
    };
    await runStartupProbe(state, {
      isNativeSimTarget: () => native,
      probeNativeSim: probe('native'),
      probeWebGpu: probe('webgpu'),
      webglRenderer: () => 'ANGLE (NVIDIA, NVIDIA GeForce RTX 3060, D3D11)',
      search: '',
      log: (line) => log.push(line),
    });
    // Without a GPU engine the CPU kernels run the yarn.
    const yarn = available ? 'webgpu' : 'cpu';
    assert.deepEqual(log, [
      asked,
      `[sim-engine] settle=gpu yarn=${yarn} (${available ? 'hardware-gpu' : 'no-gpu-engine'} on "NVIDIA GeForce RTX 3060")`,
    ]);
    assert.equal(state.simEngine?.yarn, yarn);
    assert.equal(state.webgpuProbed, true);
    assert.equal(state.webgpuAvailable, available);
    assert.equal(state.simTier, tier);
    if (answer instanceof Error) assert.deepEqual(state.webgpuUnavailable, appReason('The client did not load.'));
    else if ('unavailable' in answer) assert.deepEqual(state.webgpuUnavailable, answer.unavailable);
  }
});

it('probes once the page is interactive and the first chart frame is on screen, or a while after the page became interactive without one', async () => {
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  const setup = () => {
    const barriers = new Map<string, () => void>();
    const timers: Array<{ callback: () => void; ms: number }> = [];
    const coordinator = {
      awaitBarrier: (name: string) => new Promise<unknown>((resolve) => barriers.set(name, () => resolve(undefined))),
    };
    const clock = { setTimeout: (callback: () => void, ms: number) => timers.push({ callback, ms }) };
    let done = false;
    void afterFirstChartFrame(coordinator, clock).then(() => (done = true));
    const fire = (ms: number) =>
      timers
        .splice(
          timers.findIndex((t) => t.ms === ms),
          1,
        )[0]!
        .callback();
    return { reach: (name: string) => barriers.get(name)!(), fire, timers, isDone: () => done };
  };

  const drawn = setup();
  drawn.reach(Barrier.APP_INTERACTIVE);
  await settle();
  assert.equal(drawn.isDone(), false, 'an interactive page has not drawn its chart yet');
  drawn.reach(Barrier.FIRST_CHART_FRAME);
  await settle();
  assert.equal(drawn.isDone(), false, 'the barrier is reached while the frame is drawn, before it is shown');
  drawn.fire(0);
  await settle();
  assert.equal(drawn.isDone(), true);

  // A chart drawn while a recovered one is still read: the probe waits for the read to end.
  const recovering = setup();
  recovering.reach(Barrier.FIRST_CHART_FRAME);
  await settle();
  assert.equal(recovering.timers.length, 0, 'no probe is queued before the page is interactive');
  recovering.reach(Barrier.APP_INTERACTIVE);
  await settle();
  recovering.fire(0);
  await settle();
  assert.equal(recovering.isDone(), true);

  const noChart = setup();
  noChart.reach(Barrier.APP_INTERACTIVE);
  await settle();
  noChart.fire(noChart.timers.find((t) => t.ms > 0)!.ms);
  await settle();
  noChart.fire(0);
  await settle();
  assert.equal(noChart.isDone(), true);
});

it('takes the CPU kernels on a software graphics device, and the solver setting still forces a back end', async () => {
  const state = new TeskSimStateImpl(new StoreSweep(() => {}));
  const lines: string[] = [];
  await runStartupProbe(state, {
    isNativeSimTarget: () => false,
    probeNativeSim: async () => ({ tier: 'mid' }),
    probeWebGpu: async () => ({ tier: 'mid', adapter: { isFallbackAdapter: true, text: 'google swiftshader' } }),
    webglRenderer: () => 'ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)',
    search: '',
    log: (line) => lines.push(line),
  });
  assert.deepEqual(lines, ['[sim-engine] settle=cpu yarn=cpu (software-gpu on "google swiftshader")']);
  assert.deepEqual([state.webgpuAvailable, state.simTier, state.yarnEngine()], [true, 'mid', 'cpu']);
  let notes = 0;
  state.subscribe(() => notes++);
  state.setParam('solverBackend', 'webgpu');
  assert.deepEqual([state.yarnEngine(), state.simEngine?.cause, state.simEngine?.settle], ['webgpu', 'setting', 'cpu']);
  assert.equal(notes, 1, 'one change, though the parameter kept its value');
});
