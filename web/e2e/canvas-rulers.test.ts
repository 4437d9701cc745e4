// The screen rulers with a selection drawn by the pointer: the selected stitches and rows are
// shaded in the band colour on the bottom and left bands, and nothing else on the bands is.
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

const BAND = 18;

/** The canvas's own pixel at a point given relative to the element's bottom-left corner. */
const pixel = (page: Page, x: number, fromBottom: number) =>
  page.evaluate(
    ([px, fb]) => {
      const el = (globalThis as any).__canvas();
      const canvas = el.shadowRoot.querySelector('canvas') as HTMLCanvasElement;
      const ratio = canvas.width / el.clientWidth;
      const data = canvas
        .getContext('2d')!
        .getImageData(Math.round(px * ratio), Math.round(canvas.height - fb * ratio), 1, 1).data;
      return [...data];
    },
    [x, fromBottom] as const,
  );

/** A pixel of the left band at a point's height. */
const leftBand = (page: Page, clientY: number) =>
  page.evaluate((y) => {
    const el = (globalThis as any).__canvas();
    const canvas = el.shadowRoot.querySelector('canvas') as HTMLCanvasElement;
    const ratio = canvas.width / el.clientWidth;
    const top = el.getBoundingClientRect().top;
    return [...canvas.getContext('2d')!.getImageData(1, Math.round((y - top) * ratio), 1, 1).data];
  }, clientY);

const isShaded = ([r, g, b]: number[]) => b! - r! > 40 && b! > 230;
const isPlainBand = ([r, g, b]: number[]) => Math.abs(r! - 241) < 6 && Math.abs(g! - 242) < 6 && Math.abs(b! - 245) < 6;

test('the rulers shade the selected columns and rows in the band colour', async () => {
  for (const theme of ['light', 'dark'] as const) {
    const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
    try {
      await openCanvas(page, served.origin);
      assert.equal(await run(page, 'tesk.view.setTheme', theme), 'ok');
      assert.equal(await run(page, 'tesk.view.setRulers', true), 'ok');
      assert.equal(await run(page, 'tesk.canvas.setTool', 'select'), 'ok');
      await frame(page);
      // A marquee over columns 3-6 of rows 2-5, drawn by the pointer.
      const from = await at(page, 3, 5);
      const to = await at(page, 6, 2);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(to.x, to.y, { steps: 6 });
      await page.mouse.up();
      await frame(page);
      const rect = await page.evaluate(() => (globalThis as any).__canvas().selection.getEffectiveSelectionRect());
      assert.deepEqual(rect, { col: 3, row: 2, width: 4, height: 4 });

      const left = await page.evaluate(() => (globalThis as any).__canvas().getBoundingClientRect().left as number);
      for (const col of [3, 6])
        assert.ok(isShaded(await pixel(page, (await at(page, col, 0)).x - left, 2)), `column ${col}`);
      for (const col of [2, 7])
        assert.ok(isPlainBand(await pixel(page, (await at(page, col, 0)).x - left, 2)), `column ${col}`);
      for (const row of [2, 5]) assert.ok(isShaded(await leftBand(page, (await at(page, 0, row)).y)), `row ${row}`);
      for (const row of [1, 6]) assert.ok(isPlainBand(await leftBand(page, (await at(page, 0, row)).y)), `row ${row}`);
      await writePicture(page, join(PICTURES, `ruler-shading-${theme}.png`));
    } finally {
      await page.close();
    }
  }
});
