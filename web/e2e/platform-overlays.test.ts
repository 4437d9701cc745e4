// The start-up splash, the snackbar and the command palette in the page, driven with real
// keyboard and pointer input. The page is interactive only when the test reaches
// APP_INTERACTIVE through the fixture's probe.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { BrowserContext, Page } from 'playwright-core';
import { dismissStartDialog } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/startup-main.ts');
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

type Probe = {
  ran: string[];
  reach(name: string): void;
  reached(name: string): boolean;
  isActivated(name: string): boolean;
};
type Registry = { consume(token: { id: string }): any };
declare global {
  var __startupProbe: Probe;
  var __kernel: Registry;
  var __progressLines: string[];
}

async function withPage(run: (page: Page, lines: string[]) => Promise<void>): Promise<void> {
  const context: BrowserContext = await chrome.browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    const lines = recordConsole(page);
    await page.goto(`${served.origin}/index.html`);
    await page.waitForFunction(() => globalThis.__kernel !== undefined && globalThis.__startupProbe !== undefined);
    await run(page, lines);
    assert.deepEqual(
      lines.filter((line) => /^(error|pageerror)/.test(line)),
      [],
    );
  } finally {
    await context.close();
  }
}

async function interactive(page: Page): Promise<void> {
  await page.evaluate(() => globalThis.__startupProbe.reach('APP_INTERACTIVE'));
  await page.waitForFunction(() => globalThis.__startupProbe.isActivated('@pv/ui-command-palette'));
  // The welcome dialog shows once the splash has gone; these tests start from the editor.
  await dismissStartDialog(page);
}

const paletteOpen = (page: Page) =>
  page.evaluate(() => document.querySelector('body > ui-command-palette')!.hasAttribute('open'));
const palette = (page: Page) => page.locator('body > ui-command-palette');
const rows = (page: Page) =>
  palette(page)
    .locator('.item')
    .evaluateAll((items) =>
      items.map(
        (item) => `${item.classList.contains('selected') ? '>' : ' '}${item.querySelector('.title')!.textContent}`,
      ),
    );

test('the splash follows the start-up plan and goes at APP_INTERACTIVE', async () => {
  const context = await chrome.browser.newContext();
  try {
    const page = await context.newPage();
    const lines = recordConsole(page);
    // Each text the progress line is given, as the page sets it.
    await page.addInitScript(() => {
      globalThis.__progressLines = [];
      new MutationObserver((records) => {
        for (const record of records) {
          if ((record.target as Element).id !== 'tesk-startup-progress') continue;
          for (const node of record.addedNodes) globalThis.__progressLines.push(node.textContent ?? '');
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(`${served.origin}/index.html`);
    await page.waitForSelector('tesk-app', { state: 'attached' });
    await page.waitForFunction(() => globalThis.__progressLines.includes('Core ready 17% (5/30: startup.core-ready)'));
    assert.deepEqual(await page.evaluate(() => globalThis.__progressLines), [
      'Starting… 0% (0/100)',
      'Starting…',
      'Starting… 0% (0/30)',
      'Core ready 17% (5/30: startup.core-ready)',
    ]);
    assert.equal(await page.locator('[data-tesk-startup-modal]').isVisible(), true, 'the splash waits');
    assert.equal(await page.evaluate(() => globalThis.__startupProbe.isActivated('@pv/ui-command-palette')), false);

    await page.evaluate(() => globalThis.__startupProbe.reach('APP_INTERACTIVE'));
    await page.waitForSelector('[data-tesk-startup-modal]', { state: 'detached' });
    assert.equal(await page.evaluate(() => globalThis.__startupProbe.reached('BOOT_SPLASH_DISMISSED')), true);
    await page.waitForFunction(
      () =>
        globalThis.__startupProbe.isActivated('@pv/ui-command-palette') &&
        globalThis.__startupProbe.isActivated('@pv/service-cursor-manager'),
    );
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).cursor), 'default');
    assert.ok(
      lines.includes('log: [@pv/ui-startup-modal] Removed startup modal (boot splash dismissed)'),
      lines.join('\n'),
    );
    assert.deepEqual(
      lines.filter((line) => /^(error|pageerror)/.test(line)),
      [],
    );
  } finally {
    await context.close();
  }
});

test('the root element holds the overlays in their orders', async () => {
  await withPage(async (page) => {
    await interactive(page);
    await page.waitForFunction(() =>
      [...document.querySelector('tesk-app')!.shadowRoot!.children].some(
        (child) => child.localName === 'ui-command-palette',
      ),
    );
    const tags = await page.evaluate(() =>
      [...document.querySelector('tesk-app')!.shadowRoot!.children].map((child) => child.localName),
    );
    const orders: Record<string, number> = {
      'ui-layout-rails': 1500,
      'tolva-snackbar': 9999,
      'ui-command-palette': 10000,
    };
    const overlays = tags.filter((tag) => tag in orders);
    assert.ok(overlays.includes('tolva-snackbar') && overlays.includes('ui-command-palette'), tags.join(', '));
    assert.deepEqual(
      overlays,
      [...overlays].sort((a, b) => orders[a]! - orders[b]!),
    );
    assert.equal(tags.at(-1), 'ui-command-palette', 'the palette is the topmost contribution');
  });
});

test('Ctrl+Shift+P opens the palette outside text fields, and does nothing inside one or inside an open modal', async () => {
  await withPage(async (page) => {
    await interactive(page);
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.id = 'outside-field';
      field.style.cssText = 'position: fixed; left: 300px; top: 20px; z-index: 1';
      document.body.append(field);
    });
    await page.mouse.click(640, 400);
    await page.keyboard.press('Control+Shift+P');
    assert.equal(await paletteOpen(page), true);
    assert.equal(
      await palette(page)
        .locator('input')
        .evaluate((field) => field === (field.getRootNode() as ShadowRoot).activeElement),
      true,
    );
    // Typed again inside the palette's own text field: the text-entry rule leaves it alone.
    await page.keyboard.press('Control+Shift+P');
    assert.equal(await paletteOpen(page), true);
    await page.keyboard.press('Escape');
    assert.equal(await paletteOpen(page), false);

    await page.locator('#outside-field').click();
    await page.keyboard.press('Control+Shift+P');
    assert.equal(await paletteOpen(page), false, 'not from a text field');

    await page.evaluate(() => {
      const modal = document.createElement('tolva-modal');
      modal.innerHTML = '<button id="inside-modal">Inside</button>';
      document.body.append(modal);
      (modal as HTMLElement & { show(): void }).show();
    });
    await page.locator('#inside-modal').click();
    await page.keyboard.press('Control+Shift+P');
    assert.equal(await paletteOpen(page), false, 'not from inside an open modal');
  });
});

test("the palette's keys: filter, arrows, Enter and clicks run enabled rows only, Escape closes", async () => {
  await withPage(async (page) => {
    await interactive(page);
    const ran = () => page.evaluate(() => [...globalThis.__startupProbe.ran]);
    await page.mouse.click(640, 400);
    await page.keyboard.press('Control+Shift+P');
    await page.keyboard.type('sample');
    assert.deepEqual(
      await rows(page),
      ['>First sample', ' Disabled sample', ' Second sample'],
      'hasDocument hides one',
    );
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(await rows(page), ['>First sample', ' Disabled sample', ' Second sample']);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    assert.deepEqual(await ran(), [], 'a disabled row does not run');
    assert.equal(await paletteOpen(page), true);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(
      await rows(page),
      [' First sample', ' Disabled sample', '>Second sample'],
      'stops at the last row',
    );
    await page.keyboard.press('Enter');
    assert.deepEqual(await ran(), ['test.palette.second']);
    assert.equal(await paletteOpen(page), false);

    // The filter is kept and selected, so typing replaces it.
    await page.keyboard.press('Control+Shift+P');
    const field = palette(page).locator('input');
    // The palette selects its field once it has drawn, a moment after the key.
    await page
      .waitForFunction(
        () =>
          document.querySelector('body > ui-command-palette')?.shadowRoot?.querySelector('input')?.selectionStart === 0,
        undefined,
        { timeout: 5000 },
      )
      .catch(() => undefined);
    assert.deepEqual(
      await field.evaluate((input: HTMLInputElement) => [input.value, input.selectionStart, input.selectionEnd]),
      ['sample', 0, 6],
    );
    await page.keyboard.type('nothing matches this');
    assert.deepEqual(await rows(page), []);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    assert.equal(await paletteOpen(page), true);

    await field.fill('');
    await page.keyboard.type('palette');
    const shown = await palette(page)
      .locator('.item')
      .evaluateAll((items) => items.map((item) => [...item.querySelectorAll('span')].map((span) => span.textContent)));
    assert.deepEqual(shown, [['View', 'Show Command Palette', 'Ctrl+Shift+P']]);

    await field.fill('Samples');
    const disabledRow = palette(page).locator('.item', { hasText: 'Disabled sample' });
    assert.equal(await disabledRow.evaluate((row) => getComputedStyle(row).opacity), '0.45');
    // A real click all the same: playwright would wait for an aria-disabled row to be enabled.
    await disabledRow.click({ force: true });
    assert.deepEqual(await ran(), ['test.palette.second']);
    assert.equal(await paletteOpen(page), true);
    await palette(page).locator('.item', { hasText: 'First sample' }).click();
    assert.deepEqual(await ran(), ['test.palette.second', 'test.palette.first']);
    assert.equal(await paletteOpen(page), false);

    await page.keyboard.press('Control+Shift+P');
    await page
      .waitForFunction(
        () =>
          (document.querySelector('body > ui-command-palette')?.shadowRoot?.querySelector('.panel')?.clientWidth ?? 0) >
          0,
        undefined,
        { timeout: 5000 },
      )
      .catch(() => undefined);
    const panel = await palette(page)
      .locator('.panel')
      .evaluate((element) => {
        const box = element.getBoundingClientRect();
        return { top: Math.round(box.top), width: Math.round(box.width) };
      });
    assert.deepEqual(panel, { top: 80, width: 720 });
    await page.keyboard.press('Escape');
    assert.equal(await paletteOpen(page), false);
  });
});

test('a snackbar message closed by the user leaves the active list', async () => {
  await withPage(async (page) => {
    await interactive(page);
    const active = () =>
      page.evaluate(() =>
        globalThis.__kernel
          .consume({ id: 'SERVICE_NOTIFICATIONS@1' })
          .getActiveNotifications()
          .map((record: { message: string }) => record.message),
      );
    await page.evaluate(() => {
      const notifications = globalThis.__kernel.consume({ id: 'SERVICE_NOTIFICATIONS@1' });
      notifications.info('Chart saved to the browser', { duration: 0 });
      notifications.warning('Stays until closed', { duration: 0 });
    });
    const note = page.locator('body > tolva-snackbar .note', { hasText: 'Chart saved to the browser' });
    await note.waitFor();
    assert.deepEqual(await active(), ['Stays until closed', 'Chart saved to the browser']);
    await note.locator('tolva-button').click();
    assert.deepEqual(await active(), ['Stays until closed']);
    await note.waitFor({ state: 'detached' });
    assert.equal(await page.locator('body > tolva-snackbar .note').count(), 1);
  });
});
