// The row tracker in the built page, driven with the mouse and keyboard: the toggle and the
// step buttons, the tracker keys (right to left too; not while typing in a field or in an open
// dialog), the canvas and toolbar following its events, the chart's ends, and the settings
// over a reload.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { frame, openCanvas } from './canvas-page.ts';
import {
  flushSettings,
  launchBrowser,
  recordConsole,
  serveBuiltPage,
  type LaunchedBrowser,
  type ServedPage,
} from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;
let consoleLines: string[];

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/panel-tabs-main.ts');
  chrome = await launchBrowser();
  page = await chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  consoleLines = recordConsole(page);
  await openTracker(page);
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

async function openTracker(p: Page): Promise<void> {
  await openCanvas(p, served.origin);
  await p.evaluate(() => {
    const w = globalThis as any;
    w.__trackerEvents = [];
    for (const name of ['tesk-tracker-changed', 'tesk-tracker-navigated']) {
      window.addEventListener(name, (e) => w.__trackerEvents.push([name, (e as CustomEvent).detail]));
    }
    w.__panelTabs.showTab('tracker');
  });
  await p.waitForSelector('tesk-panel-tracker #tracker-toggle');
}

interface Seen {
  events: [string, { enabled: boolean; currentRow: number; stitchPos: number; groupPos: number }][];
  canvas: { enabled: boolean; row: number; stitch: number };
  toolbarLocked: boolean;
  position: string;
}

// The events since the last look (then forgotten), what the canvas and toolbar took from them,
// and the tab's position line.
async function seen(p: Page = page): Promise<Seen> {
  await frame(p);
  return p.evaluate(() => {
    const w = globalThis as any;
    const events = w.__trackerEvents.splice(0);
    const canvas = w.__canvas();
    const toolbar = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-toolbar') as any;
    const tab = document.querySelector('tesk-panel-tracker')!.shadowRoot!;
    return {
      events,
      canvas: { enabled: canvas.trackerEnabled, row: canvas.trackerRow, stitch: canvas.trackerStitchPos },
      toolbarLocked: toolbar?.trackerActive === true,
      position: tab.querySelector('#tracker-position')?.textContent ?? '',
    };
  });
}

const names = (s: Seen) => s.events.map(([name]) => name.replace('tesk-tracker-', ''));

test('the toggle, the keys and the buttons move the tracker, and the canvas follows', async () => {
  await page.evaluate(() => (globalThis as any).__chart().resize({ castOnWidth: 24, numRows: 4 }));
  await page.click('tesk-panel-tracker #tracker-toggle');
  let now = await seen();
  assert.deepEqual(names(now), ['changed']);
  assert.deepEqual(now.canvas, { enabled: true, row: 0, stitch: 0 });
  assert.equal(now.toolbarLocked, true);
  assert.equal(now.position, 'Row 1 of 4');

  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  now = await seen();
  assert.deepEqual(names(now), ['navigated', 'navigated']);
  assert.equal(now.canvas.row, 2);
  assert.equal(now.position, 'Row 3 of 4');

  await page.click('tesk-panel-tracker #tracker-next-row');
  now = await seen();
  assert.equal(now.canvas.row, 3);
  assert.equal(await page.locator('tesk-panel-tracker #tracker-next-row').evaluate((b: any) => b.disabled), true);
  // On the last row a further step does nothing and says nothing.
  await page.keyboard.press('ArrowDown');
  assert.deepEqual((await seen()).events, []);

  await page.keyboard.press('ArrowUp');
  now = await seen();
  assert.equal(now.canvas.row, 2);
  // The previous row's last stitch: the canvas puts the stitch highlight there.
  assert.equal(now.canvas.stitch, 23);
  await page.click('tesk-panel-tracker #tracker-reset');
  now = await seen();
  assert.deepEqual(names(now), ['changed']);
  assert.equal(now.canvas.row, 0);
  assert.equal(await page.locator('tesk-panel-tracker #tracker-prev-row').evaluate((b: any) => b.disabled), true);
});

test('stitch groups step by stitch and group; typing in the group size or a dialog keeps the keys', async () => {
  await page.click('tesk-panel-tracker tesk-section[section-id="tracker-settings"] .section-header');
  await page.click('tesk-panel-tracker #tracker-groups');
  const size = page.locator('tesk-panel-tracker #tracker-group-size input');
  await size.click();
  await size.fill('5');
  // Enter commits the field and does not step the tracker.
  await page.keyboard.press('Enter');
  await page.keyboard.press('ArrowRight');
  assert.deepEqual(
    (await seen()).events.map(([name, d]) => [name, d.currentRow, d.stitchPos]),
    [
      ['tesk-tracker-changed', 0, 0],
      ['tesk-tracker-changed', 0, 0],
    ],
    'groups on and the new size are announced; Enter and the arrow stay in the field',
  );
  await page.click('tesk-panel-tracker #tracker-position');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Shift+ArrowRight');
  let now = await seen();
  assert.deepEqual(
    now.events.map(([, d]) => [d.stitchPos, d.groupPos]),
    [
      [1, 1],
      [5, 5],
    ],
  );
  assert.equal(now.canvas.stitch, 5);
  const stitches = await page.locator('tesk-panel-tracker #tracker-stitches').textContent();
  assert.equal(stitches?.trim(), 'Stitches 6–10 of 24');
  await page.click('tesk-panel-tracker #tracker-prev-group');
  now = await seen();
  assert.equal(now.canvas.stitch, 4);
  // Written right to left, the left arrow goes forward.
  await page.evaluate(() => (document.documentElement.dir = 'rtl'));
  await page.keyboard.press('ArrowLeft');
  await page.evaluate(() => (document.documentElement.dir = 'ltr'));
  assert.equal((await seen()).canvas.stitch, 5);

  // An open dialog keeps its keys.
  await page.evaluate(() => (globalThis as any).__kernel.consume({ id: 'TESK_FEEDBACK_MODAL@1' }).show());
  await page.waitForSelector('tesk-feedback-modal tolva-modal');
  await page.keyboard.press('ArrowDown');
  assert.deepEqual((await seen()).events, []);
  await page.keyboard.press('Escape');
  await page.waitForSelector('tesk-feedback-modal', { state: 'detached' });
});

test('with another tab shown the highlight goes; the tracker and its settings survive a reload', async () => {
  await page.evaluate(() => (globalThis as any).__panelTabs.showTab('info'));
  let now = await page.evaluate(() => (globalThis as any).__trackerEvents.splice(0));
  assert.deepEqual(
    now.map(([name, d]: [string, { enabled: boolean }]) => [name, d.enabled]),
    [['tesk-tracker-changed', false]],
  );
  await page.evaluate(() => (globalThis as any).__panelTabs.showTab('tracker'));
  await page.keyboard.press('ArrowDown');
  const before = await seen();
  assert.equal(before.canvas.enabled, true);
  assert.equal(before.canvas.row, 1);

  await flushSettings(page);
  await page.reload();
  await openTracker(page);
  const after = await seen();
  assert.deepEqual(after.canvas, { enabled: true, row: 1, stitch: 0 });
  assert.match(after.position, /^Row 2 of /);
  assert.equal(
    await page.locator('tesk-panel-tracker #tracker-toggle').getAttribute('aria-pressed'),
    'true',
    'the tracker is still on',
  );
  assert.equal(await page.locator('tesk-panel-tracker #tracker-group-size input').inputValue(), '5');
  assert.deepEqual(
    consoleLines.filter((l) => l.startsWith('pageerror')),
    [],
  );
});
