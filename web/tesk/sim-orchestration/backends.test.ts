import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';
import { NEW_DOCUMENT_SIM_PARAMS } from '../store-tesk-sim/api.ts';
import { TeskEngine } from '../wasm-kernels/api.ts';
import { builtWasm } from '../wasm-kernels/testing.ts';
import {
  simBackendTexts as texts,
  type SimEngineChoice,
  type YarnSimInit,
  type YarnSimStepResult,
} from '../sim-backend/api.ts';
import { CpuYarnSimBackend } from './cpu-backend.ts';
import { landOpenedChoice, newSimBackend, openBackend, type BackendSources } from './new-backend.ts';
import { YarnSimRunner } from './runner.ts';
import { applySimParamChanges, applyYarnSimRuntimeParams, runConstants, yarnSimInputs } from './run-setup.ts';
import { recordingBackend, stepResult } from './testing.ts';
import { WebGpuYarnSimBackend, type GpuYarnSimEngine, type GpuYarnSimModule } from './webgpu-backend.ts';
import type { YarnCenterlines } from '../engine-tesk-topology/api.ts';

const bytes = readFileSync(fileURLToPath(new URL('tesk_engine.wasm', builtWasm)));
let loads = 0;
const engine = TeskEngine.load({ baseUrl: builtWasm, wasm: bytes });
const loadEngine = () => {
  loads++;
  return engine;
};

// Two straight yarns of four points along x (chart units), the second's first point pinned.
function lines(overrides: Partial<YarnCenterlines> = {}): YarnCenterlines {
  const positions: number[] = [];
  for (const y of [0, 0.3]) for (let i = 0; i < 4; ++i) positions.push(0.25 * i, y, 0);
  return {
    positions: Float32Array.from(positions),
    curveLengths: Uint32Array.of(4, 4),
    colorRunLengths: Uint32Array.of(4, 4),
    colorRunYarnIds: ['a', 'a'],
    yarnRadius: 0.05,
    pinnedIndices: Uint32Array.of(4),
    ...overrides,
  };
}

const params = { ...NEW_DOCUMENT_SIM_PARAMS };
const inputs = (l = lines()) => yarnSimInputs(l, 'inch', params, 0.05, 0.3);
const init = (l = lines()): YarnSimInit => runConstants(inputs(l), params).init;

describe('the CPU back end', () => {
  it('runs the kernel: settings, a chunk of steps and the lists, then closes once', async () => {
    const cpu = new CpuYarnSimBackend(loadEngine);
    assert.throws(() => cpu.setTotalSteps(5), /^Error: WASM not loaded — call createYarnSim first$/);
    assert.throws(() => cpu.step(1), /^Error: WASM not loaded$/);
    await cpu.init(null, init());
    const { omegaSlow } = runConstants(inputs(), params);
    applyYarnSimRuntimeParams(cpu, params, omegaSlow);
    cpu.setCollisionRadiusScale(0.5);
    const result = cpu.step(3);
    assert.equal(result.steps_completed, 3);
    assert.equal(result.n_verts, 8);
    assert.equal(result.collision_overflow_entries, 0);
    assert.equal(cpu.getPositions().length, 24);
    assert.equal(cpu.getOrientations().length, 24);
    assert.equal(cpu.getRestLengths().length, 6);
    assert.equal(cpu.getPositions()[12], 0, 'the pinned point stays');
    await cpu.destroy();
    assert.throws(() => cpu.step(1), new RegExp(`^Error: ${texts.usedEarly}$`));
    assert.equal(loads, 1);
  });

  it('takes only yarn that rests straight and within its stretch limit', async () => {
    const cpu = new CpuYarnSimBackend(loadEngine);
    await assert.rejects(
      cpu.init(null, { ...init(), restCurvature: 'baked' as never }),
      /^Error: The CPU simulation takes only yarn that rests straight.$/,
    );
    const stretched = {
      ...init(),
      restScale: new Float32Array(8).fill(0.1),
      restScaleMin: new Float32Array(8).fill(0.5),
    };
    await assert.rejects(
      cpu.init(null, stretched),
      /drawn 10.0 times longer than its own length; the limit is 2.0 times.$/,
    );
  });
});

function fakeGpuModule(options: { tier?: string; onCreate?: () => void } = {}) {
  const log: string[] = [];
  let arrive: (engine: GpuYarnSimEngine) => void = () => {};
  const engine = new Proxy({} as GpuYarnSimEngine, {
    get: (_, name) => {
      if (name === 'tier') return options.tier ?? 'mid';
      if (name === 'then') return undefined;
      if (name === 'deviceLost') return () => new Promise(() => {});
      if (name === 'getRestLengths') return () => Float32Array.of(1, 2);
      if (name === 'stepAsync') return async () => (options.tier === 'nothing' ? null : stepResult());
      if (name === 'readbackPositionsAsync') return async () => [1, 2, 3];
      return (...args: unknown[]) => void log.push([String(name), ...args].join(' '));
    },
  });
  const module: GpuYarnSimModule = {
    GpuYarnSim: {
      create: () => {
        options.onCreate?.();
        return new Promise((resolve) => (arrive = resolve));
      },
    },
  };
  return { module, log, arrive: () => arrive(engine) };
}

describe('the WebGPU back end', () => {
  it('forwards to the engine and checks its answers and its renderer link', async () => {
    const gpu = fakeGpuModule();
    const backend = new WebGpuYarnSimBackend('mid', async () => gpu.module);
    await assert.rejects(backend.init({}, init()), new RegExp(`^Error: ${texts.ownDevice}$`));
    assert.throws(() => backend.getRestLengths(), new RegExp(`^Error: ${texts.usedEarly}$`));
    const started = backend.init(null, init());
    await new Promise((resolve) => setImmediate(resolve));
    gpu.arrive();
    await started;
    await assert.rejects(backend.init(null, init()), new RegExp(`^Error: ${texts.startedTwice}$`));
    assert.throws(() => backend.step(1), new RegExp(`^Error: ${texts.blockingStep}$`));
    assert.throws(() => backend.getRenderVertData(), new RegExp(`^Error: ${texts.renderLinkMissing}$`));
    const config = { chartScale: 39.37, baseFrameNormals: new Float32Array(24), twistAngles: new Float32Array(8) };
    backend.configureRenderVertData(config);
    assert.throws(() => backend.configureRenderVertData(config), new RegExp(`^Error: ${texts.renderLinkTwice}$`));
    await assert.rejects(
      backend.readbackPositionsAsync(),
      /^Error: Reading the yarn's positions back gave the wrong kind of data.$/,
    );
    const rest = backend.getRestLengths();
    rest[0] = 9;
    assert.deepEqual([...backend.getRestLengths()], [1, 2]);
    backend.setDrag(3);
    await backend.destroy();
    await backend.destroy();
    assert.deepEqual(gpu.log, ['configureRenderVertData [object Object]', 'setDrag 3', 'destroy', 'free']);
    assert.throws(() => backend.setDrag(1), new RegExp(`^Error: ${texts.usedLate}$`));
  });

  it('fails a start at another tier, or closed while starting, and releases the engine', async () => {
    const echo = fakeGpuModule({ tier: 'default' });
    const backend = new WebGpuYarnSimBackend('mid', async () => echo.module);
    const started = backend.init(null, init());
    await new Promise((resolve) => setImmediate(resolve));
    echo.arrive();
    await assert.rejects(
      started,
      /^Error: The simulation started at memory tier default, although tier mid was asked for.$/,
    );
    assert.deepEqual(echo.log, ['destroy', 'free']);

    const late = fakeGpuModule();
    const closing = new WebGpuYarnSimBackend('mid', async () => late.module);
    const starting = closing.init(null, init());
    await new Promise((resolve) => setImmediate(resolve));
    await closing.destroy();
    late.arrive();
    await assert.rejects(starting, /^Error: The simulation was closed while it was starting.$/);
    assert.deepEqual(late.log, ['destroy', 'free']);
  });

  it('refuses a step that answers no result', async () => {
    const gpu = fakeGpuModule({ tier: 'nothing' });
    const backend = new WebGpuYarnSimBackend('nothing' as never, async () => gpu.module);
    const started = backend.init(null, init());
    await new Promise((resolve) => setImmediate(resolve));
    gpu.arrive();
    await started;
    await assert.rejects(backend.stepAsync(1), /^Error: A step returned no result.$/);
  });
});

const LAVAPIPE = 'llvmpipe (LLVM 15.0.6, 256 bits) (Vulkan)';
// The desktop probe's choice: the plug-in answered a tier and named no device.
const HARDWARE_CHOICE: SimEngineChoice = {
  settle: 'gpu',
  yarn: 'webgpu',
  gpuEngine: 'native',
  cause: 'hardware-gpu',
  device: '',
};

function engineState() {
  return {
    simTier: 'mid' as const,
    simEngine: HARDWARE_CHOICE as SimEngineChoice | null,
    setSimEngine(choice: SimEngineChoice) {
      this.simEngine = choice;
    },
  };
}

describe('choosing and opening a back end', () => {
  const sources = (
    native: boolean,
    log: string[],
    device = 'NVIDIA GeForce RTX 3060 (Vulkan)',
    simState: BackendSources['simState'] = engineState(),
  ): BackendSources => ({
    simState,
    isNativeSimTarget: () => native,
    nativeBackend: async (tier) => {
      log.push(`native ${tier}`);
      const made = recordingBackend('native');
      const backend = Object.assign(made.backend as object, {
        openedDevice: () => device,
        destroy: async () => void log.push('native destroyed'),
      });
      return backend as never;
    },
    loadGpuModule: async () => fakeGpuModule().module,
    loadTeskEngine: loadEngine,
  });

  it('gives the CPU kernel for "cpu" everywhere, else the native client on the desktop page and WebGPU in a browser', async () => {
    const log: string[] = [];
    assert.ok((await newSimBackend('cpu', sources(true, log))) instanceof CpuYarnSimBackend);
    const gpu = await newSimBackend('webgpu', sources(false, log));
    assert.ok(gpu instanceof WebGpuYarnSimBackend && gpu.askedTier === 'mid');
    await newSimBackend('webgpu', sources(true, log));
    assert.deepEqual(log, ['native mid']);
    await assert.rejects(
      newSimBackend('webgpu', { ...sources(false, log), simState: null }),
      /^Error: The simulation's settings were not ready when the simulation was set up.$/,
    );
  });

  it('runs a plug-in that opened a software device on the CPU kernel, and the state learns it as the run is set up', async () => {
    const log: string[] = [];
    const state = engineState();
    const runner = new YarnSimRunner({ onChunk: () => {}, onFailed: () => {}, report: () => {}, logError: () => {} });
    let seenByState: unknown = null;
    const setSimEngine = state.setSimEngine.bind(state);
    state.setSimEngine = (choice) => {
      seenByState = { starting: runner.isStarting, installed: runner.backend !== null };
      setSimEngine(choice);
    };
    const open = (device: string) =>
      openBackend(() => newSimBackend('webgpu', sources(true, log, device, state)), init());
    const prepared = await runner.start(
      async () => ({ backend: await open(LAVAPIPE), inputs: null }),
      () => {},
      true,
    );
    assert.ok(prepared?.backend instanceof CpuYarnSimBackend);
    assert.deepEqual(log, ['native mid', 'native destroyed']);
    // The viewer reads a change of engine while a run is preparing or installed as a setting
    // that ends the run; this one lands in between.
    assert.deepEqual(seenByState, { starting: false, installed: false });
    assert.deepEqual(state.simEngine, {
      ...HARDWARE_CHOICE,
      settle: 'cpu',
      yarn: 'cpu',
      cause: 'software-gpu',
      device: LAVAPIPE,
    });

    // A hardware device, and yarn the CPU kernel refuses: the plug-in runs, the choice stands.
    const keeps: [string, YarnSimInit][] = [
      ['AMD Radeon RX 6600 (Vulkan)', init()],
      [LAVAPIPE, { ...init(), restCurvature: 'baked' as never }],
    ];
    for (const [device, start] of keeps) {
      log.length = 0;
      const kept = engineState();
      const backend = await openBackend(() => newSimBackend('webgpu', sources(true, log, device, kept)), start);
      assert.ok(!(backend instanceof CpuYarnSimBackend), device);
      landOpenedChoice(backend);
      assert.deepEqual(log, ['native mid'], device);
      assert.deepEqual(kept.simEngine, HARDWARE_CHOICE, device);
    }
  });

  it('closes a back end whose start fails and passes the error on', async () => {
    const failing = recordingBackend('x');
    (failing.backend as { init: () => Promise<void> }).init = async () => Promise.reject(new Error('No device.'));
    await assert.rejects(
      openBackend(async () => failing.backend, init()),
      /^Error: No device.$/,
    );
    assert.equal(failing.destroyed, 1);
  });
});

describe('run constants and settings', () => {
  it('works out the mass inflation and slow frequency and applies the run-time settings in order', () => {
    const { init: record, massInflation, omegaSlow } = runConstants(inputs(), params);
    const piece = 0.25 * 0.0254;
    const expected = (0.01 * 10 * 4e-4 ** 2) / (0.0001476 * piece ** 2);
    assert.ok(Math.abs(massInflation / expected - 1) < 1e-6);
    assert.ok(Math.abs(omegaSlow / ((Math.PI * Math.sqrt(10 / (0.0001476 * expected))) / (0.75 * 0.0254)) - 1) < 1e-6);
    assert.equal(record.kFriction, (500 * 16) / 4);
    assert.ok(Math.abs(record.radiiPerCurve[0]! - 0.05 * 0.0254) < 1e-9);
    const b = recordingBackend('b');
    applyYarnSimRuntimeParams(b.backend, params, omegaSlow);
    assert.deepEqual(
      b.calls.map((c) => c[0]),
      [
        'setTotalSteps',
        'setTimestep',
        'setDrag',
        'setNumIterations',
        'setDetectionPeriod',
        'setDetectionScaler',
        'setAccelerationRatio',
        'setKCollision',
        'setKFriction',
        'setBarrierThicknessMultiplier',
        'setHardCoreFraction',
        'setCollisionsEnabled',
      ],
    );
    assert.deepEqual(b.calls[2], ['setDrag', 2 * omegaSlow]);
    assert.deepEqual(b.calls[7], ['setKCollision', 0.01 / 4]);
    assert.throws(
      () => applyYarnSimRuntimeParams(b.backend, params, 0),
      /live settings were applied before its constants/,
    );
  });

  it('refuses yarn it cannot work constants out of, and curves that do not match the points', () => {
    assert.throws(
      () =>
        runConstants(
          inputs(
            lines({
              curveLengths: Uint32Array.of(1, 1),
              positions: new Float32Array(6),
              pinnedIndices: Uint32Array.of(),
            }),
          ),
          params,
        ),
      /^Error: There is no yarn to simulate.$/,
    );
    assert.throws(
      () => runConstants(inputs(lines({ positions: new Float32Array(24) })), params),
      /cannot be worked out from these: piece length 0, span 0/,
    );
    assert.throws(
      () => runConstants(inputs(lines({ curveLengths: Uint32Array.of(4, 9) })), params),
      /^Error: The yarn's curves hold 13 points, and its positions 8.$/,
    );
    assert.throws(
      () => runConstants(inputs(lines({ pinnedIndices: Uint32Array.of(8) })), params),
      /pinned point \(8\) lies beyond/,
    );
  });

  it('passes live changes to the running engine and drops or recomposes for the rest', () => {
    const b = recordingBackend('b');
    const log: string[] = [];
    const hooks = {
      backend: b.backend,
      omegaSlow: 10,
      yarnShown: true,
      resyncRenderRadius: () => log.push('resync'),
      dropKeepPicture: () => log.push('drop'),
      recompose: () => log.push('recompose'),
      redrawYarn: () => log.push('redrawYarn'),
      redraw: () => log.push('redraw'),
    };
    const change = (patch: Partial<typeof params>) => {
      b.calls.length = 0;
      log.length = 0;
      applySimParamChanges(params, { ...params, ...patch }, hooks);
      return [...b.calls.map((c) => c.join(' ')), ...log];
    };
    assert.deepEqual(change({ kFriction: 100 }), ['setKFriction 400']);
    assert.deepEqual(change({ dampingZeta: 0.5, detectionPeriod: 3 }), ['setDrag 10', 'setDetectionPeriod 3']);
    assert.deepEqual(change({ tension: 0.2 }), ['drop']);
    assert.deepEqual(change({ subdivisionMultiplier: 1 }), ['drop', 'recompose']);
    assert.deepEqual(change({ plainTubes: true, backside: true, rampRenderRadius: true }), [
      'resync',
      'redrawYarn',
      'redraw',
    ]);
    assert.deepEqual(change({ adaptiveStepping: true, rampSteps: 9 }), []);
    assert.throws(
      () => applySimParamChanges(params, { ...params, dampingZeta: 2 }, { ...hooks, omegaSlow: 0 }),
      /^Error: Damping was changed on a running simulation whose constants were not worked out.$/,
    );
  });
});
