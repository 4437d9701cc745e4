// The dialogs in the built page, opened where a user opens them and closed every way: the
// save dialog from the toolbar and the palette, the reset confirmation it hands over to, and
// what confirming and cancelling do to the chart and its undo history.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import {
  chartRevision,
  clickBackdrop,
  dialogButton,
  expectDialogs,
  frame,
  headerClose,
  openApp,
} from './modal-page.ts';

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

async function withApp(run: (page: Page, lines: string[]) => Promise<void>, options = {}): Promise<void> {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  const lines = recordConsole(page);
  try {
    await openApp(page, served.origin, options);
    await run(page, lines);
  } catch (error) {
    throw new Error(`${(error as Error).message}\npage said:\n${lines.join('\n')}`, { cause: error });
  } finally {
    await page.close();
  }
}

const saveButton = (page: Page) => page.locator('tesk-toolbar [data-id="save"]');
const SAVE = 'tesk-save-modal';
const RESET = 'tesk-reset-modal';

test('the save dialog opens from the toolbar and the palette and closes by Escape, its close button and the backdrop', async () => {
  await withApp(async (page, lines) => {
    const closers: Array<[string, () => Promise<void>]> = [
      ['Escape', () => page.keyboard.press('Escape')],
      ['close button', () => headerClose(page, SAVE).click()],
      ['backdrop', () => clickBackdrop(page)],
    ];
    for (const [how, close] of closers) {
      await saveButton(page).click();
      await expectDialogs(page, [SAVE]);
      await page.locator(`${SAVE} tolva-modal[header-title="Save, Import, & Export"]`).waitFor();
      await close();
      await expectDialogs(page, []).catch((error: Error) => {
        throw new Error(`Closing the save dialog by ${how} left it open: ${error.message}`);
      });
    }
    await page.keyboard.press('Control+Shift+P');
    await page.getByPlaceholder('Type a command').filter({ visible: true }).waitFor();
    await page.keyboard.type('Chart File');
    await page.locator('[data-command-id="tesk.file.saveModal"]').filter({ visible: true }).click();
    await expectDialogs(page, [SAVE]);
    await page.keyboard.press('Escape');
    await expectDialogs(page, []);
    assert.deepEqual(
      lines.filter((line) => line.includes('attempted to unregister')),
      [],
      'the dialogs never unregister what they did not register',
    );
  });
});

test('New Chart hands over to the reset confirmation alone; its ways out leave the chart, confirming resets it and Ctrl+Z brings it back', async () => {
  await withApp(async (page) => {
    await page.evaluate(() => (globalThis as any).__chart().resizeRows(7));
    const before = await page.evaluate(() => (globalThis as any).__chart().numRows as number);
    const openReset = async () => {
      await saveButton(page).click();
      await dialogButton(page, SAVE, 'New Chart').click();
      await expectDialogs(page, [RESET]);
      await page.locator(`${RESET} tolva-modal[header-title="New Chart"]`).waitFor();
    };
    const revision = await chartRevision(page);
    for (const close of [
      () => dialogButton(page, RESET, 'Cancel').click(),
      () => page.keyboard.press('Escape'),
      () => headerClose(page, RESET).click(),
      () => clickBackdrop(page),
    ]) {
      await openReset();
      await close();
      await expectDialogs(page, []);
    }
    assert.equal(await chartRevision(page), revision, 'no way out changes the chart');
    await openReset();
    await page.locator(`${RESET} tolva-button[variant="danger"]`).click();
    await expectDialogs(page, []);
    await page.waitForFunction((rows) => (globalThis as any).__chart().numRows !== rows, before);
    await frame(page);
    await page.keyboard.press('Control+z');
    await page.waitForFunction((rows) => (globalThis as any).__chart().numRows === rows, before);
  });
});

test('a reopened dialog starts afresh: a second show mounts nothing more and one hide takes it away', async () => {
  await withApp(async (page) => {
    const mountedTwice = await page.evaluate(async () => {
      const service = (globalThis as any).__service('TESK_SAVE_MODAL@1');
      service.show();
      const first = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-save-modal');
      service.show();
      await (globalThis as any).__frame();
      const count = document.querySelector('tesk-app')!.shadowRoot!.querySelectorAll('tesk-save-modal').length;
      service.hide();
      await (globalThis as any).__frame();
      service.show();
      await (globalThis as any).__frame();
      const second = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-save-modal');
      service.hide();
      // A close event while closed changes nothing.
      window.dispatchEvent(new CustomEvent('tesk-reset-modal-close'));
      return { count, fresh: first !== second };
    });
    assert.deepEqual(mountedTwice, { count: 1, fresh: true });
    await expectDialogs(page, []);
  });
});
