import assert from 'node:assert/strict';
import { it } from 'node:test';
import { StoreSweep } from '../chart-model/api.ts';
import { appReason, simReasons } from '../sim-orchestration/api.ts';
import { TeskSimStateImpl } from './sim-state.ts';
import { runStartupProbe } from './start-probe.ts';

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
    });
    assert.deepEqual(log, [asked]);
    assert.equal(state.webgpuProbed, true);
    assert.equal(state.webgpuAvailable, available);
    assert.equal(state.simTier, tier);
    if (answer instanceof Error) assert.deepEqual(state.webgpuUnavailable, appReason('The client did not load.'));
    else if ('unavailable' in answer) assert.deepEqual(state.webgpuUnavailable, answer.unavailable);
  }
});
