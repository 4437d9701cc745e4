// The page's hints for titled elements under a real pointer and keyboard, as the desktop shell
// runs them (its webview draws no tooltips): the hint shows the title's text, takes no
// pointer, goes on a press (and stays away while the pointer rests there), on Escape and on
// leaving, so the next click reaches its target; a blank title shows nothing; the keyboard's
// focus brings the hint of what it lands on. In a browser, which draws titles itself, the page
// draws none.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { frame, openCanvas } from './canvas-page.ts';
import { showPanelTab } from './panel-tabs-page.ts';
import { launchBrowser, repoRoot, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/title-hints-main.ts');
  chrome = await launchBrowser();
  page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  await openCanvas(page, served.origin);
  await showPanelTab(page, 'charting');
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

// Longer than the hint's delay.
const RESTED_MS = 800;
const tip = () => page.locator('.tolva-tooltip-portal-content');
const stitch = (n: number) => page.locator('tesk-stitch-palette button.stitch:not(.empty)').nth(n);

async function pointAt(locator: ReturnType<Page['locator']>): Promise<{ x: number; y: number }> {
  await locator.scrollIntoViewIfNeeded();
  const box = (await locator.boundingBox())!;
  const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(centre.x, centre.y, { steps: 3 });
  return centre;
}

test("in a browser the page draws no hint of its own over the browser's", async () => {
  await pointAt(stitch(0));
  await page.waitForTimeout(RESTED_MS);
  assert.equal(await tip().count(), 0);
  await page.mouse.move(5, 400);
});

test('a titled button shows its title as a hint that takes no pointer and goes on a press, Escape or leaving', async () => {
  await page.evaluate(() => (globalThis as any).__startTitleHints());
  const first = stitch(0);
  const centre = await pointAt(first);
  await tip().waitFor({ state: 'visible' });
  assert.equal((await tip().textContent())?.trim(), (await first.getAttribute('title'))?.trim());
  mkdirSync(join(repoRoot, 'build', 'tooltips'), { recursive: true });
  await page.screenshot({ path: join(repoRoot, 'build', 'tooltips', 'title-hint.png') });
  // Nothing under the hint's box is the hint: a press there reaches the page beneath.
  const box = (await tip().boundingBox())!;
  const beneath = await page.evaluate(
    ([x, y]) => document.elementFromPoint(x!, y!)?.closest('.tolva-tooltip-portal-root') === null,
    [box.x + box.width / 2, box.y + box.height / 2],
  );
  assert.ok(beneath, 'the hint takes no pointer');
  // A press puts it away at once; it stays away while the pointer rests on the button; the
  // click reaches the button.
  await page.mouse.down();
  assert.equal(await tip().count(), 0, 'the hint went on the press');
  await page.mouse.up();
  assert.equal(await first.getAttribute('aria-pressed'), 'true', 'the click reached the button');
  await page.mouse.move(centre.x + 1, centre.y + 1);
  await page.waitForTimeout(RESTED_MS);
  assert.equal(await tip().count(), 0, 'the pressed button shows no hint again while pointed at');
  // The next click, on the neighbour, reaches it.
  const second = stitch(1);
  await pointAt(second);
  await tip().waitFor({ state: 'visible' });
  assert.equal((await tip().textContent())?.trim(), (await second.getAttribute('title'))?.trim());
  await page.mouse.down();
  await page.mouse.up();
  assert.equal(await second.getAttribute('aria-pressed'), 'true', 'the next click reached its target');
  // Escape and leaving put it away too.
  await pointAt(stitch(2));
  await tip().waitFor({ state: 'visible' });
  await page.keyboard.press('Escape');
  assert.equal(await tip().count(), 0, 'the hint went on Escape');
  await pointAt(stitch(3));
  await tip().waitFor({ state: 'visible' });
  await page.mouse.move(640, 400, { steps: 3 });
  await tip().waitFor({ state: 'detached' });
});

test("a blank title shows nothing; the keyboard's focus shows the hint of what it reaches", async () => {
  await page.evaluate(() => {
    const holder = document.createElement('div');
    holder.style.cssText = 'position: fixed; left: 300px; top: 300px; z-index: 100000';
    holder.innerHTML =
      '<button id="blank" title="   ">blank</button><button id="named" title="A keyboard hint">named</button>';
    document.body.append(holder);
  });
  await frame(page);
  await pointAt(page.locator('#blank'));
  await page.waitForTimeout(RESTED_MS);
  assert.equal(await tip().count(), 0, 'no box for a blank title');
  await page.mouse.down();
  await page.mouse.up();
  await page.mouse.move(640, 600);
  await page.keyboard.press('Tab');
  await tip().waitFor({ state: 'visible' });
  assert.equal((await tip().textContent())?.trim(), 'A keyboard hint');
  await page.keyboard.press('Tab');
  await tip().waitFor({ state: 'detached' });
});
