// The palette's refusals, its repeat and stitch fields, and two selection faults, driven in the
// built page with real keys and pointer events: a refused answer stays in the field with a line
// saying why and the range in sight; repeat spans are asked by the rulers' stitch numbers (two
// ends, either order) and repeats are offered by what they cover; a fill with a stitch wider
// than the selection says why; deleting rows takes the selection with its cells.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { drag, openCanvas, run } from './canvas-page.ts';
import {
  launchBrowser,
  repoRoot,
  serveBuiltPage,
  writePicture,
  type LaunchedBrowser,
  type ServedPage,
} from './harness.ts';

const PICTURES = join(repoRoot, 'build', 'palette-pictures');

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

const palette = (page: Page) => page.locator('body > ui-command-palette');
const refusal = (page: Page) => palette(page).locator('.refusal');
const chartOf = (page: Page) =>
  page.evaluate(() => {
    const chart = (globalThis as any).__chart();
    return {
      rows: chart.numRows as number,
      cols: chart.numStitches as number,
      groups: JSON.parse(JSON.stringify(chart.repeatGroups)) as Array<{ id: string; rows: Record<string, unknown> }>,
    };
  });

/** Opens the palette and runs the command of that title (the row whose title is exactly it). */
async function choose(page: Page, title: string): Promise<void> {
  if (!(await palette(page).evaluate((el) => el.hasAttribute('open')))) await page.keyboard.press('Control+Shift+P');
  await page.keyboard.type(title);
  await palette(page)
    .locator('.item .title', { hasText: new RegExp(`^${title}$`) })
    .click();
}

async function answer(page: Page, text: string): Promise<void> {
  await page.keyboard.press('Control+A');
  if (text === '') await page.keyboard.press('Backspace');
  else await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

async function fresh(): Promise<Page> {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  await openCanvas(page, served.origin);
  await page.waitForFunction(() => document.querySelector('body > ui-command-palette') !== null);
  await page.mouse.click(640, 20);
  return page;
}

test('a refused answer stays in the field and the palette says why, with the range in sight', async () => {
  const page = await fresh();
  try {
    const { rows } = await chartOf(page);
    await choose(page, 'Insert Row');
    assert.equal(await palette(page).locator('.hint').textContent(), `After row (0–${rows})`);
    const cases: Array<[string, string]> = [
      ['999', `“999” is not on this chart: type one from 0 to ${rows}.`],
      ['abc', `“abc” is not on this chart: type one from 0 to ${rows}.`],
      ['', 'Nothing was typed: type a value, then press Enter.'],
    ];
    for (const [typed, sentence] of cases) {
      await answer(page, typed);
      assert.equal(await refusal(page).textContent(), sentence, typed);
      assert.equal(await palette(page).locator('input').inputValue(), typed, 'the answer stays in the field');
      assert.equal(await palette(page).locator('.hint').textContent(), `After row (0–${rows})`);
    }
    await answer(page, '999');
    await writePicture(page, join(PICTURES, 'palette-refusal.png'));
    // Typing again clears the line; a row the chart has goes on to the count.
    await answer(page, '2');
    assert.equal(await refusal(page).count(), 0);
    await answer(page, '0');
    assert.equal(await refusal(page).textContent(), '0 is too small: the smallest allowed is 1.');
    await answer(page, '2');
    await page.waitForFunction((n) => (globalThis as any).__chart().numRows === n, rows + 2);

    // A blank name, in the command's own words; the yarn keeps its name.
    const name = await page.evaluate(() => (globalThis as any).__chart().yarns[0].name as string);
    await choose(page, 'Rename Yarn');
    await page.keyboard.press('Enter');
    await answer(page, '   ');
    assert.equal(await refusal(page).textContent(), 'tesk.yarn.rename: a yarn’s name cannot be blank.');
    assert.equal(await page.evaluate(() => (globalThis as any).__chart().yarns[0].name), name);
    await page.keyboard.press('Escape');
  } finally {
    await page.close();
  }
});

test('repeat spans are asked by stitch numbers, either order; repeats are offered by what they cover', async () => {
  const page = await fresh();
  try {
    const { cols } = await chartOf(page);
    // Set Repeat and Clear Repeat with no repeat yet: the palette says there is none.
    await choose(page, 'Clear Repeat');
    assert.equal(await refusal(page).textContent(), 'This chart has no repeats yet: add one with Add Repeat first.');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    // Row 0 is worked from the right side, so stitch 1 is the rightmost column.
    await choose(page, 'Add Repeat');
    await answer(page, '1');
    assert.equal(await palette(page).locator('.hint').textContent(), `First stitch (1–${cols})`);
    await answer(page, '5');
    await answer(page, '2');
    await page.waitForFunction(() => (globalThis as any).__chart().repeatGroups.length === 1);
    let { groups } = await chartOf(page);
    assert.deepEqual(groups[0]!.rows, { 0: { startCol: cols - 5, endCol: cols - 1 } });

    await choose(page, 'Set Repeat');
    const offered = await palette(page).locator('.item .title').allTextContents();
    assert.deepEqual(offered, ['Repeat 1: rows 1, stitches 2–5'], offered.join(' | '));
    await writePicture(page, join(PICTURES, 'palette-repeat-choice.png'));
    await page.keyboard.press('Enter');
    await answer(page, '1');
    await answer(page, '3');
    await answer(page, '8');
    await page.waitForFunction((c) => (globalThis as any).__chart().repeatGroups[0]?.rows[0]?.startCol === c - 8, cols);
    ({ groups } = await chartOf(page));
    assert.deepEqual(groups[0]!.rows, { 0: { startCol: cols - 8, endCol: cols - 2 } });

    // A gap of the row by the stitch it follows: after stitch 0 is the row's right end.
    await choose(page, 'Insert Stitch');
    await answer(page, '0');
    await answer(page, '1');
    await page.keyboard.type('Knit');
    await palette(page)
      .locator('.item .title', { hasText: /^Knit$/ })
      .click();
    await page.keyboard.press('Enter');
    await page.waitForFunction((c) => (globalThis as any).__chart().getRowWidth(0) === c + 1, cols);

    // The new stitch at the right end is stitch 1 now: the span's stitches count one more.
    await choose(page, 'Clear Repeat');
    assert.deepEqual(await palette(page).locator('.item .title').allTextContents(), ['Row 1: stitches 4–9']);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => (globalThis as any).__chart().repeatGroups.length === 0);
  } finally {
    await page.close();
  }
});

const selection = (page: Page) =>
  page.evaluate(() => (globalThis as any).__canvas().getSelectionSize() as { cols: number; rows: number } | null);

test('a stitch wider than the selection fills nothing and says why', async () => {
  const page = await fresh();
  try {
    await run(page, 'tesk.canvas.setTool', 'select');
    await drag(page, [2, 3], [3, 4]);
    assert.deepEqual(await selection(page), { cols: 2, rows: 2 });
    assert.equal(await run(page, 'tesk.canvas.setActiveStitch', '2/2 LC'), 'ok');
    const cellsNow = () =>
      page.evaluate(() => JSON.stringify(JSON.parse((globalThis as any).__chart().serializeJson()).rows));
    const before = await cellsNow();
    await page.keyboard.press('f');
    await page
      .locator('body > tolva-snackbar .note', {
        hasText:
          'Nothing was filled: the stitch is 4 columns wide, wider than the 2 columns to fill. Select at least 4 columns.',
      })
      .waitFor();
    assert.ok((await cellsNow()) === before, 'the cells are as they were');
  } finally {
    await page.close();
  }
});

test('after Delete Rows the selection keeps its cells: gone with them, or moved down with the rows above', async () => {
  const page = await fresh();
  try {
    const { rows } = await chartOf(page);
    await run(page, 'tesk.canvas.setTool', 'select');
    // The top three rows, then Delete Rows on the selection the palette offers.
    await drag(page, [1, rows - 1], [4, rows - 3]);
    await choose(page, 'Delete Rows');
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => (globalThis as any).__chart().numRows === n, rows - 3);
    assert.equal(await selection(page), null, 'the selected rows are gone, and the selection with them');
    await writePicture(page, join(PICTURES, 'delete-rows-outline.png'));

    // Rows 6..8 selected; the Delete Row tool takes rows 1..2 below them by a pointer drag.
    await run(page, 'tesk.canvas.setTool', 'select');
    await drag(page, [1, 8], [4, 6]);
    await run(page, 'tesk.canvas.setTool', 'delete-row');
    await drag(page, [2, 1], [2, 2]);
    await page.waitForFunction((n) => (globalThis as any).__chart().numRows === n, rows - 5);
    const rect = await page.evaluate(() => (globalThis as any).__canvas().getEffectiveSelectionRect());
    assert.deepEqual(rect, { col: 1, row: 4, width: 4, height: 3 });
  } finally {
    await page.close();
  }
});
