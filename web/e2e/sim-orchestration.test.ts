// The simulation orchestration in headless Chromium (WebGPU and WebGL2 on SwiftShader): the
// start-up probe grants a tier, and the application records why not without WebGPU; the
// WebGL2 settle and the CPU kernel move one mesh the same way; meshes either side of
// the 500-node switch take their solver; and swatches either side of it are meshed, settled,
// composed and run for a fixed number of steps on the WebGPU and the CPU back end.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import type { SimWindow } from './fixtures/sim-main.ts';

let app: ServedPage;
let probe: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;
let consoleLines: string[];

before(async () => {
  app = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  probe = await serveBuiltPage('tesk/main=web/e2e/fixtures/sim-main.ts');
  chrome = await launchBrowser([], { compositing: 'gpu' });
  page = await chrome.browser.newPage();
  consoleLines = recordConsole(page);
  await page.addInitScript('globalThis.__name = (fn) => fn;');
  await page.goto(`${probe.origin}/index.html`);
  await page.waitForSelector('html[data-sim-ready]');
});

after(async () => {
  await chrome?.close();
  await probe?.stop();
  await app?.stop();
});

const sim = <T>(body: (sim: SimWindow['__sim']) => Promise<T>) =>
  page.evaluate(`(${body.toString()})(window.__sim)`) as Promise<T>;

// The simulation state and the start command's enablement of the application page.
async function appProbe(query: string) {
  const appPage = await chrome.browser.newPage();
  try {
    await appPage.goto(`${app.origin}/index.html${query}`);
    // The whole application starts here, which takes a while on a busy machine.
    await appPage.waitForFunction(
      () => (globalThis as any).__kernel?.consume({ id: 'TESK_SIM_STATE@1' })?.webgpuProbed,
      undefined,
      { timeout: 120_000 },
    );
    return await appPage.evaluate(() => {
      const kernel = (globalThis as any).__kernel;
      const state = kernel.consume({ id: 'TESK_SIM_STATE@1' });
      const commands = kernel.consume({ id: 'SYSTEM_COMMANDS@1' });
      return {
        available: state.webgpuAvailable as boolean,
        tier: state.simTier as string,
        reason: state.webgpuUnavailable as { label: string; action: { kind: string } } | null,
        start: commands.getState('tesk.sim.start').isEnabled as boolean,
        engine: state.simEngine as { settle: string; yarn: string; cause: string } | null,
      };
    });
  } finally {
    await appPage.close();
  }
}

test('the start-up probe grants a tier, lowered by simtier; without WebGPU the application records why and runs on the CPU', async () => {
  const granted = await sim((s) => s.probeWebGpu());
  assert.ok('tier' in granted && (granted.tier === 'default' || granted.tier === 'mid'), JSON.stringify(granted));
  const lowered = await sim((s) => s.probeWebGpu({ gpu: navigator.gpu, search: '?simtier=default' }));
  assert.ok(
    'tier' in lowered && lowered.tier === 'default' && lowered.adapter?.isFallbackAdapter,
    JSON.stringify(lowered),
  );
  const refused = await appProbe('?nowebgpu');
  assert.equal(refused.available, false);
  assert.equal(refused.reason?.label, 'Browser');
  assert.equal(refused.reason?.action.kind, 'update-browser');
  // The CPU kernels need no GPU: the simulation starts all the same.
  assert.equal(refused.start, true);
  assert.deepEqual(refused.engine && [refused.engine.settle, refused.engine.yarn, refused.engine.cause], [
    'cpu',
    'cpu',
    'no-gpu-engine',
  ]);
  // SwiftShader's adapter is a software one; the address's simtier still asks for the GPU.
  const software = await appProbe('');
  assert.deepEqual(software.engine && [software.engine.settle, software.engine.yarn, software.engine.cause], [
    'cpu',
    'cpu',
    'software-gpu',
  ]);
  const forced = await appProbe('?simtier=default');
  assert.deepEqual(forced.engine && [forced.engine.yarn, forced.engine.cause], ['webgpu', 'address']);
});

test('the WebGL2 settle and the CPU kernel move one mesh the same way, frame for frame', async () => {
  const frames = 3;
  const [gpu, cpu, rest] = await sim(async (s) => [
    await s.settleOn('gpu', 8, 6, 3),
    await s.settleOn('cpu', 8, 6, 3),
    await s.settleOn('cpu', 8, 6, 0),
  ]);
  assert.deepEqual([gpu.frames, cpu.frames], [frames, frames]);
  assert.equal(gpu.positions.length, cpu.positions.length);
  let moved = 0;
  let worst = 0;
  for (let i = 0; i < cpu.positions.length; i++) {
    moved = Math.max(moved, Math.abs(cpu.positions[i]! - rest.positions[i]!));
    worst = Math.max(worst, Math.abs(gpu.positions[i]! - cpu.positions[i]!));
  }
  // Both solvers use the same constants and integrator; single against double precision
  // leaves a small part of the move.
  assert.ok(moved > 1e-3, `the lace moves (${moved})`);
  assert.ok(worst < 0.05 * moved, `largest difference ${worst} for a largest move of ${moved}`);
});

test('a 499-node mesh settles on the CPU kernel and a 500-node one on WebGL2; accept early keeps the frame', async () => {
  const [below, at] = await sim(async (s) => [
    await s.settleSwatch(8, 6, 'lace', 499),
    await s.settleSwatch(8, 6, 'lace', 500, 2),
  ]);
  assert.deepEqual(
    [below.nodes, below.solver, below.status.params?.backend],
    [499, 'cpu', 'WASM'],
    JSON.stringify(below.failures),
  );
  assert.ok(below.frames > 5 && below.status.key.endsWith('converged'), below.status.key);
  assert.deepEqual([at.nodes, at.solver], [500, 'gpu'], JSON.stringify(at.failures));
  assert.deepEqual(at.status, { key: 'tesk_yarn_viewer.status.accepted_early', params: { frame: 2 } });
  assert.equal(at.positions.length, 500 * 3);
});

test('swatches either side of the switch are meshed, settled, composed and run for a fixed number of steps', async () => {
  // The large swatch (525 nodes, so settled on WebGL2) runs on the CPU back end at a coarse
  // subdivision: a new WebGPU simulation compiles its pipelines, which SwiftShader takes long for.
  const runs = await sim(async (s) => [
    await s.simulate(4, 4, 'cpu', 3),
    await s.simulate(4, 4, 'webgpu', 3),
    await s.simulate(24, 18, 'cpu', 2, 0.25),
  ]);
  const [small, smallGpu, large] = runs;
  for (const run of runs) {
    assert.deepEqual(run.failures, []);
    assert.ok(run.finite, 'positions stay finite');
    assert.ok(run.extent > 0);
  }
  assert.deepEqual([small!.backend, small!.steps], ['cpu', 3]);
  assert.deepEqual([smallGpu!.backend, smallGpu!.steps], ['async', 3]);
  assert.deepEqual([large!.backend, large!.steps], ['cpu', 2]);
  assert.equal(small!.points, smallGpu!.points);
  assert.ok(large!.settleStatus.endsWith('converged'), large!.settleStatus);
  assert.ok(!consoleLines.some((line) => line.startsWith('pageerror')), consoleLines.join('\n'));
});
