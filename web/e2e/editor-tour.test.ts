// A scripted tour of the chart editor as a first-time knitter meets it, in both themes at
// 1280 x 800 and 800 x 600, writing screenshots to build/tour/ for a person to look at: the
// structure fold-out and its tools' previews with the rulers' readout, a repeat span dragged
// past the row buttons, a stamp of a copy that cuts a cable with its note, the colour picker
// and yarn editor beside their row, the cable glyphs of the palette, and the fill popover back
// after the colour catalogue closed without a pick. It asserts only that each step is reached;
// each behaviour has its own tests.
import { after, before, test } from 'node:test';
import type { Page } from 'playwright-core';
import { at, frame, openCanvas, run } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { showPanelTab } from './panel-tabs-page.ts';
import { tourCamera } from './tour-page.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
const PANEL = 'tesk-properties-panel';

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const toolbarButton = (page: Page, id: string) => page.locator(`tesk-toolbar tolva-icon-button[data-id="${id}"]`);

async function moveTo(page: Page, col: number, row: number): Promise<void> {
  const point = await at(page, col, row);
  await page.mouse.move(point.x, point.y);
  await frame(page);
}

async function tour(page: Page, prefix: string): Promise<void> {
  const shoot = tourCamera(page, prefix);
  // A small chart with a row per yarn colour, a cable, and the rulers on.
  await page.evaluate(() => {
    const chart = (globalThis as any).__chart();
    chart.resizeRows(10);
    const colours = ['#ffffff', '#212121', '#e53935', '#fdd835', '#1e88e5', '#43a047'];
    chart.batch(() => {
      colours.forEach((color, row) => {
        const yarn = chart.addYarn({ name: `Yarn ${row + 1}`, color });
        for (let col = 0; col < chart.numStitches; col++) chart.setStitch(col, row + 2, 'knit', yarn);
      });
      chart.placeCable(6, 8, '3/3 RC', chart.yarns[0].id);
    });
    (globalThis as any).__service('TESK_USER_PREFS@1').set('rulers', true);
  });
  await frame(page);
  await run(page, 'tesk.canvas.resetView');
  await frame(page);

  // The structure fold-out, then a delete tool chosen from it: the fold-out closes, the
  // striped preview shows over every colour and the rulers read the pointer's cell.
  await toolbarButton(page, 'structure').click();
  await shoot('structure-fold-out');
  await toolbarButton(page, 'delete-col').click();
  await moveTo(page, 4, 5);
  await shoot('delete-column-preview');
  await toolbarButton(page, 'structure').click();
  await toolbarButton(page, 'insert-row').click();
  await moveTo(page, 8, 4);
  await shoot('insert-row-readout');

  // A repeat span dragged wider than the chart: the row buttons stay where they were.
  await run(page, 'tesk.canvas.setTool', 'repeat-bracket');
  const cols = await page.evaluate(() => (globalThis as any).__chart().numStitches as number);
  const from = await at(page, cols - 4, 3);
  const to = await at(page, cols + 1, 3);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await shoot('repeat-drag-buttons-stay');
  await page.mouse.up();
  await run(page, 'tesk.canvas.resetView');
  await frame(page);

  // A copy whose edge runs through the cable, stamped: the note, and the cells under the cut
  // cable left as they were.
  // (The marquee is set directly here; the cut-cable stamp's own test drags it.)
  await run(page, 'tesk.canvas.setTool', 'select');
  await page.evaluate(() => {
    (globalThis as any).__canvas().selection.selection = { start: { col: 2, row: 8 }, end: { col: 8, row: 7 } };
  });
  await page.keyboard.press('Control+c');
  await page.locator('body > tolva-snackbar .note', { hasText: 'cuts through a cable' }).waitFor();
  const stamp = await at(page, 2, 5);
  await page.mouse.click(stamp.x, stamp.y);
  await shoot('cut-cable-stamp-note');
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  await run(page, 'tesk.canvas.setTool', 'stitch-pen');

  // The colour picker and the yarn editor open beside the yarn's row.
  await showPanelTab(page, 'charting');
  const yarnId = await page.evaluate(() => (globalThis as any).__chart().yarns[2].id as string);
  const yarn = page.locator(`${PANEL} .yarn[data-yarn="${yarnId}"]`);
  await yarn.scrollIntoViewIfNeeded();
  await yarn.locator('button.recolor').click();
  await page.locator('tesk-color-picker .square').waitFor();
  await shoot('picker-beside-row');
  await page.keyboard.press('Escape');
  await page.locator('tesk-color-picker').waitFor({ state: 'detached' });
  await yarn.locator('button.edit').click();
  await page.locator('morvale-yarn-edit-popover').waitFor();
  await shoot('yarn-editor-beside-row');
  await page.keyboard.press('Escape');
  await page.locator('morvale-yarn-edit-popover').waitFor({ state: 'detached' });

  // The palette's cables, the widest with lines as heavy as the narrow ones.
  const palette = page.locator('tesk-stitch-palette');
  await palette.locator('[data-group="cable"]').scrollIntoViewIfNeeded();
  await palette.locator('[data-group="cable"]').click();
  await palette.locator('[data-grid="cable"] [data-stitch="4/4 LC"]').scrollIntoViewIfNeeded();
  await shoot('cable-glyphs');

  // Fill colour: the catalogue opened from the popover and closed without a pick gives the
  // popover back.
  await showPanelTab(page, 'operations');
  await run(page, 'tesk.canvas.setTool', 'select');
  const c = await at(page, 0, 2);
  const d = await at(page, 5, 4);
  await page.mouse.move(c.x, c.y);
  await page.mouse.down();
  await page.mouse.move(d.x, d.y, { steps: 4 });
  await page.mouse.up();
  await page.locator('tesk-panel-operations tolva-button[data-op="tesk.selection.fillColor"]').click();
  const fill = page.locator('tesk-ops-popover-body[data-popover="fill-colour"]');
  await fill.locator('[data-field="fill-catalog"]').click();
  await page.locator('tesk-color-catalog-modal .swatch').first().waitFor();
  await shoot('catalogue-from-popover');
  await page.keyboard.press('Escape');
  await fill.waitFor();
  await shoot('popover-back-after-catalogue');
}

const runs = [
  { theme: 'light', width: 1280, height: 800 },
  { theme: 'dark', width: 1280, height: 800 },
  { theme: 'light', width: 800, height: 600 },
  { theme: 'dark', width: 800, height: 600 },
] as const;

for (const { theme, width, height } of runs) {
  test(`tour of the chart editor, ${theme}, ${width} × ${height}`, async () => {
    const context = await chrome.browser.newContext({ viewport: { width, height } });
    const page = await context.newPage();
    const lines = recordConsole(page);
    try {
      await openCanvas(page, served.origin);
      await run(page, 'tesk.view.setTheme', theme);
      await tour(page, `editor-${theme}-${width}`);
    } catch (error) {
      (error as Error).message += `\npage said:\n${lines.join('\n')}`;
      throw error;
    } finally {
      await context.close();
    }
  });
}
