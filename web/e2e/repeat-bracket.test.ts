// The repeat-bracket tool with real pointer input: a press on a row and a drag across its cells
// brackets that row (a drag that wanders over other rows still brackets the row pressed), the
// ghost copies keep clear of the row numbers, each row's button says what it does, and the
// top rows' buttons are not under the panel's tab strip.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { at, frame, openCanvas, run } from './canvas-page.ts';
import {
  launchBrowser,
  repoRoot,
  serveBuiltPage,
  writePicture,
  type LaunchedBrowser,
  type ServedPage,
} from './harness.ts';

const PICTURES = join(repoRoot, 'build', 'command-pictures');
mkdirSync(PICTURES, { recursive: true });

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

async function drag(page: Page, from: { x: number; y: number }, to: { x: number; y: number }): Promise<void> {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
  await frame(page);
}

const spans = (page: Page) =>
  page.evaluate(() => {
    const chart = (globalThis as any).__chart();
    return (chart.repeatGroups as Array<{ rows: Record<string, { startCol: number; endCol: number }> }>).flatMap(
      (group) => Object.entries(group.rows).map(([row, span]) => `${row}:${span.startCol}-${span.endCol}`),
    );
  });

/** The client point of a row's repeat button centre. */
const buttonAt = (page: Page, row: number) =>
  page.evaluate((r) => {
    const el = (globalThis as any).__canvas();
    const rows = (globalThis as any).__chart().numRows;
    const rect = el.getBoundingClientRect();
    const x = 32 + 24 * el.repeatFurnitureCols() + 24 + 10;
    const y = 32 + 24 * (rows - 1 - r) + 2 + 10;
    return { x: rect.left + el.panX + el.zoom * x, y: rect.top + el.panY + el.zoom * y, size: el.zoom * 20 };
  }, row);

test('repeat brackets drawn by the pointer, their ghost, their buttons and the buttons’ tooltips', async () => {
  for (const theme of ['light', 'dark'] as const) {
    const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
    try {
      await openCanvas(page, served.origin);
      assert.equal(await run(page, 'tesk.view.setTheme', theme), 'ok');
      const width = await page.evaluate(() => (globalThis as any).__chart().numStitches as number);
      assert.equal(await run(page, 'tesk.chart.resize', { castOnWidth: width, numRows: 10 }), 'ok');
      assert.equal(await run(page, 'tesk.canvas.setTool', 'repeat-bracket'), 'ok');
      assert.equal(await run(page, 'tesk.canvas.resetView'), 'ok');
      await frame(page);

      // Pressed on row 1 and dragged up to row 6 over columns 1-4: the bracket is row 1's, as
      // the tool brackets one row per drag, and it spans the four columns.
      await drag(page, await at(page, 0, 0), await at(page, 3, 5));
      assert.deepEqual(await spans(page), ['0:0-4']);
      // Rows 2 to 6, one drag each.
      for (let row = 1; row < 6; row++) await drag(page, await at(page, 0, row), await at(page, 3, row));
      assert.deepEqual(await spans(page), ['0:0-4', '1:0-4', '2:0-4', '3:0-4', '4:0-4', '5:0-4']);

      // The ghost copies reach past the chart; the row numbers sit beyond them.
      const furniture = await page.evaluate(() => (globalThis as any).__canvas().repeatFurnitureCols() as number);
      assert.equal(furniture, width + 4);

      // Home: every row's button, the top row's included, is clear of the panel's tab strip.
      await page.keyboard.press('Escape');
      assert.equal(await run(page, 'tesk.canvas.resetView'), 'ok');
      await frame(page);
      const strip = await page.evaluate(() => {
        const panel = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-properties-panel')!;
        const box = panel.shadowRoot!.querySelector('.strip')!.getBoundingClientRect();
        return { left: box.left, bottom: box.bottom };
      });
      const top = await buttonAt(page, 9);
      assert.ok(top.x + top.size / 2 < strip.left, `top button at ${top.x}, strip from ${strip.left}`);

      // Each button's tooltip says what a click does to its row.
      const button = await buttonAt(page, 2);
      await page.mouse.move(button.x, button.y);
      const title = () => page.evaluate(() => (globalThis as any).__canvas().getAttribute('title') as string | null);
      assert.equal(await title(), 'Remove the repeat of row 3 (worked ×2 in all)');
      const free = await buttonAt(page, 7);
      await page.mouse.move(free.x, free.y);
      assert.equal(await title(), 'Repeat row 8: its stitches are worked ×2 in all');
      await writePicture(page, join(PICTURES, `repeat-bracket-${theme}.png`));
      const cell = await at(page, 10, 8);
      await page.mouse.move(cell.x, cell.y);
      assert.equal(await title(), null);
    } finally {
      await page.close();
    }
  }
});
