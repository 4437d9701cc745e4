// The row tracker in the built page, driven with the mouse and keyboard: the toggle and the
// step buttons, the tracker keys (right to left too; not while typing in a field or in an open
// dialog), the canvas and toolbar following its events, the chart's ends, and the settings
// over a reload.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { showPanelTab } from './panel-tabs-page.ts';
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
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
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
  });
  await showPanelTab(p, 'tracker');
  await p.waitForSelector('tesk-panel-tracker #tracker-toggle');
}

interface Seen {
  events: [
    string,
    {
      enabled: boolean;
      currentRow: number;
      stitchPos: number;
      groupPos: number;
      groupEnabled: boolean;
      groupSize: number;
    },
  ][];
  canvas: { enabled: boolean; row: number; stitch: number };
  toolbarLocked: boolean;
  position: string;
}

// The events since the last look (then forgotten), what the canvas and toolbar took from them,
// and the tab's position line.
async function seen(p: Page = page): Promise<Seen> {
  await frame(p);
  const looked = await p.evaluate(() => {
    const w = globalThis as any;
    const events = w.__trackerEvents.splice(0);
    const canvas = w.__canvas();
    const toolbar = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-toolbar') as any;
    return {
      events,
      canvas: { enabled: canvas.trackerEnabled, row: canvas.trackerRow, stitch: canvas.trackerStitchPos },
      toolbarLocked: toolbar?.trackerActive === true,
    };
  });
  const position = p.locator('tesk-panel-tracker #tracker-position');
  return { ...looked, position: (await position.count()) > 0 ? ((await position.textContent()) ?? '') : '' };
}

// The panel may announce the tracker again on any refresh (a changed event repeats the
// state); moves are what navigation announced.
const moves = (s: Seen) => s.events.filter(([name]) => name === 'tesk-tracker-navigated').map(([, d]) => d);
const changes = (s: Seen) => s.events.filter(([name]) => name === 'tesk-tracker-changed').map(([, d]) => d);

test('the toggle, the keys and the buttons move the tracker, and the canvas follows', async () => {
  await page.evaluate(() => (globalThis as any).__chart().resize({ castOnWidth: 24, numRows: 4 }));
  await page.click('tesk-panel-tracker #tracker-toggle');
  let now = await seen();
  assert.deepEqual(moves(now), []);
  assert.equal(changes(now).at(-1)?.enabled, true);
  assert.deepEqual(now.canvas, { enabled: true, row: 0, stitch: 0 });
  assert.equal(now.toolbarLocked, true);
  assert.equal(now.position, 'Row 1 of 4');

  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  now = await seen();
  assert.deepEqual(
    moves(now).map((d) => d.currentRow),
    [1, 2],
  );
  assert.equal(now.canvas.row, 2);
  assert.equal(now.position, 'Row 3 of 4');

  await page.click('tesk-panel-tracker #tracker-next-row');
  now = await seen();
  assert.equal(now.canvas.row, 3);
  assert.equal(await page.locator('tesk-panel-tracker #tracker-next-row').evaluate((b: any) => b.disabled), true);
  // On the last row a further step does nothing and says nothing.
  await page.keyboard.press('ArrowDown');
  now = await seen();
  assert.deepEqual(moves(now), []);
  assert.equal(now.canvas.row, 3);

  await page.keyboard.press('ArrowUp');
  now = await seen();
  assert.equal(now.canvas.row, 2);
  // The previous row's last stitch: the canvas puts the stitch highlight there.
  assert.equal(now.canvas.stitch, 23);
  await page.click('tesk-panel-tracker #tracker-reset');
  now = await seen();
  assert.deepEqual(moves(now), []);
  assert.equal(changes(now).at(-1)?.currentRow, 0);
  assert.equal(now.canvas.row, 0);
  assert.equal(await page.locator('tesk-panel-tracker #tracker-prev-row').evaluate((b: any) => b.disabled), true);
});

test('stitch groups step by stitch and group; typing in the group size or a dialog keeps the keys', async () => {
  let now: Seen;
  await page.click('tesk-panel-tracker tesk-section[section-id="tracker-settings"] .section-header');
  await page.click('tesk-panel-tracker #tracker-groups');
  const size = page.locator('tesk-panel-tracker #tracker-group-size input');
  await size.click();
  await size.fill('5');
  // Arrows and Enter typed in the field are the field's; Enter commits it and leaves it.
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Enter');
  now = await seen();
  assert.deepEqual(moves(now), []);
  const announced = changes(now).at(-1);
  assert.deepEqual([announced?.groupEnabled, announced?.groupSize, announced?.stitchPos], [true, 5, 0]);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Shift+ArrowRight');
  now = await seen();
  assert.deepEqual(
    moves(now).map((d) => [d.stitchPos, d.groupPos]),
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
  assert.deepEqual(moves(await seen()), []);
  await page.keyboard.press('Escape');
  await page.waitForSelector('tesk-feedback-modal', { state: 'detached' });
});

test('with another tab shown the highlight goes; the tracker and its settings survive a reload', async () => {
  await showPanelTab(page, 'info');
  const hidden = await seen();
  assert.deepEqual(
    changes(hidden).map((d) => d.enabled),
    changes(hidden).map(() => false),
  );
  assert.ok(changes(hidden).length > 0);
  assert.equal(hidden.canvas.enabled, false);
  await showPanelTab(page, 'tracker');
  await page.keyboard.press('ArrowDown');
  const before = await seen();
  assert.equal(before.canvas.enabled, true);
  assert.equal(before.canvas.row, 1);

  await flushSettings(page);
  await openTracker(page);
  // The panel announces the stored tracker on its first frame; the canvas may take it a frame
  // or two after the tab shows on a slow machine.
  await page.waitForFunction(() => (globalThis as any).__canvas().trackerEnabled === true);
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
