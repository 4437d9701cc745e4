// The GPU engine module on the page's own WebGPU (headless Chromium, Dawn over SwiftShader),
// loaded from the served `tesk/wasm/` folder: a contact-free yarn scene stepped on the GPU
// agrees with the CPU compute kernel stepped on the same page; a stretched chain settles to
// its rest lengths; and the page-facing rules (values, one operation at a time, closing,
// device errors) answer with their page errors.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import type { KernelsWindow as PageWindow } from './fixtures/kernels-main.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;
let consoleLines: string[];

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/kernels-main.ts');
  chrome = await launchBrowser([], { compositing: 'gpu' });
  page = await chrome.browser.newPage();
  consoleLines = recordConsole(page);
  // The test runner's transform names the functions declared inside page.evaluate bodies.
  await page.addInitScript('globalThis.__name = (fn) => fn;');
  await page.goto(`${served.origin}/index.html`);
  await page.waitForSelector('html[data-kernels-ready]');
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

// One yarn along a wave in x with a rise in z, drawn 10% longer than its rest length and
// pinned at its first point, so every step moves it.
function waveScene() {
  const positions: number[] = [];
  for (let i = 0; i < 14; ++i) {
    const x = Math.fround(0.25 * i);
    positions.push(x, 0.3 * Math.sin(1.3 * x), 0.05 * x * x);
  }
  return {
    positions: Float32Array.from(positions),
    curveLengths: Uint32Array.of(14),
    radiiPerCurve: Float32Array.of(0.08),
    kssPerCurve: Float32Array.of(50),
    kbtPerCurve: Float32Array.of(0.01),
    frictionPerCurve: Float32Array.of(0.2),
    tensionPerCurve: Float32Array.of(0.1),
    linearDensityPerCurve: Float32Array.of(0.05),
    pinnedIndices: Uint32Array.of(0),
    kFriction: 1,
    massInflation: 1,
    restCurvature: 'straight' as const,
  };
}

// A relax net of three free nodes on a line, 1.5 apart, joined by two springs of rest length
// 1: no quads, struts or stacks; only the spring stiffness is on.
function chainNet(): Uint8Array {
  const nodes = 3;
  const springs = 2;
  const bytes = new Uint8Array(109 + 4 * (5 * nodes + 3 * springs));
  const view = new DataView(bytes.buffer);
  bytes.set(new TextEncoder().encode('VQNET'));
  let at = 5;
  const u32 = (value: number) => {
    view.setUint32(at, value, true);
    at += 4;
  };
  const f32 = (value: number) => {
    view.setFloat32(at, value, true);
    at += 4;
  };
  [1, nodes, springs, 0, 0, 0, 0, 0, 0].forEach(u32);
  // k_stretch 100; shear, wale, area, contact, stack, limit, stretch limit, compress floor 0;
  // reference thickness 0.1; stitch width and row height 1; frame step 0.05; lift speed 0;
  // tolerance 1e-12
  [100, 0, 0, 0, 0, 0, 0, 0, 0, 0.1, 1, 1, 0.05, 0, 1e-12].forEach(f32);
  u32(4); // sweeps per frame
  u32(2000); // max frames
  for (let i = 0; i < nodes; ++i) [1.5 * i, 0, 0].forEach(f32);
  for (let i = 0; i < nodes; ++i) f32(1); // masses
  for (let i = 0; i < nodes; ++i) f32(0.1); // thicknesses
  [0, 1, 1, 2].forEach(u32);
  [1, 1].forEach(f32);
  return bytes;
}

test('a contact-free scene stepped on the page agrees with the CPU kernel; reads and render data', async () => {
  const found = await page.evaluate(async (scene) => {
    const { YarnSimGpu, TeskEngine, defaultWasmBase } = (window as unknown as PageWindow).__kernels;
    const gpu = await YarnSimGpu.load({ baseUrl: defaultWasmBase() });
    const sim = await gpu.GpuYarnSim.create(scene, 'default');
    const opened = { tier: sim.tier, adapter: sim.adapter, nVerts: sim.nVerts, nSegs: sim.nSegs };
    sim.setCollisionsEnabled(false);
    sim.setTotalSteps(40);
    const idle = await sim.stepAsync(0);
    const result = await sim.stepAsync(40);
    const read = await sim.readbackPositionsAsync();
    const kept = sim.getPositions();
    const orientations = await sim.readbackOrientationsAsync();
    let noData = '';
    sim.configureRenderVertData({
      chartScale: 2,
      baseFrameNormals: new Float32Array(3 * 14).fill(0).map((_, i) => (i % 3 === 2 ? 1 : 0)),
      twistAngles: new Float32Array(14),
    });
    try {
      sim.getRenderVertData();
    } catch (error) {
      noData = (error as Error).message;
    }
    await sim.stepAsync(0);
    const render = sim.getRenderVertData();
    const rest = sim.getRestLengths();
    sim.destroy();
    sim.free();

    const engine = await TeskEngine.load({ baseUrl: defaultWasmBase() });
    const cpu = engine.createYarnSim({ ...scene, restScale: new Float32Array() });
    engine.yarnSimSet(cpu, 'collisions_enabled', false);
    engine.yarnSimSet(cpu, 'total_steps', 40);
    engine.yarnSimChunk(cpu, 40);
    const cpuPositions = engine.yarnSimGet(cpu, 'positions');
    engine.freeYarnSim(cpu);
    return {
      opened,
      idle,
      result: { ...result, energy: String(result.energy) },
      read: [...read],
      kept: [...kept],
      orientations: orientations.length,
      noData,
      renderLength: render.length,
      renderScaled: render[10 * 13]! / read[4 * 13]!,
      rest: rest.length,
      cpu: [...cpuPositions],
    };
  }, waveScene());

  assert.equal(found.opened.tier, 'default');
  assert.match(found.opened.adapter, /\S \(\S+\)$/);
  assert.deepEqual([found.opened.nVerts, found.opened.nSegs], [14, 13]);
  assert.deepEqual([found.idle.steps_completed, found.idle.max_displacement], [0, 0]);
  assert.deepEqual(
    {
      steps: found.result.steps_completed,
      total: found.result.total_steps,
      energy: found.result.energy,
      contacts: found.result.n_contacts,
      counts: [found.result.n_verts, found.result.n_segs],
    },
    { steps: 40, total: 40, energy: 'NaN', contacts: 0, counts: [14, 13] },
  );
  assert.equal(found.read.length, 4 * 14);
  assert.deepEqual(
    found.kept,
    found.read.filter((_, i) => i % 4 !== 3),
  );
  assert.equal(found.orientations, 4 * 13);
  assert.equal(found.noData, 'The simulation has no data for the renderer yet.');
  assert.equal(found.renderLength, 10 * 14);
  assert.ok(Math.abs(found.renderScaled - 2) < 1e-5, `render scale ${found.renderScaled}`);
  assert.equal(found.rest, 13);

  const start = waveScene().positions;
  const extent = Math.max(
    ...[0, 1, 2].map((axis) => {
      const values = [...start].filter((_, i) => i % 3 === axis);
      return Math.max(...values) - Math.min(...values);
    }),
  );
  let worst = 0;
  let moved = 0;
  found.kept.forEach((value, i) => {
    worst = Math.max(worst, Math.abs(value - found.cpu[i]!));
    moved = Math.max(moved, Math.abs(value - start[i]!));
  });
  assert.ok(moved > 100 * 1e-4 * extent, `the scene barely moved (${moved})`);
  assert.ok(worst <= 1e-4 * extent, `largest difference from the CPU kernel ${worst} over an extent of ${extent}`);
});

test('values, one operation at a time and closing answer with their page errors', async () => {
  const found = await page.evaluate(async (scene) => {
    const { YarnSimGpu, defaultWasmBase } = (window as unknown as PageWindow).__kernels;
    const gpu = await YarnSimGpu.load({ baseUrl: defaultWasmBase() });
    const refusal = async (call: () => unknown) => {
      try {
        await call();
        return 'accepted';
      } catch (error) {
        const e = error as Error & { simLabel?: string; simAction?: string };
        return `${e.message} [${e.simLabel}/${e.simAction}]`;
      }
    };
    const creation = [
      await refusal(() => gpu.GpuYarnSim.create(scene, 'high')),
      await refusal(() => gpu.GpuYarnSim.create({ ...scene, restCurvature: 'curved' }, 'default')),
      await refusal(() => gpu.GpuYarnSim.create({ ...scene, positions: ['a'] }, 'default')),
      await refusal(() => gpu.GpuYarnSim.create({ ...scene, curveLengths: [2.5] }, 'default')),
      await refusal(() => gpu.GpuYarnSim.create({ ...scene, massInflation: '1' }, 'default')),
    ];
    const sim = await gpu.GpuYarnSim.create(scene, 'default');
    sim.setTotalSteps(100);
    const values = [
      await refusal(() => sim.stepAsync(2.5)),
      await refusal(() => sim.setTimestep(Number.NaN)),
      await refusal(() => sim.setNumIterations(-1)),
      await refusal(() => sim.setCollisionsEnabled('yes' as unknown as boolean)),
      await refusal(() => sim.setCollisionRadiusScale(1.5)),
    ];
    const running = sim.stepAsync(3);
    const busy = [
      await refusal(() => sim.stepAsync(1)),
      await refusal(() => sim.readbackOrientationsAsync()),
      await refusal(() =>
        sim.configureRenderVertData({
          chartScale: 1,
          baseFrameNormals: new Float32Array(42),
          twistAngles: new Float32Array(14),
        }),
      ),
      await refusal(() => sim.setDrag(0.3)),
    ];
    const first = await running;
    sim.setDetectionScaler(1);
    const scaler = await refusal(() => sim.stepAsync(1));
    sim.setDetectionScaler(1.2);
    const lost = sim.deviceLost();
    const closing = sim.stepAsync(2);
    sim.destroy();
    const closed = [
      await refusal(() => closing),
      await refusal(() => sim.stepAsync(1)),
      await refusal(() => sim.getPositions()),
      await refusal(() => sim.destroy()),
    ];
    const lostInfo = await lost;
    sim.free();
    return { creation, values, busy, steps: first.steps_completed, scaler, closed, lost: lostInfo.reason };
  }, waveScene());

  const app = ' [App/report]';
  assert.deepEqual(found.creation, [
    `The memory tier is "high"; it must be "default" or "mid".${app}`,
    `The yarn's rest shape is "curved"; it must be "baked" or "straight".${app}`,
    `The simulation's input positions must be a list of decimal numbers.${app}`,
    `The simulation's input curveLengths must be a list of whole numbers.${app}`,
    `The simulation's input massInflation must be a number.${app}`,
  ]);
  assert.deepEqual(found.values, [
    `The size of a step is 2.5; it must be a whole number of zero or more.${app}`,
    `The time step is NaN; it must be a finite number.${app}`,
    `The number of iterations is -1; it must be a whole number of zero or more.${app}`,
    `Turning contacts on or off takes yes or no.${app}`,
    `The contact thickness scale is 1.5; it must be above 0 and at most 1.${app}`,
  ]);
  assert.deepEqual(found.busy, [
    `A step was asked for while a step or a read was still running.${app}`,
    `A read of the yarn's orientations was asked for while a step or a read was still running.${app}`,
    `Setting up the link to the renderer was asked for while a step or a read was still running.${app}`,
    'accepted',
  ]);
  assert.equal(found.steps, 3);
  assert.equal(found.scaler, `Detection Scaler is 1; it must be above 1 while contacts are on.${app}`);
  assert.deepEqual(found.closed, [
    `The simulation was closed while a step was running.${app}`,
    `The simulation was used after it was closed.${app}`,
    `The simulation was used after it was closed.${app}`,
    `The simulation was closed twice.${app}`,
  ]);
  assert.equal(found.lost, 'destroyed');
});

test('an error the device reports answers every later call with device_error_on', async () => {
  const found = await page.evaluate(async (scene) => {
    const { YarnSimGpu, defaultWasmBase } = (window as unknown as PageWindow).__kernels;
    // The page's WebGPU, with every device it grants kept here so the test can misuse it.
    const devices: GPUDevice[] = [];
    const watched = {
      requestAdapter: async (options?: GPURequestAdapterOptions) => {
        const adapter = await navigator.gpu.requestAdapter(options);
        if (!adapter) return null;
        const request = adapter.requestDevice.bind(adapter);
        adapter.requestDevice = async (descriptor?: GPUDeviceDescriptor) => {
          const device = await request(descriptor);
          devices.push(device);
          return device;
        };
        return adapter;
      },
    } as unknown as GPU;
    const gpu = await YarnSimGpu.load({ baseUrl: defaultWasmBase(), gpu: watched });
    const sim = await gpu.GpuYarnSim.create(scene, 'default');
    const before = sim.gpuError;
    devices[0]!.createBuffer({ size: 4, usage: GPUBufferUsage.MAP_READ | GPUBufferUsage.STORAGE });
    for (let i = 0; i < 100 && sim.gpuError === undefined; ++i) await new Promise((r) => setTimeout(r, 10));
    let error: (Error & Record<string, unknown>) | undefined;
    try {
      await sim.stepAsync(1);
    } catch (e) {
      error = e as Error & Record<string, unknown>;
    }
    const result = {
      before: before ?? null,
      gpuError: sim.gpuError,
      adapter: sim.adapter,
      message: error?.message,
      simLabel: error?.simLabel,
      simAction: error?.simAction,
      simCondition: error?.simCondition,
      simValues: error?.simValues,
    };
    sim.destroy();
    sim.free();
    return result;
  }, waveScene());

  assert.equal(found.before, null);
  assert.match(found.gpuError ?? '', /^The graphics device reported an error on .+: .+\.$/s);
  assert.deepEqual(
    {
      message: found.message,
      simLabel: found.simLabel,
      simAction: found.simAction,
      simCondition: found.simCondition,
      adapter: (found.simValues as Record<string, string>).adapter,
    },
    {
      message: found.gpuError,
      simLabel: 'Graphics device',
      simAction: 'report',
      simCondition: 'device_error_on',
      adapter: found.adapter,
    },
  );
  assert.ok(
    consoleLines.some((line) => line.startsWith(`error: yarn-sim-gpu: ${found.gpuError}`)),
    consoleLines.join('\n'),
  );
});

test('a stretched chain settles on the page to its rest lengths; the settle keeps its own rules', async () => {
  const found = await page.evaluate(async (net) => {
    const { YarnSimGpu, defaultWasmBase } = (window as unknown as PageWindow).__kernels;
    const gpu = await YarnSimGpu.load({ baseUrl: defaultWasmBase() });
    const refusal = async (call: () => unknown) => {
      try {
        await call();
        return 'accepted';
      } catch (error) {
        return (error as Error).message;
      }
    };
    const unreadable = await refusal(() => gpu.GpuStitchRelax.create(net.subarray(0, 3), 'default'));
    const relax = await gpu.GpuStitchRelax.create(net, 'default');
    const colours = relax.colours;
    const running = relax.stepAsync(2000);
    const busy = await refusal(() => relax.readbackPositionsAsync());
    const result = await running;
    const positions = await relax.readbackPositionsAsync();
    relax.destroy();
    const twice = await refusal(() => relax.destroy());
    relax.free();
    return { unreadable, colours, busy, result, positions: [...positions], twice };
  }, chainNet());

  assert.equal(found.unreadable, "The fabric's net could not be read: relax net: cut short at byte 0 of 3.");
  assert.equal(found.colours, 2);
  assert.equal(found.busy, 'A read of the stitch mesh was asked for while a batch or a read was still running.');
  assert.ok(found.result.done && found.result.converged, JSON.stringify(found.result));
  assert.ok(found.result.frames > 1 && found.result.frames < 2000, JSON.stringify(found.result));
  const x = [0, 4, 8].map((i) => found.positions[i]!);
  assert.ok(Math.abs(x[1]! - x[0]! - 1) < 1e-3 && Math.abs(x[2]! - x[1]! - 1) < 1e-3, `node x ${x}`);
  assert.equal(found.twice, "The fabric's relax was closed twice.");
});
