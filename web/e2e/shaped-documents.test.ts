// Documents shaped past what a chart or a pattern library holds, opened through the built page's
// real open path: each is refused within its worker with the sentence that names what was too
// large, shown to the user; the open chart stays as it was and still takes edits.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { strToU8, zipSync } from 'fflate';
import type { Page } from 'playwright-core';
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

declare global {
  var __kernel: { consume(token: { id: string }): any };
}

const CHART = 'TESK_CHART_STATE@1';
const LIBRARY = 'TESK_PATTERN_LIBRARY@1';
const many = (count: number, value: string) => `[${Array(count).fill(value).join(',')}]`;

function archive(sections: Record<string, string>, documentJson?: string): string {
  const names = Object.keys(sections);
  const manifest = { version: '1.0.0', plugins: names.map((name) => ({ name, version: '1.0.0' })) };
  const body = names.map((name) => `"${name}":{"pluginName":"${name}","version":"1.0.0","data":${sections[name]}}`);
  const bytes = zipSync(
    { 'manifest.json': strToU8(JSON.stringify(manifest)), 'document.json': strToU8(documentJson ?? `{${body}}`) },
    { level: 6 },
  );
  return Buffer.from(bytes).toString('base64');
}

const chartText = (page: Page) =>
  page.evaluate(() => {
    const { meta, ...chart } = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' }).serialize();
    return JSON.stringify({ ...chart, title: meta.title });
  });

test('shaped documents are refused with the sentence naming what was too large; the chart stays and edits', async () => {
  const context = await chrome.browser.newContext();
  try {
    const page = await context.newPage();
    const lines = recordConsole(page);
    await page.goto(`${served.origin}/index.html`);
    await page.waitForFunction(
      () =>
        globalThis.__kernel?.consume({ id: 'SYSTEM_COORDINATOR@1' }).getBarrierState('APP_INTERACTIVE').reached ===
        true,
    );
    const chart = await page.evaluate(() =>
      JSON.stringify(globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' }).serialize()),
    );
    const cases: Array<[string, string, string]> = [
      [
        'rows holding 12,000 []',
        archive({ [CHART]: `${chart.slice(0, -1)},"rows":[${many(12_000, '[]')}]}` }),
        'The chart in the file holds a list or record where no chart has one; the file was not opened.',
      ],
      [
        '2,001 rows',
        archive({ [CHART]: `${chart.slice(0, -1)},"rows":${many(2_001, '[{}]')}}` }),
        'The chart in the file holds more than 2,000 rows, more than any chart holds; the file was not opened.',
      ],
      [
        '10,001 patterns',
        archive({ [CHART]: chart, [LIBRARY]: `{"version":1,"patterns":${many(10_001, '{}')}}` }),
        'The pattern library in the file holds more than 10,000 patterns, more than any pattern library holds; the file was not opened.',
      ],
      [
        'a document.json of 17 MiB of spaces',
        archive({ [CHART]: chart }, `{${' '.repeat(17 * 1024 * 1024)}}`),
        'The archive entry "document.json" holds more than 16 MiB of white space between its values, more than any document holds; the file was not opened.',
      ],
    ];
    const before = await chartText(page);
    for (const [name, base64, sentence] of cases) {
      const shown = await page.evaluate(async (text) => {
        const notifications = globalThis.__kernel.consume({ id: 'SERVICE_NOTIFICATIONS@1' });
        for (const { id } of notifications.getActiveNotifications()) notifications.dismiss(id);
        const binary = atob(text);
        const file = new File([Uint8Array.from(binary, (c) => c.charCodeAt(0))], 'shaped.tesk');
        const opened = await globalThis.__kernel
          .consume({ id: 'SYSTEM_COMMANDS@1' })
          .executeCommand('tesk.file.openFromSystem', file);
        const notices = notifications.getActiveNotifications().map((n: { message: string }) => n.message);
        return { opened, notice: notices.at(-1) };
      }, base64);
      assert.deepEqual(shown, { opened: false, notice: sentence }, name);
      assert.equal(await chartText(page), before, `${name}: the chart is untouched`);
    }
    // The page still takes an edit.
    const edited = await page.evaluate(() => {
      const state = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      state.setStitch(0, 0, 'purl', state.yarns[0].id);
      return state.getCell(0, 0).stitchId;
    });
    assert.equal(edited, 'purl');
    assert.deepEqual(
      lines.filter((line) => line.startsWith('pageerror')),
      [],
    );
  } finally {
    await context.close();
  }
});
