// Hints under a real pointer: the properties panel's tab strip names its tabs with the design
// system's tooltip, which takes no pointer (a click where it shows reaches what lies beneath),
// goes at once on a press of its button and on Escape, so the next click always reaches its
// target; and a tooltip without text shows nothing, not an empty box.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { frame, openCanvas } from './canvas-page.ts';
import { launchBrowser, repoRoot, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
  page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  await openCanvas(page, served.origin);
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const tip = () => page.locator('.tolva-tooltip-portal-content');
const tabButton = (tab: string) => page.locator(`tesk-properties-panel button[data-tab="${tab}"]`);
const activeTab = () =>
  page.locator('tesk-properties-panel button[role="tab"][aria-selected="true"]').getAttribute('data-tab');

async function hover(tab: string): Promise<{ x: number; y: number }> {
  const box = (await tabButton(tab).boundingBox())!;
  const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(centre.x, centre.y);
  await tip().waitFor({ state: 'visible' });
  return centre;
}

/** Where the next press lands: listened for before the press, read after it. */
const listenForPress = () =>
  page.evaluate(() => {
    const g = globalThis as any;
    g.__pressedOn = null;
    addEventListener(
      'pointerdown',
      (event) => {
        const target = event.composedPath()[0] as Element;
        g.__pressedOn = target.closest?.('.tolva-tooltip-portal-root') ? 'the tooltip' : target.localName;
      },
      { capture: true, once: true },
    );
  });
const pressedOn = () => page.evaluate(() => (globalThis as any).__pressedOn as string | null);

test("the tab strip's hints take no pointer and go on a press and on Escape; the next click reaches its target", async () => {
  const start = await activeTab();
  const other = start === 'tracker' ? 'simulation' : 'tracker';
  await hover(other);
  assert.equal((await tip().textContent())?.trim().length !== 0, true, 'the hint names the tab');
  mkdirSync(join(repoRoot, 'build', 'tooltips'), { recursive: true });
  await page.screenshot({ path: join(repoRoot, 'build', 'tooltips', 'strip-hint.png') });
  // A press where the hint shows reaches what lies beneath it.
  const box = (await tip().boundingBox())!;
  const onTip = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await listenForPress();
  await page.mouse.click(onTip.x, onTip.y);
  const landed = await pressedOn();
  assert.ok(landed !== null && landed !== 'the tooltip', `the press reached the page beneath (${landed})`);
  // Pressing the button puts its hint away at once, and the tab opens.
  await hover(other);
  await page.mouse.down();
  assert.equal(await tip().count(), 0, 'the hint went on the press');
  await page.mouse.up();
  assert.equal(await activeTab(), other);
  // The next click, on the neighbouring button, reaches it.
  const next = (await tabButton('info').boundingBox())!;
  await page.mouse.click(next.x + next.width / 2, next.y + next.height / 2);
  assert.equal(await activeTab(), 'info', 'the next click reached its button');
  // Escape puts a hint away too; leaving the button does as well.
  await hover('charting');
  await page.keyboard.press('Escape');
  assert.equal(await tip().count(), 0, 'the hint went on Escape');
  await hover('operations');
  await page.mouse.move(640, 400);
  await tip().waitFor({ state: 'detached' });
});

test('a tooltip without text shows nothing, and one whose text is taken away while shown goes', async () => {
  await page.evaluate(() => {
    const holder = document.createElement('div');
    holder.style.cssText = 'position: fixed; left: 300px; top: 300px; z-index: 100000';
    holder.innerHTML =
      '<tolva-tooltip id="blank-tip" content="   " delay="0"><button id="blank-target">blank</button></tolva-tooltip>' +
      '<tolva-tooltip id="texted-tip" content="A hint" delay="0"><button id="texted-target">texted</button></tolva-tooltip>';
    document.body.append(holder);
  });
  await frame(page);
  await page.locator('#blank-target').hover();
  await page.waitForTimeout(300);
  assert.equal(await tip().count(), 0, 'no box for a blank hint');
  await page.locator('#texted-target').hover();
  await tip().waitFor({ state: 'visible' });
  assert.equal((await tip().textContent())?.trim(), 'A hint');
  await page.evaluate(() => document.querySelector('#texted-tip')!.setAttribute('content', ''));
  await tip().waitFor({ state: 'detached' });
});
