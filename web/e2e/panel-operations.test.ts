// The operations tab in the built page, driven by real mouse and keyboard input: the target
// line, each operation on a marquee selection through its button or popover, disabled
// buttons with their reasons, a new pattern saved from the selection and selected on its
// page, and a chart from a file with an unknown stitch and hostile custom texts.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { at, frame, openCanvas, run } from './canvas-page.ts';
import { launchBrowser, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { openPanelTab, panelShot, settled } from './panel-ops-page.ts';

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

const HELPERS = `
  globalThis.__row = (row, c0, c1) => {
    const chart = globalThis.__chart();
    const out = [];
    for (let c = c0; c < c1; c++) {
      const cell = chart.getCell(c, row);
      out.push(cell.type === 'stitch' ? cell.stitchId : cell.type);
    }
    return out.join(' ');
  };
  globalThis.__colours = (row, c0, c1) => {
    const chart = globalThis.__chart();
    const out = [];
    for (let c = c0; c < c1; c++) {
      const cell = chart.getCell(c, row);
      out.push(cell.type === 'stitch' ? chart.yarns.find((y) => y.id === cell.yarnId).color : '-');
    }
    return out.join(' ');
  };
`;

const ops = (page: Page) => page.locator('tesk-panel-operations');
const opButton = (page: Page, command: string) => ops(page).locator(`tolva-button[data-op="${command}"]`);
const popover = (page: Page, id: string) => page.locator(`tesk-ops-popover-body[data-popover="${id}"]`);
const row = (page: Page, r: number, c0 = 0, c1 = 4) =>
  page.evaluate(([a, b, c]) => (globalThis as any).__row(a, b, c) as string, [r, c0, c1]);
const colours = (page: Page, r: number, c0 = 0, c1 = 4) =>
  page.evaluate(([a, b, c]) => (globalThis as any).__colours(a, b, c) as string, [r, c0, c1]);
const targetText = (page: Page) => ops(page).locator('[data-field="target"]').textContent();

const rowIs = async (page: Page, r: number, expected: string, c0 = 0, c1 = 4) =>
  assert.equal(
    await settled(
      () => row(page, r, c0, c1),
      (v) => v === expected,
    ),
    expected,
  );
const coloursAre = async (page: Page, r: number, expected: string) =>
  assert.equal(
    await settled(
      () => colours(page, r),
      (v) => v === expected,
    ),
    expected,
  );

async function open(page: Page): Promise<void> {
  await openCanvas(page, served.origin);
  await page.evaluate(HELPERS);
  // Row 0 holds four distinct stitches; rows 1 and 2 plain knits.
  await page.evaluate(() => {
    const chart = (globalThis as any).__chart();
    const yarn = chart.yarns[0].id;
    chart.batch(() => {
      ['purl', 'k2tog', 'ssk', 'yo'].forEach((id, col) => chart.setStitch(col, 0, id, yarn));
      for (let r = 1; r < 3; r++) for (let col = 0; col < 4; col++) chart.setStitch(col, r, 'knit', yarn);
    });
  });
  await openPanelTab(page, 'operations');
}

/** A marquee drag with the select tool from one cell to another. */
async function select(page: Page, from: [number, number], to: [number, number]): Promise<void> {
  assert.equal(await run(page, 'tesk.canvas.setTool', 'select'), 'ok');
  const a = await at(page, ...from);
  const b = await at(page, ...to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 3 });
  await page.mouse.move(b.x, b.y, { steps: 3 });
  await page.mouse.up();
  await frame(page);
}

async function openPopover(page: Page, command: string, id: string): Promise<void> {
  await opButton(page, command).click();
  await popover(page, id).waitFor();
}

async function submit(page: Page, id: string, submitId: string): Promise<void> {
  await popover(page, id).locator(`[data-submit="${submitId}"]`).click();
  await popover(page, id).waitFor({ state: 'detached' });
  await frame(page);
}

test('each operation on a selection, through its button or popover', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await open(page);

  // Nothing selected: the line says so, muted, and the buttons are disabled with their reason.
  assert.equal(await targetText(page), 'Nothing selected');
  assert.equal(await ops(page).locator('[data-field="target"][data-muted]').count(), 1);
  assert.equal(await opButton(page, 'tesk.selection.reverseColumns').getAttribute('disabled'), '');
  assert.notEqual(await opButton(page, 'tesk.selection.reverseColumns').getAttribute('title'), '');

  await select(page, [0, 0], [3, 2]);
  assert.equal(await targetText(page), 'Selection · 4 × 3');
  // Row 0 consumes more loops than it makes: reversing rows is refused, and the button says why.
  const flipRows = opButton(page, 'tesk.selection.flipRows');
  assert.equal(await flipRows.getAttribute('disabled'), '');
  assert.ok((await flipRows.getAttribute('title'))!.length > 0);

  await opButton(page, 'tesk.selection.reverseColumns').click();
  await frame(page);
  await rowIs(page, 0, 'yo ssk k2tog purl');

  // Shift by one column, typed by keyboard.
  await openPopover(page, 'tesk.selection.shift', 'shift');
  await popover(page, 'shift').locator('[data-axis="cols"]').click();
  await popover(page, 'shift').locator('[data-field="shift-amount"]').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('1');
  await submit(page, 'shift', 'shift');
  assert.notEqual(
    await settled(
      () => row(page, 0),
      (v) => v !== 'yo ssk k2tog purl',
    ),
    'yo ssk k2tog purl',
  );

  // Fill colour from the palette, then replace that colour: the same colour keeps Replace off.
  await openPopover(page, 'tesk.selection.fillColor', 'fill-colour');
  await popover(page, 'fill-colour').locator('[data-field="fill-palette"] [data-color="#1e88e5"]').click();
  await submit(page, 'fill-colour', 'fill-colour');
  await coloursAre(page, 1, '#1e88e5 #1e88e5 #1e88e5 #1e88e5');

  await openPopover(page, 'tesk.selection.replace', 'replace');
  await popover(page, 'replace').locator('[data-mode="colour"]').click();
  await popover(page, 'replace').locator('[data-field="replace-palette"] [data-color="#1e88e5"]').click();
  assert.equal(await popover(page, 'replace').locator('[data-submit="replace-colour"]').getAttribute('disabled'), '');
  await popover(page, 'replace').locator('[data-field="replace-palette"] [data-color="#e53935"]').click();
  await submit(page, 'replace', 'replace-colour');
  await coloursAre(page, 2, '#e53935 #e53935 #e53935 #e53935');

  // Fill with a stitch chosen among every library glyph.
  await openPopover(page, 'tesk.selection.fillStitch', 'fill-stitch');
  await popover(page, 'fill-stitch').locator('[data-stitch="purl"]').click();
  assert.equal(
    await popover(page, 'fill-stitch').locator('[data-submit="fill-stitch"]').getAttribute('label'),
    'Fill Selection Stitch',
  );
  await submit(page, 'fill-stitch', 'fill-stitch');
  await rowIs(page, 1, 'purl purl purl purl');

  // Replace a stitch: only stitches as wide as the one replaced can be chosen.
  await openPopover(page, 'tesk.selection.replace', 'replace');
  await popover(page, 'replace').locator('[data-mode="stitch"]').click();
  const to = popover(page, 'replace').locator('[data-field="replace-to"]');
  assert.equal(await to.locator('[data-stitch="2/2 LC"][data-disallowed]').count(), 1);
  assert.equal(await to.locator('[data-stitch="purl"][data-disallowed]').count(), 1);
  await to.locator('[data-stitch="2/2 LC"]').click({ force: true });
  assert.equal(await popover(page, 'replace').locator('[data-submit="replace-stitch"]').getAttribute('disabled'), '');
  await to.locator('[data-stitch="ktbl"]').click();
  await panelShot(page, 'operations-replace');
  await submit(page, 'replace', 'replace-stitch');
  await rowIs(page, 2, 'ktbl ktbl ktbl ktbl');

  await opButton(page, 'tesk.selection.flipSide').click();
  await frame(page);
  await rowIs(page, 2, 'ptbl ptbl ptbl ptbl');

  // Rotating a 4 × 3 block turns it about its centre.
  await opButton(page, 'tesk.selection.rotate').click();
  await frame(page);
  assert.equal(
    await settled(
      async () => (await targetText(page)) ?? '',
      (v) => v === 'Selection · 3 × 4',
    ),
    'Selection · 3 × 4',
  );

  // The clipboard as target: empty, muted, and the operations are off.
  await ops(page).locator('tolva-select[data-field="scope"]').click();
  await page.getByRole('option', { name: 'Clipboard', exact: true }).click();
  await frame(page);
  assert.equal(await targetText(page), 'Clipboard empty');
  assert.equal(await opButton(page, 'tesk.selection.rotate').getAttribute('disabled'), '');
  await page.close();
});

test('a new pattern from the selection is selected on its page and fills; deleting it clears the choice', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await open(page);
  const section = ops(page).locator('tesk-section[section-id="ops-patterns"]');
  await section.locator('.section-header').click();
  const newPattern = section.locator('tolva-button[data-action="new-pattern"]');
  const fill = section.locator('tolva-button[data-action="fill-pattern"]');
  assert.equal(await newPattern.getAttribute('disabled'), '');

  await select(page, [0, 1], [3, 2]);
  await newPattern.click();
  const selected = section.locator('.pattern-tile[data-selected]');
  await selected.waitFor();
  const id = await page.evaluate(
    () => (globalThis as any).__service('TESK_PATTERN_LIBRARY@1').custom().at(-1).id as string,
  );
  const position = await page.evaluate(
    (i) =>
      (globalThis as any)
        .__service('TESK_PATTERN_LIBRARY@1')
        .all()
        .findIndex((p: { id: string }) => p.id === i) as number,
    id,
  );
  const pages = await page.evaluate(() =>
    Math.ceil((globalThis as any).__service('TESK_PATTERN_LIBRARY@1').all().length / 6),
  );
  assert.equal(
    await section.locator('.pattern-pager .prop-label').textContent(),
    `${Math.floor(position / 6) + 1} / ${pages}`,
  );
  assert.equal(await selected.locator('.pattern-custom-corner').count(), 1);
  assert.equal(await fill.getAttribute('disabled'), null);
  // The saved notice stands left of the panel, off its tab strip and title.
  await page.locator('body > tolva-snackbar .note', { hasText: 'Saved' }).waitFor();
  const notices = (await page.locator('body > tolva-snackbar').boundingBox())!;
  const panel = (await page.locator('tesk-properties-panel .column').boundingBox())!;
  assert.ok(
    notices.x + notices.width <= panel.x,
    `the notices ${JSON.stringify(notices)} cover the panel ${JSON.stringify(panel)}`,
  );
  await panelShot(page, 'operations-new-pattern');

  await page.evaluate((i) => (globalThis as any).__service('TESK_PATTERN_LIBRARY@1').remove(i), id);
  await section.locator('.pattern-tile[data-selected]').waitFor({ state: 'detached' });
  assert.equal(await fill.getAttribute('disabled'), '');
  await page.close();
});

test('a chart with an unknown stitch and hostile custom texts keeps the tab working', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await open(page);
  const hostile = '<img src=x onerror="globalThis.__pwned=1">{count}';
  await page.evaluate((name) => {
    const chart = (globalThis as any).__chart();
    const data = chart.serialize();
    const knit = chart.stitchLibrary.get('knit');
    data.customStitches = [{ ...knit, id: 'mine', name, abbreviation: name, symbol: name }];
    data.rows[0][0] = { s: 'mystery', y: data.yarns[0].id };
    data.rows[0][1] = { s: 'mine', y: data.yarns[0].id };
    chart.deserialize(data);
  }, hostile);
  await frame(page);

  await select(page, [0, 0], [1, 0]);
  await openPopover(page, 'tesk.selection.replace', 'replace');
  const from = popover(page, 'replace').locator('[data-field="replace-from"]');
  // The unknown stitch is listed by its id and can become any one-wide stitch.
  assert.equal(
    await from
      .locator('[data-stitch="mystery"]')
      .textContent()
      .then((t) => t?.trim()),
    'mystery',
  );
  assert.equal(await from.locator('[data-stitch="mine"]').getAttribute('title'), `${hostile} — ${hostile}`);
  await from.locator('[data-stitch="mystery"]').click();
  await popover(page, 'replace').locator('[data-field="replace-to"] [data-stitch="purl"]').click();
  await submit(page, 'replace', 'replace-stitch');
  await rowIs(page, 0, 'purl mine', 0, 2);

  // The custom stitch's texts show as written in the palette too, never as markup.
  await openPanelTab(page, 'charting');
  await page.locator('tesk-stitch-palette [data-group="even"]').click();
  const mine = page.locator('tesk-stitch-palette [data-stitch="mine"]');
  assert.equal(await mine.locator('.short-label').textContent(), hostile);
  assert.equal(await page.locator('img[src="x"]').count(), 0);
  assert.equal(await page.evaluate(() => (globalThis as any).__pwned), undefined);
  await page.close();
});

test('the palette and a popover read in both themes', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await open(page);
  await select(page, [0, 0], [3, 2]);
  const lightness = (css: string) => {
    const [r, g, b] = (css.match(/[\d.]+/g) ?? []).map(Number);
    return (0.2126 * r! + 0.7152 * g! + 0.0722 * b!) / 255;
  };
  for (const theme of ['light', 'dark'] as const) {
    assert.equal(await run(page, 'tesk.view.setTheme', theme), 'ok');
    await openPanelTab(page, 'charting');
    await page.locator('tesk-stitch-palette [data-group="cable"]').click();
    await panelShot(page, `stitch-palette-${theme}`);
    await openPanelTab(page, 'operations');
    await openPopover(page, 'tesk.selection.fillColor', 'fill-colour');
    // The popover's texts against its own surface, which follows the theme.
    const [text, surface] = await popover(page, 'fill-colour').evaluate((body) => {
      const panel = body.closest('.tolva-popover-portal-panel')!;
      return [getComputedStyle(body).color, getComputedStyle(panel).backgroundColor];
    });
    await panelShot(page, `operations-fill-colour-${theme}`);
    assert.ok(Math.abs(lightness(text) - lightness(surface)) > 0.4, `${theme}: ${text} on ${surface}`);
    await opButton(page, 'tesk.selection.fillColor').click();
    await popover(page, 'fill-colour').waitFor({ state: 'detached' });
  }
  await page.close();
});
