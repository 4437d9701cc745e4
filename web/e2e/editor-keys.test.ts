// Keys and clicks a person meets around the chart: tool keys, editing keys and shortcuts leave a
// focused dropdown, field or editable element alone; the toolbar's side label acts like its
// icon; the repeat ghost is switched from the panel's view settings; the tracker tab follows a
// chart that shrinks under it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { frame, openCanvas, run } from './canvas-page.ts';
import {
  launchBrowser,
  recordConsole,
  repoRoot,
  serveBuiltPage,
  writePicture,
  type LaunchedBrowser,
  type ServedPage,
} from './harness.ts';
import { showPanelTab } from './panel-tabs-page.ts';

const PICTURES = join(repoRoot, 'build', 'command-pictures');
mkdirSync(PICTURES, { recursive: true });

let served: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const editorState = (page: Page) =>
  page.evaluate(() => {
    const g = globalThis as any;
    const chart = g.__chart();
    return {
      tool: g.__canvas().activeTool as string,
      selection: g.__canvas().hasSelection() as boolean,
      width: chart.numStitches as number,
      revision: chart.revision as number,
      undo: g.__service('HISTORY_SERVICE@1').getUndoStack().length as number,
    };
  });

test('tool keys, editing keys and shortcuts do nothing while a dropdown, field or editable element has focus', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await openCanvas(page, served.origin);
    assert.equal(await run(page, 'tesk.selection.all'), 'ok');
    assert.equal(await run(page, 'tesk.canvas.setTool', 'stitch-pen'), 'ok');
    const before = await editorState(page);
    assert.equal(before.selection, true);

    await showPanelTab(page, 'charting');
    const mode = page.locator('tesk-properties-panel #mode');
    await mode.focus();
    for (const key of ['z', 'e', 'Backspace', 'Delete', 'Escape', 'd', 'f', 'Control+a', 'Control+x', 'Control+z'])
      await page.keyboard.press(key);
    await frame(page);
    assert.deepEqual(await editorState(page), before, 'keys in the Mode dropdown');

    // A number field: its keys are text.
    const castOn = page.locator('tesk-properties-panel [data-field="cast-on"]');
    await castOn.focus();
    for (const key of ['z', 'Backspace', 'Delete', 'Control+z', 'Control+Shift+P']) await page.keyboard.press(key);
    await frame(page);
    assert.deepEqual(await editorState(page), before, 'keys in the Cast On field');
    assert.equal(
      await page.evaluate(() => document.querySelector('body > ui-command-palette')?.hasAttribute('open')),
      false,
    );

    // An editable element the page adds.
    await page.evaluate(() => {
      const note = document.createElement('div');
      note.id = 'editable-note';
      note.contentEditable = 'true';
      note.textContent = 'note';
      document.body.append(note);
      note.focus();
    });
    for (const key of ['z', 'Backspace', ' ', 'Control+a']) await page.keyboard.press(key);
    await frame(page);
    assert.deepEqual(await editorState(page), before, 'keys in an editable element');

    // Outside the controls the same keys act again.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.mouse.move(640, 780);
    await page.keyboard.press('z');
    assert.equal((await editorState(page)).tool, 'zoom');
  } finally {
    await page.close();
  }
});

test("the toolbar's Save label opens the save dialog like its icon", async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await openCanvas(page, served.origin);
    const label = page.locator('tesk-toolbar .item:has(tolva-icon-button[data-id="save"]) .side');
    assert.equal(await label.innerText(), 'Save');
    await label.click();
    await page.locator('tesk-save-modal tolva-modal[open]').waitFor();
  } finally {
    await page.close();
  }
});

test('the repeat ghost is switched off and on from the view settings', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await openCanvas(page, served.origin);
    await showPanelTab(page, 'info');
    await page.locator('tesk-panel-info tesk-section[section-id="display"] .section-header').click();
    const toggle = page.locator('tesk-panel-info #display-repeat-ghost');
    await toggle.waitFor();
    const ghost = () => page.evaluate(() => (globalThis as any).__canvas().repeatGhostEnabled as boolean);
    assert.equal(await toggle.getAttribute('aria-pressed'), 'true');
    assert.equal(await ghost(), true);
    await toggle.click();
    assert.equal(await toggle.getAttribute('aria-pressed'), 'false');
    assert.equal(await ghost(), false);
    await writePicture(page, join(PICTURES, 'repeat-ghost-control-light.png'));
    await run(page, 'tesk.view.setTheme', 'dark');
    await toggle.click();
    assert.equal(await ghost(), true);
    await writePicture(page, join(PICTURES, 'repeat-ghost-control-dark.png'));
  } finally {
    await page.close();
  }
});

test('the tracker tab follows a chart that shrinks below the tracked row', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    const lines = recordConsole(page);
    await openCanvas(page, served.origin);
    await showPanelTab(page, 'tracker');
    await page.locator('tesk-panel-tracker #tracker-toggle').click();
    const rows = await page.evaluate(() => (globalThis as any).__chart().numRows as number);
    // To the top row with the keyboard's step key, then the chart loses all but ten rows.
    await page.mouse.move(640, 780);
    for (let i = 1; i < rows; i++) assert.equal(await run(page, 'tesk.tracker.step', { axis: 'row', dir: 1 }), 'ok');
    await page.locator('tesk-panel-tracker #tracker-position', { hasText: `Row ${rows} of ${rows}` }).waitFor();
    const width = await page.evaluate(() => (globalThis as any).__chart().numStitches as number);
    assert.equal(await run(page, 'tesk.chart.resize', { castOnWidth: width, numRows: 10 }), 'ok');
    await page.locator('tesk-panel-tracker #tracker-position', { hasText: 'Row 10 of 10' }).waitFor();
    await frame(page);
    assert.ok(!lines.some((line) => line.includes('outside chart of')), lines.join('\n'));
  } finally {
    await page.close();
  }
});
