// The written-instructions dialog in the built page: opened from the save dialog, its preview,
// presets and remembered sections, copy, both downloads checked by real tools, and a failed
// desktop save shown after the dialog closed.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import type { BrowserContext, Page } from 'playwright-core';
import { assertQpdfClean, pdfText, runTool } from '../tesk/pdf-writer/testing/pdf-tools.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { dialogButton, expectDialogs, openApp } from './modal-page.ts';
import { standInShell } from './stand-in-shell.ts';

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

const MODAL = 'tesk-instructions-modal';

async function withInstructions(
  run: (page: Page, context: BrowserContext) => Promise<void>,
  setUp: (context: BrowserContext) => Promise<void> = async () => {},
): Promise<void> {
  const context = await chrome.browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const lines = recordConsole(page);
  try {
    await setUp(context);
    await openApp(page, served.origin);
    await page.evaluate(() => {
      const chart = (globalThis as any).__chart();
      chart.setStitch(0, 0, 'purl', chart.yarns[0].id);
    });
    await page.locator('tesk-toolbar [data-id="save"]').click();
    await dialogButton(page, 'tesk-save-modal', 'Export as Text').click();
    await expectDialogs(page, [MODAL]);
    await run(page, context);
  } catch (error) {
    throw new Error(`${(error as Error).message}\npage said:\n${lines.join('\n')}`, { cause: error });
  } finally {
    await context.close();
  }
}

const expectedText = (page: Page, style?: unknown) =>
  page.evaluate(
    (s) =>
      ((globalThis as any).__chart().generateInstructions(s ?? undefined) as Array<{ text: string }>)
        .map((line) => line.text)
        .join('\n'),
    style ?? null,
  );

const preview = (page: Page) => page.locator(`${MODAL} pre.preview`);
const toggledPresets = (page: Page) =>
  page
    .locator(`${MODAL} tolva-button[data-preset][toggled]`)
    .evaluateAll((els) => els.map((el) => el.getAttribute('data-preset')));

test('the preview fills with the chart’s instructions; presets follow the switches; a section stays as left', async () => {
  await withInstructions(async (page) => {
    const standard = await expectedText(page);
    await page.waitForFunction(
      ([tag, text]) =>
        document.querySelector('tesk-app')!.shadowRoot!.querySelector(tag!)!.shadowRoot!.querySelector('pre')!
          .textContent === text,
      [MODAL, standard] as const,
    );
    assert.deepEqual(await toggledPresets(page), ['standard']);
    await page.locator(`${MODAL} tesk-section[section-id="tesk-instructions-stitches"] .section-header`).click();
    await page.locator(`${MODAL} tolva-checkbox[label="Capitalise first word"]`).click();
    await page.waitForFunction(
      (tag) =>
        document
          .querySelector('tesk-app')!
          .shadowRoot!.querySelector(tag)!
          .shadowRoot!.querySelectorAll('tolva-button[data-preset][toggled]').length === 0,
      MODAL,
    );
    await dialogButton(page, MODAL, 'Compact').click();
    await page.waitForFunction(
      (tag) =>
        document
          .querySelector('tesk-app')!
          .shadowRoot!.querySelector(tag)!
          .shadowRoot!.querySelector('tolva-button[data-preset="compact"][toggled]') !== null,
      MODAL,
    );
    await dialogButton(page, MODAL, 'Cancel').click();
    await expectDialogs(page, []);
    assert.equal(
      await page.evaluate(
        () =>
          (globalThis as any).__kernel &&
          localStorage.length >= 0 &&
          (globalThis as any)[Symbol.for('tesk.app-settings')].get('tesk-section-tesk-instructions-stitches'),
      ),
      'false',
    );
    await page.locator('tesk-toolbar [data-id="save"]').click();
    await dialogButton(page, 'tesk-save-modal', 'Export as Text').click();
    await expectDialogs(page, [MODAL]);
    assert.equal(
      await page.locator(`${MODAL} tesk-section[section-id="tesk-instructions-stitches"]`).getAttribute('collapsed'),
      null,
    );
    assert.notEqual(
      await page.locator(`${MODAL} tesk-section[section-id="tesk-instructions-repeats"]`).getAttribute('collapsed'),
      null,
    );
    assert.deepEqual(await toggledPresets(page), ['standard'], 'a reopened dialog starts from the standard preset');
  });
});

test('copy puts the preview on the clipboard; .txt and PDF downloads hold the same lines', async () => {
  await withInstructions(async (page, context) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: served.origin });
    const text = await expectedText(page);
    await dialogButton(page, MODAL, 'Copy to clipboard').click();
    await dialogButton(page, MODAL, 'Copied').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);

    const [txt] = await Promise.all([page.waitForEvent('download'), dialogButton(page, MODAL, 'Export .txt').click()]);
    assert.match(txt.suggestedFilename(), /^tesk_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.txt$/);
    assert.equal(readFileSync(await txt.path(), 'utf8'), text);
    await expectDialogs(page, []);

    await page.locator('tesk-toolbar [data-id="save"]').click();
    await dialogButton(page, 'tesk-save-modal', 'Export as Text').click();
    const [pdf] = await Promise.all([page.waitForEvent('download'), dialogButton(page, MODAL, 'Export PDF').click()]);
    assert.match(pdf.suggestedFilename(), /^tesk_.*\.pdf$/);
    const path = await pdf.path();
    assertQpdfClean(path);
    assert.match(runTool('pdffonts', [path]).stdout, /Courier\s+Type 1\s+WinAnsi\s+no/);
    const written = pdfText(path);
    for (const line of text.split('\n').slice(0, 3)) assert.ok(written.includes(line.slice(0, 40)), line);
  });
});

test('in the desktop app, a save the shell refuses is shown as an error after the dialog closed', async () => {
  await withInstructions(
    async (page) => {
      await dialogButton(page, MODAL, 'Export .txt').click();
      await expectDialogs(page, []);
      await page.waitForFunction(() =>
        (globalThis as any)
          .__service('SERVICE_NOTIFICATIONS@1')
          .getActiveNotifications()
          .some(
            (n: { type: string; message: string }) =>
              n.type === 'error' && n.message === 'The instructions were not saved: Save failed: 500',
          ),
      );
    },
    async (context) => {
      await context.addInitScript({ content: standInShell() });
      await context.route('**/save-file', (route) => route.fulfill({ status: 500, body: '' }));
    },
  );
});
