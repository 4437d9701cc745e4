// The page in Arabic, reached through the language button with the mouse and driven with the
// keyboard: the document marked right to left, the panel and its strip, sections and popovers
// mirrored while the chart and the colour picker keep left to right, the tracker's ArrowLeft
// stepping forward with its button arrows turned round, Latin digits, an Arabic yarn name, and
// English again restoring the layout.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { at, frame, openCanvas } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { PANEL, boxOf, chooseLanguage, mirrored, pageText, type Box } from './language-page.ts';
import { showPanelTab } from './panel-tabs-page.ts';

const WIDTH = 1280;

let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;
let consoleLines: string[];

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
  page = await chrome.browser.newPage({ viewport: { width: WIDTH, height: 800 } });
  consoleLines = recordConsole(page);
  await openCanvas(page, served.origin);
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

// What the layout checks compare: the panel, its tab strip, a section's fold mark and title,
// and the yarn editor popover opened from its row.
interface Layout {
  panel: Box;
  strip: Box;
  fold: Box;
  title: Box;
  row: Box;
  popover: Box;
  canvas: Box;
}

async function layout(): Promise<Layout> {
  const section = page.locator(`${PANEL} tesk-section[section-id="yarns"]`);
  const yarnRow = page.locator(`${PANEL} .yarn`).first();
  await yarnRow.locator('button.edit').click();
  const editor = page.locator('morvale-yarn-edit-popover');
  await editor.waitFor();
  await frame(page);
  const popover = await boxOf(editor);
  await page.keyboard.press('Escape');
  await editor.waitFor({ state: 'detached' });
  return {
    panel: await boxOf(page.locator(PANEL)),
    strip: await boxOf(page.locator(`${PANEL} .strip`)),
    fold: await boxOf(section.locator('.disclosure-triangle')),
    title: await boxOf(section.locator('.section-title')),
    row: await boxOf(yarnRow),
    popover,
    canvas: await boxOf(page.locator('tesk-chart-canvas')),
  };
}

const near = (actual: Box, expected: Box, what: string) =>
  assert.ok(
    Math.abs(actual.x - expected.x) <= 1 && Math.abs(actual.width - expected.width) <= 1,
    `${what}: ${JSON.stringify(actual)} where ${JSON.stringify(expected)} was expected`,
  );

const ARABIC_INDIC_DIGITS = /[\u0660-\u0669\u06f0-\u06f9]/;

test('Arabic mirrors the panel, keeps the chart and picker left to right, and English restores it', async () => {
  const english = await layout();
  // Left to right: the panel at the canvas's right, the fold mark before the title, the editor
  // opening left of its row.
  assert.ok(english.panel.x >= english.canvas.x + english.canvas.width / 2, 'the panel is not at the right');
  assert.ok(english.fold.x < english.title.x);
  assert.ok(english.popover.x + english.popover.width <= english.row.x + 1, 'the editor is not left of its row');

  await chooseLanguage(page, 'ar');
  assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]), [
    'ar',
    'rtl',
  ]);
  const arabic = await layout();
  near(arabic.panel, mirrored(english.panel, WIDTH), 'the panel');
  near(arabic.strip, mirrored(english.strip, WIDTH), 'the tab strip');
  near(arabic.fold, mirrored(english.fold, WIDTH), "the section's fold mark");
  assert.ok(arabic.fold.x > arabic.title.x, 'the fold mark is not before the title');
  assert.ok(arabic.popover.x >= arabic.row.x + arabic.row.width - 1, 'the editor is not right of its row');
  near(arabic.popover, mirrored(english.popover, WIDTH), 'the yarn editor');

  // The chart is drawn as knitted, not mirrored: column 0 stays at the left.
  const [first, fifth] = [await at(page, 0, 0), await at(page, 4, 0)];
  assert.ok(first.x < fifth.x, `column 0 at ${first.x} is right of column 4 at ${fifth.x}`);

  // The colour picker's square and hue bar run left to right: a third along the hue bar is
  // green (blue if mirrored), and the square's top right corner is the full colour (white if
  // mirrored).
  const yarnId = await page.evaluate(() => (globalThis as any).__chart().yarns[0].id as string);
  await page.locator(`${PANEL} .yarn[data-yarn="${yarnId}"] button.recolor`).click();
  const hue = await boxOf(page.locator('tesk-color-picker .hue'));
  await page.mouse.click(hue.x + hue.width / 3, hue.y + hue.height / 2);
  const square = await boxOf(page.locator('tesk-color-picker .square'));
  await page.mouse.click(square.x + square.width * 0.95, square.y + square.height * 0.05);
  await frame(page);
  const colour = await page.evaluate(() => (globalThis as any).__chart().yarns[0].color as string);
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
  assert.ok(g! > 200 && r! < 60 && b! < 60, `the picker gave ${colour}, not a full green`);
  await page.keyboard.press('Escape');
  await page.locator('tesk-color-picker').waitFor({ state: 'detached' });

  // An Arabic yarn name typed into its field is kept as typed.
  const name = page.locator(`${PANEL} .yarn[data-yarn="${yarnId}"] input.name`);
  await name.click({ clickCount: 3 });
  await page.keyboard.press('Control+a');
  await page.keyboard.type('صوف أخضر ٢');
  await page.keyboard.press('Enter');
  await page.waitForFunction(
    (id) => (globalThis as any).__chart().yarns.find((y: any) => y.id === id).name === 'صوف أخضر ٢',
    yarnId,
  );
  await frame(page);
  assert.equal(await name.inputValue(), 'صوف أخضر ٢');

  // The written instructions are English: their lines run left to right in the Arabic dialog.
  await page.evaluate(() => (globalThis as any).__service('TESK_INSTRUCTIONS_MODAL@1').show());
  const preview = page.locator('tesk-instructions-modal pre.preview');
  await preview.filter({ hasText: 'Row' }).waitFor();
  const [lineStart, previewStart] = await preview.evaluate((pre) => {
    const range = document.createRange();
    range.selectNodeContents(pre);
    return [range.getClientRects()[0]!.left, pre.getBoundingClientRect().left];
  });
  assert.ok(lineStart - previewStart < 20, `the first line starts ${lineStart - previewStart} px into the preview`);
  await page.keyboard.press('Escape');
  await preview.waitFor({ state: 'detached' });

  // Numbers the page writes itself use Latin digits; only the typed name holds Arabic ones.
  await showPanelTab(page, 'tracker');
  const shown = (await pageText(page)).replace('صوف أخضر ٢', '');
  assert.equal(ARABIC_INDIC_DIGITS.exec(shown), null, 'a number is written in Arabic-Indic digits');
  assert.match((await page.locator(`${PANEL} #tracker-position`).textContent()) ?? '', /\b1\b.*\b32\b/);

  await chooseLanguage(page, 'en');
  assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]), [
    'en',
    'ltr',
  ]);
  await showPanelTab(page, 'charting');
  const restored = await layout();
  for (const part of ['panel', 'strip', 'fold', 'title', 'popover'] as const) near(restored[part], english[part], part);
  assert.ok(!consoleLines.some((line) => line.startsWith('pageerror')), consoleLines.join('\n'));
});

test("the tracker's ArrowLeft steps forward right to left, and its buttons' arrows point the way of their keys", async () => {
  await chooseLanguage(page, 'ar');
  await showPanelTab(page, 'tracker');
  await page.evaluate(() => (globalThis as any).__chart().resize({ castOnWidth: 12, numRows: 4 }));
  await page.click(`${PANEL} tesk-panel-tracker #tracker-toggle`);
  await page.click(`${PANEL} tesk-panel-tracker tesk-section[section-id="tracker-settings"] .section-header`);
  await page.click(`${PANEL} tesk-panel-tracker #tracker-groups`);
  const position = () => page.evaluate(() => (globalThis as any).__canvas().trackerStitchPos as number);
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  await frame(page);
  assert.equal(await position(), 2);
  await page.keyboard.press('ArrowRight');
  await frame(page);
  assert.equal(await position(), 1);

  const label = (id: string) => page.locator(`${PANEL} tesk-panel-tracker #${id}`).getAttribute('label');
  const button = (id: string) => boxOf(page.locator(`${PANEL} tesk-panel-tracker #${id}`));
  // "Next" points left, the way ArrowLeft moves, and stands left of "Prev".
  assert.match((await label('tracker-next-stitch')) ?? '', /←$/);
  assert.match((await label('tracker-prev-stitch')) ?? '', /^→/);
  assert.match((await label('tracker-next-group')) ?? '', /⇐$/);
  assert.match((await label('tracker-prev-group')) ?? '', /^⇒/);
  assert.ok((await button('tracker-next-stitch')).x < (await button('tracker-prev-stitch')).x);
  // The side of the row tells the chart's working direction and keeps its arrow.
  assert.match((await page.locator(`${PANEL} tesk-panel-tracker .side`).first().textContent()) ?? '', /←/);

  await chooseLanguage(page, 'en');
  await page.keyboard.press('ArrowLeft');
  await frame(page);
  assert.equal(await position(), 0);
  assert.match((await label('tracker-next-stitch')) ?? '', /→$/);
  assert.match((await label('tracker-prev-group')) ?? '', /^⇐/);
});
