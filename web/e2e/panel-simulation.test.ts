// The simulation tab in the built page, clicked and typed into: its size line and the notices
// of a chart with problems or too large, then the stages over the viewer's commands doubled
// (they move the real simulation state as the viewer would), the parameter fields, and a crash
// that locks the stages but keeps Exit.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { showPanelTab } from './panel-tabs-page.ts';
import { frame, openCanvas } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;
let consoleLines: string[];

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser([], { compositing: 'gpu' });
  page = await chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  consoleLines = recordConsole(page);
  await openCanvas(page, served.origin);
  // The start-up probe answers on its own time; the tab shows no notice until it has.
  await page.waitForFunction(() => (globalThis as any).__service('TESK_SIM_STATE@1').webgpuProbed, undefined, {
    timeout: 90_000,
  });
  // The commands that hand work to the 3-D viewer are doubled: each records its id and moves
  // the state as the viewer would (settling, settled, running), so the stages pass without a
  // real settle on this GPU-less machine. The others run for real; every sim command is logged.
  await page.evaluate(() => {
    const w = globalThis as any;
    const state = w.__service('TESK_SIM_STATE@1');
    const commands = w.__service('SYSTEM_COMMANDS@1');
    const real = commands.executeCommand.bind(commands);
    const doubles: Record<string, () => void> = {
      'tesk.sim.relax.run': () => {
        state.setStage('relaxing');
        state.setRelaxProgress(0.0004);
      },
      'tesk.sim.relax.accept': () => {
        state.setRelaxProgress(-1);
        state.setStage('relaxed');
        state.setYarnView(true);
      },
      'tesk.sim.run': () => {
        state.setStage('running');
        state.setSimAgitation(0.25);
      },
      'tesk.sim.stop': () => state.endRun(),
      'tesk.sim.camera.reset': () => {},
    };
    w.__ran = [];
    commands.executeCommand = (id: string, arg?: unknown) => {
      if (id.startsWith('tesk.sim.') && id !== 'tesk.sim.setParam') w.__ran.push(id);
      const double = doubles[id];
      return double ? Promise.resolve(double()) : real(id, arg);
    };
  });
  await showPanelTab(page, 'simulation');
  await page.waitForSelector('tesk-panel-simulation #sim-start');
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const tab = (selector: string) => page.locator(`tesk-panel-simulation ${selector}`);
const stage = () => page.evaluate(() => (globalThis as any).__service('TESK_SIM_STATE@1').stage as string);
const calls = () => page.evaluate(() => (globalThis as any).__ran.splice(0) as string[]);
const disabled = (selector: string) => tab(selector).evaluate((el: any) => el.disabled === true);
const noticeText = async () => {
  await frame(page);
  return (await tab('morvale-sim-notice').evaluate((el) => el.shadowRoot?.textContent ?? ''))
    .replace(/\s+/g, ' ')
    .trim();
};

test('the size line shows the physical chart; a chart over the limit gets the notice and no start', async () => {
  assert.equal(await stage(), 'off');
  const webgpu = await page.evaluate(() => (globalThis as any).__service('TESK_SIM_STATE@1').webgpuAvailable);
  assert.equal(webgpu, true, 'headless Chromium has WebGPU here');
  // Its adapter is SwiftShader's fallback, so the CPU kernels run, and the tab says so.
  assert.match(
    (await tab('#sim-engine').textContent()) ?? '',
    /^Runs on the CPU: the graphics device is a software one \(.*swiftshader.*\)\.$/,
  );
  await page.evaluate(() => (globalThis as any).__chart().resize({ castOnWidth: 24, numRows: 10 }));
  await frame(page);
  assert.match(
    (await tab('#sim-chart-size').textContent()) ?? '',
    /^Physical chart after repeats: up to 24 sts × 10 rows, 240 cells total\. Chart limit: [\d,]+ cells on this device at subdivision [\d.]+\. Yarn point count is checked after settling\.$/,
  );
  assert.equal(await noticeText(), '');

  // A wider cast-on than the rows work is a chart problem: the first of them is named.
  await page.evaluate(() => (globalThis as any).__chart().resize({ castOnWidth: 30, numRows: 10 }));
  assert.match(
    await noticeText(),
    /^The yarn simulation cannot start \[Chart\] The chart has a problem: Row 2 leaves 6 loops of row 1 unworked(, and [\d,]+ more)?\. Fix the chart, then press Start Yarn Sim\.$/,
  );
  assert.equal(await tab('#sim-chart-size').count(), 0);
  assert.equal(await disabled('#sim-start'), true);

  // Rows of knits past the device's cell limit.
  await page.evaluate(() => (globalThis as any).__chart().resize({ castOnWidth: 24, numRows: 10 }));
  await frame(page);
  const size = (await tab('#sim-chart-size').textContent()) ?? '';
  const limit = Number(/Chart limit: ([\d,]+) cells/.exec(size)![1]!.replace(/,/g, ''));
  await page.evaluate(
    (rows) => {
      const chart = (globalThis as any).__chart();
      const knits = Array.from({ length: 24 }, (_, col) => chart.getCell(col, 1));
      chart.resize({ castOnWidth: 24, numRows: rows });
      for (let row = 10; row < rows; row++) chart.setRowCells(row, knits);
    },
    Math.floor(limit / 24) + 1,
  );
  const notice = await noticeText();
  assert.match(
    notice,
    /^The yarn simulation cannot start \[Chart\] The chart has [\d,]+ cells after repeats; this device takes up to [\d,]+ at Subdivision [\d.]+\. Make the chart smaller, or lower Subdivision\.$/,
  );
  assert.equal(await disabled('#sim-start'), true);
  await page.evaluate(() => (globalThis as any).__chart().resize({ castOnWidth: 24, numRows: 10 }));
  assert.equal(await noticeText(), '');
});

test('the stages run their commands, show their progress and unlock in turn', async () => {
  assert.equal(await disabled('#sim-settle'), true);
  await tab('#sim-start').click();
  await page.waitForFunction(() => (globalThis as any).__service('TESK_SIM_STATE@1').stage === 'engaged');
  await tab('#sim-exit').waitFor();
  assert.match((await tab('#sim-mesh').getAttribute('class')) ?? '', /\blive\b/);
  assert.match((await tab('#sim-yarn').getAttribute('class')) ?? '', /\blocked\b/);
  // Before the shape is settled the yarn stage's fields are closed, whatever the command says.
  assert.equal(await disabled('#sim-tension'), true);

  await tab('#sim-settle').click();
  await tab('#sim-settle-text').waitFor();
  assert.equal((await tab('#sim-settle-text').textContent())?.trim(), 'Settling… 0.040%');
  await tab('#sim-accept').click();
  await page.waitForFunction(() => (globalThis as any).__service('TESK_SIM_STATE@1').stage === 'relaxed');
  await frame(page);
  assert.equal(await disabled('#sim-tension'), false);

  // Fields send what is within range, once committed; the rest is ignored.
  const commit = async (selector: string, text: string) => {
    const input = tab(`${selector} input`);
    await input.click();
    await input.fill(text);
    await input.press('Enter');
    await frame(page);
  };
  const params = () => page.evaluate(() => (globalThis as any).__service('TESK_SIM_STATE@1').params);
  await commit('#sim-tension', '0.3');
  await commit('#sim-fullness', '0.6');
  assert.equal((await params()).tension, 0.3);
  assert.equal((await params()).yarnFullnessOverride, null);
  await commit('#sim-fullness', '0.45');
  assert.equal((await params()).yarnFullnessOverride?.value, 0.45);
  await tab('#sim-outlines').click();
  await tab('#sim-advanced').click();
  await commit('#sim-numIterations', '2.5');
  await commit('#sim-numIterations', '150');
  const after = await params();
  assert.equal(after.numIterations, 2);
  assert.equal(typeof after.outlines, 'boolean');

  await tab('#sim-run').click();
  await tab('#sim-stop').waitFor();
  // The run words its own progress, apart from the settle's.
  assert.equal((await tab('#sim-agitation-text').textContent())?.trim(), 'Coming to rest… 75.00%');
  await tab('#sim-stop').click();
  await tab('#sim-run').waitFor();
  assert.equal((await tab('#sim-agitation-text').textContent())?.trim(), 'Paused at 75.00% of the way to rest');
  await tab('#sim-reset-camera').click();
  assert.deepEqual(await calls(), [
    'tesk.sim.start',
    'tesk.sim.relax.run',
    'tesk.sim.relax.accept',
    'tesk.sim.run',
    'tesk.sim.stop',
    'tesk.sim.camera.reset',
  ]);
});

test('a crash locks every stage until reload, and Exit stays', async () => {
  await page.evaluate(() =>
    (globalThis as any)
      .__service('TESK_SIM_STATE@1')
      .setCrashed({ label: 'Graphics device', sentence: 'The graphics device was lost.', action: { kind: 'reload' } }),
  );
  const notice = await noticeText();
  assert.equal(
    notice,
    'The yarn simulation stopped [Graphics device] The graphics device was lost. Save your work and reload the page.',
  );
  for (const section of ['#sim-mesh', '#sim-yarn', '#sim-export']) {
    assert.equal(await tab(section).evaluate((el: any) => el.inert), true, section);
  }
  await tab('#sim-exit').click();
  await page.waitForFunction(() => (globalThis as any).__service('TESK_SIM_STATE@1').stage === 'off');
  assert.deepEqual(await calls(), ['tesk.sim.exit']);
  assert.deepEqual(
    consoleLines.filter((line) => line.startsWith('pageerror')),
    [],
  );
});
