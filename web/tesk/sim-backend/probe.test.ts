import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { probeWebGpu, type ProbeEnvironment } from './probe.ts';
import { appReason, reasonFromError, reasonFromWireError, simReasons, SimConditionError } from './reasons.ts';
import { chooseSimTier, simCellLimit, tierLimits } from './tiers.ts';

const MiB = 1024 * 1024;

// A fake GPU whose adapter has the limits and whose device request answers or throws.
function fakeGpu(options: { adapter?: boolean; binding?: number; buffer?: number; refuse?: unknown } = {}) {
  const log: unknown[] = [];
  const gpu = {
    async requestAdapter(arg?: unknown) {
      log.push(['adapter', arg]);
      if (options.adapter === false) return null;
      return {
        limits: {
          maxStorageBufferBindingSize: options.binding ?? 128 * MiB,
          maxBufferSize: options.buffer ?? 256 * MiB,
        },
        async requestDevice(descriptor: { requiredLimits: Record<string, number> }) {
          log.push(['device', descriptor.requiredLimits]);
          if (options.refuse !== undefined) throw options.refuse;
          return { destroy: () => log.push('destroyed') };
        },
      };
    },
  };
  return { gpu: gpu as unknown as ProbeEnvironment['gpu'], log };
}

describe('the start-up WebGPU probe', () => {
  it('answers the Browser reason without asking for anything when nowebgpu is in the address or there is no GPU', async () => {
    for (const env of [
      { ...fakeGpu(), search: '?nowebgpu' },
      { gpu: undefined, search: '' },
    ]) {
      const result = await probeWebGpu({ gpu: env.gpu, search: env.search });
      assert.deepEqual(result, { unavailable: simReasons.noWebgpu() });
      assert.equal(simReasons.noWebgpu().action.kind, 'update-browser');
      if ('log' in env) assert.deepEqual(env.log, []);
    }
  });

  it('answers the adapter reason when the browser returns no adapter', async () => {
    const { gpu } = fakeGpu({ adapter: false });
    assert.deepEqual(await probeWebGpu({ gpu, search: '' }), { unavailable: simReasons.noAdapter() });
  });

  it('grants the tier the adapter allows, lowered (never raised) by simtier, and destroys its device', async () => {
    const cases = [
      { binding: 256 * MiB, buffer: 256 * MiB, search: '', tier: 'mid' },
      { binding: 256 * MiB, buffer: 200 * MiB, search: '', tier: 'default' },
      { binding: 128 * MiB, buffer: 256 * MiB, search: '?simtier=mid', tier: 'default' },
      { binding: 256 * MiB, buffer: 256 * MiB, search: '?simtier=default', tier: 'default' },
      { binding: 256 * MiB, buffer: 256 * MiB, search: '?simtier=high', tier: 'mid' },
    ];
    for (const { binding, buffer, search, tier } of cases) {
      const { gpu, log } = fakeGpu({ binding, buffer });
      assert.deepEqual(
        await probeWebGpu({ gpu, search }),
        { tier, adapter: { isFallbackAdapter: false, text: '' } },
        `${binding} ${buffer} ${search}`,
      );
      assert.deepEqual(log[0], ['adapter', undefined]);
      assert.deepEqual(log[1], [
        'device',
        {
          maxComputeWorkgroupSizeX: 256,
          maxComputeInvocationsPerWorkgroup: 256,
          maxStorageBuffersPerShaderStage: 8,
          maxStorageBufferBindingSize: tier === 'mid' ? 268435456 : 134217728,
        },
      ]);
      assert.equal(log[2], 'destroyed');
    }
    assert.equal(
      chooseSimTier({ maxStorageBufferBindingSize: 256 * MiB, maxBufferSize: 256 * MiB }, '?simtier=x'),
      'mid',
    );
  });

  it('turns a refused device into one sentence with exactly one final full stop', async () => {
    const cases: [unknown, string, string][] = [
      [new Error('Limit too high. '), 'The graphics device could not be opened: Limit too high.', 'device_refused'],
      ['no luck', 'The graphics device could not be opened: no luck.', 'device_refused'],
      [new Error('  '), 'The graphics device could not be opened.', 'device_refused_plain'],
    ];
    for (const [refuse, sentence, id] of cases) {
      const result = await probeWebGpu({ gpu: fakeGpu({ refuse }).gpu, search: '' });
      assert.ok('unavailable' in result);
      assert.equal(result.unavailable.sentence, sentence);
      assert.equal(result.unavailable.condition?.id, id);
      assert.equal(result.unavailable.action.kind, 'new-device');
    }
  });
});

describe('memory tiers and the cell limit', () => {
  it('gives the cell limit of each tier at the subdivision and refuses a subdivision out of range', () => {
    const table: [number, number, number][] = [
      [2, 6400, 12800],
      [0.25, 51200, 102400],
      [4, 3200, 6400],
      [3, 4266, 8533],
    ];
    for (const [subdivision, low, mid] of table) {
      assert.equal(simCellLimit('default', subdivision), low);
      assert.equal(simCellLimit('mid', subdivision), mid);
    }
    for (const bad of [0.2, 4.5, Number.NaN, Infinity]) {
      assert.throws(() => simCellLimit('default', bad), /^Error: subdivision must be between 0.25 and 4$/);
    }
    assert.deepEqual(tierLimits('default'), { maxSimVerts: 419430, maxSimCells: 3200 });
    assert.deepEqual(tierLimits('mid'), { maxSimVerts: 838860, maxSimCells: 6400 });
  });
});

describe('failure reasons', () => {
  it('words a lost device with and without its reason', () => {
    assert.deepEqual(simReasons.deviceLost(''), {
      label: 'Graphics device',
      sentence: 'The graphics device was lost.',
      action: { kind: 'reload' },
      condition: { id: 'device_lost_plain', values: {} },
    });
    assert.deepEqual(simReasons.deviceLost('the 3D view lost its drawing surface'), {
      label: 'Graphics device',
      sentence: 'The graphics device was lost: the 3D view lost its drawing surface.',
      action: { kind: 'reload' },
      condition: { id: 'device_lost', values: { reason: 'the 3D view lost its drawing surface' } },
    });
  });

  it('makes a reason of every kind of error', () => {
    const lost = simReasons.deviceLost('gone');
    assert.equal(reasonFromError(new SimConditionError(lost)), lost);
    assert.deepEqual(reasonFromError(new Error('Plain words.')), appReason('Plain words.'));
    assert.deepEqual(
      reasonFromError(new TypeError('x is not a function.')),
      appReason('An unexpected error: x is not a function.'),
    );
    const wire = Object.assign(new Error('Out of memory.'), {
      simLabel: 'Graphics device',
      simAction: 'new-device',
      simCondition: 'oom',
      simValues: { bytes: 12 },
    });
    assert.deepEqual(reasonFromError(wire), {
      label: 'Graphics device',
      sentence: 'Out of memory.',
      action: { kind: 'new-device' },
      condition: { id: 'oom', values: { bytes: '12' } },
    });
    const custom = Object.assign(new Error('Custom.'), { simLabel: 'Graphics device', simAction: 'custom' });
    assert.equal(reasonFromWireError(custom), null);
    assert.deepEqual(reasonFromError(custom), appReason('Custom.'));
  });

  it("takes the settle's too-wide quad from the plug-in's record as its own reason", () => {
    // The WireError the plug-in answers for the settle's error 5 (condition relax_quad_too_wide).
    const wire = {
      message:
        'The fabric could not be settled: a piece of its cloth at node 17 spans more than 32768 cells of the contact grid.',
      simAction: 'report',
      simCondition: 'relax_quad_too_wide',
      simLabel: 'App',
      simValues: { cells: '32768', node: '17' },
    };
    assert.deepEqual(reasonFromWireError(wire), simReasons.settleQuadTooWide('17', '32768'));
  });
});
