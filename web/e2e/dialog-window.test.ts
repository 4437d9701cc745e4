// Dialogs and the window they are in: no key under an open dialog moves anything beneath it
// (the properties panel's scroll, a control behind that kept the focus), while the dialog's own
// keys still act; and the large dialogs take the sizes their layouts give for the window as it
// is now, after a resize as on first opening, the card never more than 90% of the window.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { frame, openCanvas } from './canvas-page.ts';
import { launchBrowser, repoRoot, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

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

/** The editor, with the dialog helpers' view of the foreground layer. */
async function openEditor(page: Page): Promise<void> {
  await openCanvas(page, served.origin);
  await page.evaluate(() => {
    (globalThis as any).__foreground = () =>
      [...document.querySelector('tesk-app')!.shadowRoot!.children].map((element) => element.localName);
  });
}

const SIM_EXPORT = 'tesk-sim-export-modal';
/** Waits until the foreground layer holds exactly these dialogs. */
const expectOpen = (page: Page, tags: string[]) =>
  page.waitForFunction(
    (tags) =>
      JSON.stringify(
        ((globalThis as any).__foreground() as string[]).filter(
          (tag) => tag.startsWith('tesk-') && tag.endsWith('-modal'),
        ),
      ) === JSON.stringify(tags),
    tags,
  );
const LIBRARY = 'tesk-pattern-library-modal';
const openSimExport = (page: Page) =>
  page.evaluate(() => (globalThis as any).__service('TESK_SIM_EXPORT_MODAL@1').show('image'));
const openLibrary = (page: Page) =>
  page.evaluate(() => (globalThis as any).__service('TESK_PATTERN_LIBRARY_MODAL@1').show());

const panelScroll = (page: Page) =>
  page.evaluate(() => {
    const panel = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-properties-panel')!;
    return panel.shadowRoot!.querySelector<HTMLElement>('.body')!.scrollTop;
  });
const activeTab = (page: Page) =>
  page.locator('tesk-properties-panel button[role="tab"][aria-selected="true"]').getAttribute('data-tab');
const focusPath = (page: Page) =>
  page.evaluate(() => {
    const path: string[] = [];
    for (let active = document.activeElement; active; active = active.shadowRoot?.activeElement ?? null)
      path.push(active.localName);
    return path.join('>');
  });

test('no key under an open dialog scrolls the panel or presses a control behind it; its own keys act', async () => {
  // A short window, so that the panel's column scrolls.
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 520 } });
  try {
    await openEditor(page);
    // The box a knitter last clicked is the one the browser's Space and arrows scroll.
    await page.locator('tesk-properties-panel .title-row').first().click();
    await page.evaluate(() => {
      const panel = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-properties-panel')!;
      panel.shadowRoot!.querySelector<HTMLElement>('.body')!.scrollTop = 40;
    });
    const scrolled = await panelScroll(page);
    assert.ok(scrolled > 0, 'the panel scrolls in this window');
    const tab = await activeTab(page);
    await openSimExport(page);
    await page.locator(`${SIM_EXPORT} tolva-modal[open]`).waitFor({ state: 'attached' });
    await frame(page);
    const keys = [' ', 'PageDown', 'PageUp', 'ArrowDown', 'ArrowUp', 'End', 'Home', 'Enter'];
    // The focus on the page's body, then left on a control behind the dialog.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    for (const key of keys) await page.keyboard.press(key);
    await page
      .locator('tesk-properties-panel button[data-tab="info"]')
      .evaluate((button: HTMLElement) => button.focus());
    for (const key of keys) await page.keyboard.press(key);
    await frame(page);
    assert.equal(await panelScroll(page), scrolled, 'the panel behind kept its scroll');
    assert.equal(await activeTab(page), tab, 'the tab button behind was not pressed');
    await expectOpen(page, [SIM_EXPORT]);
    // Tab from behind moves into the dialog; Space there presses the dialog's own button.
    await page.keyboard.press('Tab');
    assert.match(await focusPath(page), new RegExp(SIM_EXPORT), 'Tab moved the focus into the dialog');
    await page.locator(`${SIM_EXPORT} tolva-button.cancel`).evaluate((button: HTMLElement) => button.focus());
    await page.keyboard.press(' ');
    await expectOpen(page, []);
  } finally {
    await page.close();
  }
});

/** The card's box, whether it scrolls, and the dialog's own box, in the page's pixels. */
const measure = (page: Page, tag: string, inner: string) =>
  page.evaluate(
    ([tag, inner]) => {
      const dialog = document.querySelector('tesk-app')!.shadowRoot!.querySelector(tag!)!.shadowRoot!;
      const card = dialog.querySelector('tolva-modal')!.shadowRoot!.querySelector<HTMLElement>('.card')!;
      const box = card.getBoundingClientRect();
      const own = dialog.querySelector(inner!)!.getBoundingClientRect();
      return {
        card: { width: box.width, height: box.height },
        scrolls: card.scrollWidth > card.clientWidth + 1 || card.scrollHeight > card.clientHeight + 1,
        inner: { width: Math.round(own.width), height: Math.round(own.height) },
      };
    },
    [tag, inner],
  );

async function opened(page: Page, tag: string, open: (page: Page) => Promise<unknown>): Promise<void> {
  await open(page);
  await page.locator(`${tag} tolva-modal[open]`).waitFor({ state: 'attached' });
  // The opening transition (200 ms) is over.
  await page.waitForTimeout(300);
}

async function closed(page: Page): Promise<void> {
  await page.keyboard.press('Escape');
  await expectOpen(page, []);
}

test('the large dialogs take their sizes from the window as it is now, after a resize too', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 800, height: 600 } });
  const shots = join(repoRoot, 'build', 'dialog-window');
  mkdirSync(shots, { recursive: true });
  try {
    await openEditor(page);
    // Met first in the small window, then in the large one, and the library kept open across it.
    const sizes = [
      { width: 800, height: 600, library: { width: 560 }, sim: { width: 624, height: 360 } },
      { width: 1600, height: 1000, library: { width: 920, height: 600 }, sim: { width: 880, height: 480 } },
      // Three columns, but never wider than the card's room (90% less the card's padding).
      { width: 1000, height: 700, library: { width: 850, height: 574 }, sim: { width: 780, height: 420 } },
    ];
    let kept = false;
    for (const size of sizes) {
      await page.setViewportSize({ width: size.width, height: size.height });
      await frame(page);
      const where = `${size.width} x ${size.height}`;
      if (kept) {
        const library = await measure(page, LIBRARY, '.frame');
        assert.equal(library.inner.width, size.library.width, `the library kept open, at ${where}`);
        await closed(page);
      }
      await opened(page, SIM_EXPORT, openSimExport);
      const sim = await measure(page, SIM_EXPORT, '.body');
      await page.screenshot({ path: join(shots, `sim-export-${size.width}.png`) });
      await closed(page);
      await opened(page, LIBRARY, openLibrary);
      const library = await measure(page, LIBRARY, '.frame');
      await page.screenshot({ path: join(shots, `library-${size.width}.png`) });
      kept = true;
      assert.deepEqual(sim.inner, size.sim, `the simulation export at ${where}`);
      assert.equal(library.inner.width, size.library.width, `the library at ${where}`);
      if ('height' in size.library) assert.equal(library.inner.height, size.library.height);
      for (const [name, box] of [
        ['sim', sim],
        ['library', library],
      ] as const) {
        assert.ok(box.card.width <= 0.9 * size.width + 0.5, `${name}'s card within 90% of the width at ${where}`);
        assert.ok(box.card.height <= 0.9 * size.height + 0.5, `${name}'s card within 90% of the height at ${where}`);
      }
      // In the large window both show whole.
      if (size.width === 1600) assert.deepEqual([sim.scrolls, library.scrolls], [false, false]);
    }
  } finally {
    await page.close();
  }
});
