// The stitch palette in the built page, driven by real mouse and keyboard input: a stitch
// picked from a category and a custom cable built in the cable builder, each then painted on
// the chart canvas.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { at, cells, frame, openCanvas, run } from './canvas-page.ts';
import { launchBrowser, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { openPanelTab, panelShot } from './panel-ops-page.ts';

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

const palette = (page: Page) => page.locator('tesk-stitch-palette');
const activeStitch = (page: Page) => page.evaluate(() => (globalThis as any).__canvas().activeStitchId as string);

async function paintAt(page: Page, col: number, row: number): Promise<void> {
  const point = await at(page, col, row);
  await page.mouse.click(point.x, point.y);
  await frame(page);
}

async function open(page: Page): Promise<void> {
  await openCanvas(page, served.origin);
  await openPanelTab(page, 'charting');
  assert.equal(await run(page, 'tesk.canvas.setTool', 'stitch-pen'), 'ok');
}

test('a stitch picked from its category paints on the canvas', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await open(page);
  const groups = palette(page).locator('.groups button');
  assert.deepEqual(await groups.allTextContents().then((t) => t.map((s) => s.trim())), [
    'Recent',
    'Even',
    'Dec',
    'Inc',
    'Brioche',
    'Cable',
    'Misc',
  ]);
  // Recent starts with the empty stitch.
  assert.equal(
    await palette(page).locator('[data-grid="recent"] .stitch').first().getAttribute('data-stitch'),
    'no-stitch',
  );

  await palette(page).locator('[data-group="decrease"]').click();
  const decreases = palette(page).locator('[data-grid="decrease"]');
  assert.equal(await decreases.locator('.divider').textContent(), 'Uncommon decreases');
  const ssk = decreases.locator('[data-stitch="ssk"]');
  assert.match((await ssk.getAttribute('title'))!, /\(ssk\)$/);
  await ssk.click();
  assert.equal(await ssk.getAttribute('aria-pressed'), 'true');
  assert.equal(await activeStitch(page), 'ssk');
  await paintAt(page, 2, 0);
  assert.deepEqual(
    (await cells(page, 0, 2, 3)).map((c) => c.split(':')[0]),
    ['ssk'],
  );

  // A stitch without a 3-D preview says so in its title and carries the marker.
  await palette(page).locator('[data-group="misc"]').click();
  const turn = palette(page).locator('[data-stitch="turnl"]');
  assert.match((await turn.getAttribute('title'))!, / — no 3D preview$/);
  assert.equal(await turn.locator('.no-3d').count(), 1);
  await page.close();
});

test('a cable built in the builder paints on the canvas; presets fill the builder', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await open(page);
  await palette(page).locator('[data-group="cable"]').click();
  const cableId = palette(page).locator('[data-field="cable-id"]');

  // The widest presets shrink the most into their tiles: their crossing lines must still be as
  // heavy on screen as a two-cell cable's.
  const lineWeight = (id: string) =>
    palette(page)
      .locator(`[data-grid="cable"] [data-stitch="${id}"] svg`)
      .evaluate((element) => {
        const svg = element as unknown as SVGSVGElement;
        const path = svg.querySelector('path[stroke="currentColor"]')!;
        const units = svg.viewBox.baseVal.width;
        return (Number(path.getAttribute('stroke-width')) * svg.getBoundingClientRect().width) / units;
      });
  const twoCell = await lineWeight('1/1 RC');
  for (const id of ['3/3 RC', '4/4 LC']) {
    const weight = await lineWeight(id);
    assert.ok(
      weight >= twoCell * 0.95,
      `${id} draws ${weight.toFixed(2)} px lines against 1/1 RC's ${twoCell.toFixed(2)}`,
    );
  }

  // A preset is chosen at once and copied into the builder.
  await palette(page).locator('[data-grid="cable"] [data-stitch="2/1 RPC"]').click();
  assert.equal(await activeStitch(page), '2/1 RPC');
  assert.equal(await cableId.textContent(), '2/1 RPC');

  // Typing sizes: 12 is clamped to 8, then 3 and 2 by keyboard.
  const left = palette(page).locator('[data-field="cable-left"]');
  const right = palette(page).locator('[data-field="cable-right"]');
  const typeInto = async (field: typeof left, text: string, commit: string) => {
    await field.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type(text);
    await page.keyboard.press(commit);
  };
  await typeInto(left, '12', 'Tab');
  assert.equal(await left.inputValue(), '8');
  await typeInto(left, '3', 'Enter');
  await typeInto(right, '2', 'Enter');
  // The preset's purl right group and its hand flipped by their buttons.
  await palette(page).locator('[data-field="right-content"]').click();
  await palette(page).locator('[data-field="hand"]').click();
  assert.equal(await cableId.textContent(), '3/2 LC');
  // Not in use yet: the pen still paints the preset.
  assert.equal(await activeStitch(page), '2/1 RPC');

  await palette(page).locator('[data-field="use-custom"]').click();
  assert.equal(await activeStitch(page), '3/2 LC');
  await palette(page).locator('[data-column="4"]').click();
  assert.equal(await cableId.textContent(), '3/2 LC kkkkp');
  assert.equal(await activeStitch(page), '3/2 LC kkkkp');
  // The preset is no longer highlighted while the builder is in use.
  assert.equal(await palette(page).locator('[data-stitch="2/1 RPC"]').getAttribute('aria-pressed'), 'false');

  await paintAt(page, 0, 1);
  assert.deepEqual(
    (await cells(page, 1, 0, 5)).map((c) => c.split(':')[0]),
    ['3/2 LC kkkkp', 'continuation', 'continuation', 'continuation', 'continuation'],
  );
  await panelShot(page, 'stitch-palette-cable');
  await page.close();
});
