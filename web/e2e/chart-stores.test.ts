// The chart stores in the built page: the chart state with its problems and instructions, the
// user preferences over the page settings, and custom stitch patterns kept in the page's
// database across a reload.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { flushSettings } from './harness.ts';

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

type Registry = { consume(token: { id: string }): any };
declare global {
  var __kernel: Registry;
}

async function open(page: Page): Promise<void> {
  await page.goto(`${served.origin}/index.html`);
  await page.waitForFunction(() => globalThis.__kernel !== undefined && globalThis.__kernel !== null);
}

test('chart state, preferences and custom patterns work in the page and patterns survive a reload', async () => {
  const context = await chrome.browser.newContext();
  try {
    const page = await context.newPage();
    const lines = recordConsole(page);
    await open(page);
    const first = await page.evaluate(async () => {
      const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      chart.setStitch(0, 1, 'k2tog', chart.yarns[0].id);
      const prefs = globalThis.__kernel.consume({ id: 'TESK_USER_PREFS@1' });
      prefs.set('rulers', true);
      prefs.recordStitchUse('ssk');
      const library = globalThis.__kernel.consume({ id: 'TESK_PATTERN_LIBRARY@1' });
      await library.load();
      await library.save({ id: library.freshId(), name: 'Mine', block: [['2/2 LC', null, null, null, 'purl']] });
      return {
        size: [chart.numRows, chart.numStitches],
        problems: chart.chartProblems().length,
        lines: chart.generateInstructions().length,
        yarnName: chart.yarns[0].name,
        patterns: library.all().length,
      };
    });
    assert.deepEqual(first, { size: [32, 24], problems: 1, lines: first.lines, yarnName: 'Yarn A', patterns: 82 });
    assert.ok(first.lines > 0);
    await flushSettings(page);
    await page.reload();
    await page.waitForFunction(() => globalThis.__kernel !== undefined && globalThis.__kernel !== null);
    const second = await page.evaluate(async () => {
      const library = globalThis.__kernel.consume({ id: 'TESK_PATTERN_LIBRARY@1' });
      await new Promise<void>((resolve) => {
        if (library.custom().length > 0) resolve();
        const stop = library.subscribe(() => {
          stop();
          resolve();
        });
      });
      const prefs = globalThis.__kernel.consume({ id: 'TESK_USER_PREFS@1' });
      return { custom: library.custom(), rulers: prefs.rulers, recent: prefs.recentStitchIds[0] };
    });
    assert.deepEqual(second, {
      custom: [{ id: 'custom-1', name: 'Mine', block: [['2/2 LC', null, null, null, 'purl']] }],
      rulers: true,
      recent: 'ssk',
    });
    assert.deepEqual(
      lines.filter((line) => /^(error|pageerror)/.test(line)),
      [],
    );
  } finally {
    await context.close();
  }
});
