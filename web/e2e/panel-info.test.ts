// The info tab in the built page: the application's name and version, the display settings
// clicked and typed (text mode, symbols, tool labels, rulers, the major grid, units, theme)
// reaching the canvas and the preferences, and changes made elsewhere coming back into the
// tab. Last, the three tabs of this area photographed in both themes into build/tour/.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { showPanelTab } from './panel-tabs-page.ts';
import { frame, openCanvas, run } from './canvas-page.ts';
import {
  launchBrowser,
  recordConsole,
  repoRoot,
  serveBuiltPage,
  type LaunchedBrowser,
  type ServedPage,
} from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;
let consoleLines: string[];

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
  page = await chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  consoleLines = recordConsole(page);
  await openCanvas(page, served.origin);
  await showPanelTab(page, 'info');
  await page.waitForSelector('tesk-panel-info #info-title');
  await page.click('tesk-panel-info tesk-section[section-id="display"] .section-header');
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const info = (selector: string) => page.locator(`tesk-panel-info ${selector}`);
const pressed = async (selector: string) => (await info(selector).getAttribute('aria-pressed')) === 'true';
const canvasView = () =>
  page.evaluate(() => {
    const canvas = (globalThis as any).__canvas();
    const toolbar = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-toolbar') as any;
    const prefs = (globalThis as any).__service('TESK_USER_PREFS@1');
    return {
      textMode: canvas.textMode as boolean,
      symbolStyle: canvas.symbolStyle as string,
      toolLabels: toolbar?.showToolLabels as boolean | undefined,
      rulers: prefs.rulers as boolean,
      majorGridLines: prefs.majorGridLines as boolean,
      majorGridInterval: prefs.majorGridInterval as number,
    };
  });

async function chooseOption(select: string, label: string): Promise<void> {
  await info(select).click();
  await page.locator('[role="option"]', { hasText: label }).first().click();
  await frame(page);
}

test('the heading names the application and its version; there is no info page without a site', async () => {
  assert.match((await info('#info-title').textContent()) ?? '', /^Morvale Tesk v\d+\.\d+\.\d+$/);
  assert.equal(await info('#info-main-page').count(), 0);
  assert.equal(await pressed('#display-theme'), true);
  assert.equal((await info('#display-theme').textContent())?.trim(), 'Light');
});

test('display settings reach the canvas and the preferences, and changes elsewhere come back', async () => {
  const before = await canvasView();
  await info('#display-text-mode').click();
  await info('#display-rulers').click();
  await info('#display-major-grid').click();
  await frame(page);
  const now = await canvasView();
  assert.equal(now.textMode, !before.textMode);
  assert.equal(now.rulers, !before.rulers);
  assert.equal(now.majorGridLines, !before.majorGridLines);
  assert.equal(await pressed('#display-text-mode'), now.textMode);

  await chooseOption('#display-symbols', 'Bar knit & bar purl');
  assert.equal((await canvasView()).symbolStyle, 'classic');

  // "Grid Every" clamps what is typed and ignores a field left without a number.
  const interval = info('#display-grid-every input');
  for (const [typed, stored] of [
    ['1', 2],
    ['80', 50],
    ['', 50],
    ['6', 6],
  ] as const) {
    await interval.click();
    await interval.fill(typed);
    await interval.press('Enter');
    await frame(page);
    assert.equal((await canvasView()).majorGridInterval, stored, typed);
  }
  assert.equal(await interval.inputValue(), '6');

  // Changes made elsewhere (a command from the palette, the start dialog) show in the tab.
  assert.equal(await run(page, 'tesk.view.setSymbolStyle', 'v2'), 'ok');
  assert.equal(await run(page, 'tesk.view.setTextMode', false), 'ok');
  assert.equal(await run(page, 'tesk.view.setToolLabels', false), 'ok');
  assert.equal(await run(page, 'tesk.view.setMajorGridInterval', 12), 'ok');
  await frame(page);
  assert.equal(await pressed('#display-text-mode'), false);
  assert.equal(await pressed('#display-tool-labels'), false);
  assert.equal(await info('#display-symbols').evaluate((el: any) => el.value), 'v2');
  assert.equal(await interval.inputValue(), '12');
  assert.equal((await canvasView()).toolLabels, false);
  await info('#display-tool-labels').click();
  await frame(page);
  assert.equal(await pressed('#display-tool-labels'), true);
  assert.equal((await canvasView()).toolLabels, true);
  assert.deepEqual(
    consoleLines.filter((line) => line.startsWith('pageerror')),
    [],
  );
});

test('units re-express the gauge through the chart command', async () => {
  const gauge = () =>
    page.evaluate(() => (globalThis as any).__chart().gauge as { unit: string; stitchesPerUnit: number });
  const start = await gauge();
  const target = start.unit === 'inch' ? 'Centimeters' : 'Inches';
  await chooseOption('#display-units', target);
  const after = await gauge();
  assert.equal(after.unit, start.unit === 'inch' ? 'cm' : 'inch');
  assert.notEqual(after.stitchesPerUnit, start.stitchesPerUnit);
});

test('the tracker (on, in groups), simulation and info tabs in both themes (screenshots in build/tour/)', async () => {
  const folder = join(repoRoot, 'build', 'tour');
  mkdirSync(folder, { recursive: true });
  await page.evaluate(() => (globalThis as any).__chart().resize({ castOnWidth: 24, numRows: 12 }));
  // The tracker on, following stitch groups, a few rows up.
  assert.equal(await run(page, 'tesk.tracker.setEnabled', true), 'ok');
  await showPanelTab(page, 'tracker');
  await page.click('tesk-panel-tracker tesk-section[section-id="tracker-settings"] .section-header');
  await page.click('tesk-panel-tracker #tracker-groups');
  for (const step of [
    { axis: 'row', dir: 1 },
    { axis: 'row', dir: 1 },
    { axis: 'group', dir: 1 },
    { axis: 'stitch', dir: 1 },
  ]) {
    assert.equal(await run(page, 'tesk.tracker.step', step), 'ok');
  }
  for (const theme of ['light', 'dark'] as const) {
    assert.equal(await run(page, 'tesk.view.setTheme', theme), 'ok');
    for (const tab of ['tracker', 'simulation', 'info'] as const) {
      await showPanelTab(page, tab);
      await page.waitForSelector(`tesk-panel-${tab}`);
      await frame(page);
      await page.screenshot({ path: join(folder, `panel-tabs-${theme}-${tab}.png`) });
    }
  }
});
