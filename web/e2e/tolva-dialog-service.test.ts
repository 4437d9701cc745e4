// The page booted from the local server offers DIALOG_SERVICE@1: the design system is
// registered with the page's one theme and the dialogs answer through real input.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { dismissStartDialog } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

let app: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  app = await serveBuiltPage();
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await app?.stop();
});

type Answer = { value?: unknown; portalsAtAnswer?: number };
declare global {
  var __answer: Answer;
}

// Asks the booted page's dialog service; the answer lands in globalThis.__answer.
// The start splash stays over the page until the application's own panels replace it; the
// dialogs are tested without it.
// The welcome dialog, shown once the splash has gone, is put away too.
async function removeSplash(page: Page): Promise<void> {
  await page.evaluate(() => document.querySelector('[data-tesk-startup-modal]')?.remove());
  await dismissStartDialog(page);
}

async function ask(page: Page, call: 'confirm' | 'prompt' | 'alert', options: Record<string, unknown>) {
  await page.evaluate(
    ({ call, options }) => {
      globalThis.__answer = {};
      const app = document.querySelector('tesk-app') as unknown as {
        registry: { consume(token: { id: string }): Record<string, (o: unknown) => Promise<unknown>> };
      };
      const service = app.registry.consume({ id: 'DIALOG_SERVICE@1' });
      // The installed clock still runs in real time, and a slow round trip can outlast the
      // clean-up: the portals are counted as the answer comes.
      void service[call]!(options).then(
        (value) =>
          (globalThis.__answer = {
            value,
            portalsAtAnswer: document.querySelectorAll('.tolva-dialog-portal-root').length,
          }),
      );
    },
    { call, options },
  );
  await page.waitForSelector('tolva-modal[open]');
}

// The answer, then the 250 ms clean-up: the modal and its portal are gone after it.
async function answer(page: Page): Promise<unknown> {
  await page.waitForFunction(() => 'value' in globalThis.__answer);
  const { value, portalsAtAnswer } = await page.evaluate(() => globalThis.__answer);
  assert.equal(portalsAtAnswer, 1, 'the modal stays for its exit');
  await page.clock.runFor(250);
  assert.equal(await page.locator('.tolva-dialog-portal-root, tolva-modal').count(), 0);
  return value;
}

test('the booted page answers DIALOG_SERVICE@1 for each button, Escape and the backdrop, and cleans up', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1000, height: 700 } });
  const lines = recordConsole(page);
  await page.clock.install();
  await page.goto(`${app.origin}/index.html`);
  await page.waitForSelector('tesk-app', { state: 'attached' });
  const sheets = await page.evaluate(() => ({
    zModal: getComputedStyle(document.documentElement).getPropertyValue('--z-modal').trim(),
    space: getComputedStyle(document.documentElement).getPropertyValue('--tolva-space-4').trim(),
    button: getComputedStyle(document.documentElement).getPropertyValue('--tolva-button-sm-height').trim(),
    sheetCount: document.adoptedStyleSheets.length,
  }));
  await removeSplash(page);
  assert.deepEqual(sheets, { zModal: '400', space: '16px', button: '24px', sheetCount: 3 });

  await ask(page, 'confirm', { message: 'Delete the chart?', confirmText: 'Delete', variant: 'danger' });
  await page.getByRole('button', { name: 'Delete' }).click();
  assert.equal(await answer(page), true);

  await ask(page, 'confirm', { message: 'Again?' });
  await page.getByRole('button', { name: 'Cancel' }).click();
  assert.equal(await answer(page), false);

  await ask(page, 'confirm', { message: 'Escape?' });
  await page.keyboard.press('Escape');
  assert.equal(await answer(page), false);

  await ask(page, 'prompt', { message: 'Name', defaultValue: 'Cable' });
  await page.waitForFunction(() => {
    let active = document.activeElement;
    while (active?.shadowRoot?.activeElement) active = active.shadowRoot.activeElement;
    return active?.tagName === 'INPUT';
  });
  // The initial text is selected: End keeps it.
  await page.keyboard.press('End');
  await page.keyboard.type(' swatch');
  await page.keyboard.press('Enter');
  assert.equal(await answer(page), 'Cable swatch');

  await ask(page, 'prompt', { message: 'Backdrop' });
  await page.mouse.click(10, 10);
  assert.equal(await answer(page), null);

  await ask(page, 'alert', { message: 'Saved.', variant: 'success' });
  await page.getByRole('button', { name: 'OK' }).click();
  assert.equal(await answer(page), undefined);
  assert.deepEqual(
    lines.filter((line) => /error|fail/i.test(line)),
    [],
  );
  await page.close();
});

test('a hostile dialog message is shown as text and runs nothing', async () => {
  const page = await chrome.browser.newPage();
  await page.goto(`${app.origin}/index.html`);
  await page.waitForSelector('tesk-app', { state: 'attached' });
  await removeSplash(page);
  const hostile = '<img src=x onerror="globalThis.__ran = true">';
  await ask(page, 'alert', { title: hostile, message: hostile });
  await page.waitForTimeout(100);
  assert.equal(await page.getByText(hostile).count(), 2);
  assert.equal(await page.evaluate(() => (globalThis as { __ran?: boolean }).__ran ?? false), false);
  assert.equal(await page.locator('img[src="x"]').count(), 0);
  await page.close();
});
