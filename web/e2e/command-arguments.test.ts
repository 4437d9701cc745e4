// Commands run with a missing or a wrong argument in the built page: each is refused with one
// sentence naming it and what it expects, and the chart, the canvas's tool and pen and the
// undo history stay as they were. Run from the palette, the refusal reaches the user as an
// error notification.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { openCanvas, run } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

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

// Each command with an argument it refuses (beside none at all).
const WRONG: Array<[string, unknown]> = [
  ['tesk.canvas.setTool', 'lasso'],
  ['tesk.canvas.setActiveStitch', 'no-such-stitch'],
  ['tesk.chart.resize', { castOnWidth: 10 }],
  ['tesk.chart.setKnittingMode', 'sideways'],
  ['tesk.chart.setRoundForm', 'cone'],
  ['tesk.chart.setGauge', { stitchesPerUnit: 5, rowsPerUnit: 7, unit: 'mm' }],
  ['tesk.chart.setMeasurementUnit', 'mm'],
  ['tesk.chart.insertRow', { gapIndex: 0.5, count: 1 }],
  ['tesk.chart.insertColumn', { count: 1 }],
  ['tesk.chart.insertStitchInRow', { col: 0, row: 0, stitchId: 'knit' }],
  ['tesk.chart.deleteStitchInRow', { col: '0', row: 0 }],
  ['tesk.chart.deleteColumns', { startIndex: 0 }],
  ['tesk.chart.deleteRows', [0, 1]],
  ['tesk.chart.repeatAdd', { row: 0, startCol: 0 }],
  ['tesk.chart.repeatSet', { row: 0, startCol: 0, endCol: 2 }],
  ['tesk.chart.setRepeatMultiplier', '3'],
  ['tesk.chart.repeatClear', { groupId: 7, row: 0 }],
  ['tesk.yarn.setActive', 'red'],
  ['tesk.yarn.rename', { name: 'Main' }],
  ['tesk.yarn.setModel', { yarnId: 'y', model: 3 }],
  ['tesk.yarn.recolor', { yarnId: 'y', color: 'blue' }],
  ['tesk.view.setTextMode', 'yes'],
  ['tesk.view.setSymbolStyle', 'bars'],
  ['tesk.view.setToolLabels', 1],
  ['tesk.view.setRepeatGhost', true],
  ['tesk.view.setMajorGridLines', null],
  ['tesk.view.setRulers', 'on'],
  ['tesk.view.setMajorGridInterval', 51],
  ['tesk.view.setTheme', 'blue'],
  ['tesk.selection.stampPattern', { patternId: 4 }],
  ['tesk.tracker.setEnabled', 'yes'],
  ['tesk.tracker.step', { axis: 'column', dir: 1 }],
  ['tesk.file.open', 'chart.tesk'],
  ['common.locale.set', 'xx'],
];

// The state a refused command must leave alone.
const state = (page: Page) =>
  page.evaluate(() => {
    const g = globalThis as any;
    const el = g.__canvas();
    const history = g.__service('HISTORY_SERVICE@1');
    const { meta: _stamped, ...chart } = JSON.parse(g.__chart().serializeJson());
    return {
      chart: JSON.stringify(chart),
      revision: g.__chart().revision as number,
      tool: el.activeTool as string,
      stitch: el.activeStitchId as string,
      undo: history.getUndoStack().length as number,
      redo: history.getRedoStack().length as number,
      lang: document.documentElement.lang,
    };
  });

test('a command given no argument or a wrong one is refused with its sentence and changes nothing', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await openCanvas(page, served.origin);
    assert.equal(await run(page, 'tesk.chart.insertRow', { gapIndex: 0, count: 1 }), 'ok', 'one entry to keep');
    const before = await state(page);
    assert.equal(before.undo, 1);
    for (const [id, wrong] of WRONG) {
      const quoted = JSON.stringify(wrong);
      for (const [arg, given] of [
        [undefined, 'nothing'],
        [wrong, quoted.length > 80 ? `${quoted.slice(0, 79)}…` : quoted],
      ] as const) {
        const message = await run(page, id, arg);
        assert.ok(message.startsWith(`${id} expects `), `${id} ${given}: ${message}`);
        assert.ok(message.endsWith(`; it was given ${given}.`), `${id} ${given}: ${message}`);
      }
    }
    assert.deepEqual(await state(page), before);
  } finally {
    await page.close();
  }
});

test('a command that fails from the palette closes it and shows the failure as an error notification', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    const lines = recordConsole(page);
    await openCanvas(page, served.origin);
    await page.waitForFunction(() => document.querySelector('body > ui-command-palette') !== null);
    await page.mouse.click(640, 20);
    await page.keyboard.press('Control+Shift+P');
    await page.keyboard.type('Set Active Stitch');
    await page.locator('body > ui-command-palette .item', { hasText: 'Set Active Stitch' }).first().waitFor();
    await page.keyboard.press('Enter');
    const note = page.locator('body > tolva-snackbar .note', {
      hasText: "tesk.canvas.setActiveStitch expects the id of a stitch in the chart's library; it was given nothing.",
    });
    await note.waitFor();
    assert.equal(
      await page.evaluate(() => document.querySelector('body > ui-command-palette')!.hasAttribute('open')),
      false,
    );
    assert.ok(
      lines.some((line) => line.includes('Command failed: tesk.canvas.setActiveStitch')),
      lines.join('\n'),
    );
    assert.equal(await page.evaluate(() => (globalThis as any).__canvas().activeStitchId), 'knit');
  } finally {
    await page.close();
  }
});
