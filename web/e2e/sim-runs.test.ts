// Runs a knitter continues, changes and stops, in the built page with the real viewer and
// the simulation tab, clicked as a person would: a run that settled goes on when Run is
// pressed again (past more than one chunk) and settles again later; a Tautness change during
// a run ends it with its picture kept and says why, and Run starts the new simulation; a
// hide while the GPU back end is still starting drops that start. The bar's values over a
// run never move back, and on this machine (SwiftShader only) the CPU kernels run.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { frame, run } from './canvas-page.ts';
import { enterSwatch, openPanelTab, openViewerPage, settle } from './yarn-viewer-page.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;
let consoleLines: string[];
const shots = process.env.TESK_SCREENSHOTS ?? '';

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser([], { compositing: 'gpu' });
  page = await chrome.browser.newPage({ viewport: { width: 1280, height: 860 } });
  consoleLines = recordConsole(page);
  await openViewerPage(page, served.origin);
  // Every stage, agitation and settled flag the state takes, in order.
  await page.evaluate(() => {
    const g = globalThis as any;
    const state = g.__sim();
    g.__runLog = [];
    state.subscribe(() => {
      const last = g.__runLog.at(-1);
      const entry = { stage: state.stage, agitation: state.simAgitation, settled: state.simSettled };
      if (!last || last.stage !== entry.stage || last.agitation !== entry.agitation || last.settled !== entry.settled) {
        g.__runLog.push(entry);
      }
    });
  });
  await enterSwatch(page, 6, 6);
  await settle(page);
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const tab = (selector: string) => page.locator(`tesk-panel-simulation ${selector}`);
const status = () => page.evaluate(() => ((globalThis as any).__status() ?? '') as string);
const stage = () => page.evaluate(() => (globalThis as any).__sim().stage as string);
const runLog = () =>
  page.evaluate(
    () => (globalThis as any).__runLog.splice(0) as { stage: string; agitation: number; settled: boolean }[],
  );
const stepOf = (text: string) => Number(/(?:Step|step) (\d+)\//.exec(text)?.[1] ?? Number.NaN);

async function waitStatus(pattern: RegExp, timeout = 90_000): Promise<string> {
  await page.waitForFunction(
    (source) => new RegExp(source).test((globalThis as any).__status() ?? ''),
    pattern.source,
    {
      timeout,
    },
  );
  return status();
}

// The bar's values within each run never fall. A run ends at a stage other than running; a
// resume (settled turning false) begins a new one.
function assertBarNeverFalls(log: { stage: string; agitation: number; settled: boolean }[]): void {
  let previous = -1;
  let settled = false;
  for (const entry of log) {
    const resumed = settled && !entry.settled;
    settled = entry.settled;
    if (entry.stage !== 'running' || resumed) {
      previous = -1;
      continue;
    }
    if (entry.agitation < 0) continue;
    const shown = 1 - entry.agitation;
    assert.ok(shown >= previous, `the bar moved back: ${JSON.stringify(log)}`);
    previous = shown;
  }
}

test('the tab names the CPU kernels on this machine and the settle ran on them', async () => {
  assert.match(
    (await tab('#sim-engine').textContent()) ?? '',
    /^Runs on the CPU: the graphics device is a software one/,
  );
  assert.match(await status(), /^Converged \(WASM, frame \d+\)/);
  assert.ok(consoleLines.some((line) => /\[sim-engine\] settle=cpu yarn=cpu \(software-gpu/.test(line)));
});

test('a settled run goes on when Run is pressed again, past more than one chunk, and settles again later', async () => {
  await runLog();
  await tab('#sim-run').click();
  const first = stepOf(await waitStatus(/^Settled at step \d+\/\d+$/));
  assert.equal(await stage(), 'relaxed');
  assert.equal((await tab('#sim-agitation-text').textContent())?.trim(), 'Settled');
  const firstRun = await runLog();
  assert.ok(
    firstRun.some((e) => e.stage === 'running'),
    JSON.stringify(firstRun),
  );
  assertBarNeverFalls(firstRun);

  await tab('#sim-run').click();
  // The resumed yarn has to slow down again: steps go past a second chunk before it settles.
  await page.waitForFunction(
    (done) => {
      const match = /^(?:Step|Settled at step) (\d+)\//.exec((globalThis as any).__status() ?? '');
      return match !== null && Number(match[1]) > done + 2;
    },
    first,
    { timeout: 60_000 },
  );
  assert.match((await tab('#sim-agitation-text').textContent())?.trim() ?? '', /^(Coming to rest…|Settled)/);
  if (shots) await screenshots('running');
  const second = stepOf(await waitStatus(/^Settled at step \d+\/\d+$/));
  assert.ok(second >= first + 16, `settled again at ${second}, first at ${first}`);
  assertBarNeverFalls(await runLog());
  if (shots) await screenshots('settled-again');
});

test('a Tautness change during a run ends it with its picture kept and says why; Run starts anew', async () => {
  await tab('#sim-reset').click();
  await tab('#sim-run').click();
  await waitStatus(/^Step \d+\//);
  const input = tab('#sim-tension input');
  await input.click();
  await input.fill('0.3');
  await input.press('Enter');
  await page.waitForFunction(() => (globalThis as any).__sim().stage === 'relaxed');
  assert.match(
    await status(),
    /^Stopped at step \d+\/\d+: a setting the yarn was built with changed\. Run starts it anew\.$/,
  );
  await frame(page);
  assert.equal(
    (await tab('#sim-run-ended').textContent())?.trim(),
    'Stopped: Tautness changed. Run starts a new simulation.',
  );
  const kept = await page.evaluate(() => ({
    backend: (globalThis as any).__viewer().session.runner.backend,
    drawn: (globalThis as any).__viewer().view.hasYarn(),
  }));
  assert.deepEqual(kept, { backend: null, drawn: true });
  assert.equal(await tab('#sim-run').evaluate((el: any) => el.disabled), false);
  if (shots) await screenshots('stopped-by-change');
  await tab('#sim-run').click();
  const restarted = stepOf(await waitStatus(/^Step \d+\//));
  assert.ok(restarted >= 1 && (await stage()) === 'running');
  assert.equal(await tab('#sim-run-ended').count(), 0);
  await tab('#sim-stop').click();
  assert.equal(await stage(), 'relaxed');
});

test('hiding the view while the GPU back end starts drops the start; showing it and Run runs again', async () => {
  // The WebGPU back end on SwiftShader takes about a second to start: a real slow start.
  assert.equal(await run(page, 'tesk.sim.setParam', { key: 'solverBackend', value: 'webgpu' }), 'ok');
  // The start's answer, to wait for it: null when something superseded it while it prepared.
  // The start's adapter request is held until the view is hidden, so the hide always falls
  // inside the start, however fast the machine.
  await page.evaluate(() => {
    const g = globalThis as any;
    const runner = g.__viewer().session.runner;
    const start = runner.start.bind(runner);
    runner.start = (...args: unknown[]) => (g.__lastStart = start(...args));
    const gpu = navigator.gpu as any;
    const requestAdapter = gpu.requestAdapter.bind(gpu);
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    g.__releaseAdapter = () => {
      gpu.requestAdapter = requestAdapter;
      release();
    };
    gpu.requestAdapter = (...args: unknown[]) => held.then(() => requestAdapter(...args));
  });
  const charting = page.locator('tesk-properties-panel [data-tab=charting]');
  await tab('#sim-run').click();
  await charting.click();
  await page.evaluate(() => (globalThis as any).__releaseAdapter());
  assert.equal(await stage(), 'relaxed');
  // The start's back end arrives and is closed; the start answers nothing, and nothing runs.
  assert.equal(await page.evaluate(() => (globalThis as any).__lastStart), null, 'the hide dropped the pending start');
  const after = await page.evaluate(() => ({
    starting: (globalThis as any).__viewer().session.runner.isStarting,
    backend: (globalThis as any).__viewer().session.runner.backend,
    stage: (globalThis as any).__sim().stage,
  }));
  assert.deepEqual(after, { starting: false, backend: null, stage: 'relaxed' });
  await openPanelTab(page, 'simulation');
  assert.equal(await run(page, 'tesk.sim.setParam', { key: 'solverBackend', value: 'cpu' }), 'ok');
  await tab('#sim-run').click();
  await waitStatus(/^Step \d+\//);
  await tab('#sim-stop').click();
  assert.deepEqual(
    consoleLines.filter((line) => line.startsWith('pageerror')),
    [],
  );
});

async function screenshots(name: string): Promise<void> {
  mkdirSync(shots, { recursive: true });
  for (const theme of ['light', 'dark'] as const) {
    await run(page, 'tesk.view.setTheme', theme);
    await frame(page);
    await page.screenshot({ path: join(shots, `sim-${name}-${theme}.png`) });
  }
  await run(page, 'tesk.view.setTheme', 'light');
}
