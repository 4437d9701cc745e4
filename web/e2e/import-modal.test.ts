// The import dialog in the built page, reached from the save dialog and fed by a real paste:
// counts and the row repeat, one undo step, the lines not read and the warnings in the design
// system's alert, a 2 MiB paste of long rows that the box takes while it answers, a paste past
// the limit refused, the row cap, a hostile token that stays text, and a reopened dialog that
// starts empty.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { BrowserContext, Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { dialogButton, expectDialogs, frame, openApp } from './modal-page.ts';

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

const MODAL = 'tesk-import-modal';
const PATTERN = 'Row 1 (RS): K2, p3, *k1, p1, repeat from *.\nRow 2: P2, k3, *p1, k1, repeat from *.';

async function withImport(run: (page: Page, context: BrowserContext) => Promise<void>): Promise<void> {
  const context = await chrome.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: served.origin });
  const page = await context.newPage();
  const lines = recordConsole(page);
  try {
    await openApp(page, served.origin);
    await openImport(page);
    await run(page, context);
    assert.deepEqual(
      lines.filter((line) => line.startsWith('pageerror') || line.includes('no parser worker')),
      [],
      'no page error, and the parses ran in the parser worker',
    );
  } catch (error) {
    throw new Error(`${(error as Error).message}\npage said:\n${lines.join('\n')}`, { cause: error });
  } finally {
    await context.close();
  }
}

async function openImport(page: Page): Promise<void> {
  await page.locator('tesk-toolbar [data-id="save"]').click();
  await dialogButton(page, 'tesk-save-modal', 'Import Written Instructions').click();
  await expectDialogs(page, [MODAL]);
}

/** Puts the text on the clipboard and pastes it into the dialog's text area with Ctrl+V. */
async function paste(page: Page, text: string): Promise<void> {
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await page.locator(`${MODAL} textarea`).click();
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Control+v');
}

const chartRows = (page: Page) =>
  page.evaluate(() => {
    const chart = (globalThis as any).__chart();
    return { rows: chart.numRows as number, width: chart.numStitches as number, mode: chart.knittingMode as string };
  });

test('a pasted pattern parses into counts; two repeats import as one undo step', async () => {
  await withImport(async (page) => {
    const before = await chartRows(page);
    await paste(page, PATTERN);
    await dialogButton(page, MODAL, 'Parse').click();
    await page.locator(`${MODAL} .results`).waitFor();
    assert.match((await page.locator(`${MODAL} .results`).textContent())!, /2 rows parsed/);
    assert.equal(await page.locator(`${MODAL} tolva-button[data-count]`).count(), 20);
    const chosen = await page.locator(`${MODAL} tolva-button[data-count][toggled]`).getAttribute('data-count');
    assert.equal(await page.locator(`${MODAL} tolva-button.suggested`).getAttribute('data-count'), chosen);
    await page.locator(`${MODAL} tolva-button[data-count="13"]`).click();
    await page.locator(`${MODAL} tolva-button[data-repeat="2"]`).click();
    assert.match((await page.locator(`${MODAL} .results`).textContent())!, /4 total rows/);
    await dialogButton(page, MODAL, 'Import').click();
    await expectDialogs(page, []);
    assert.deepEqual(await chartRows(page), { rows: 4, width: 13, mode: before.mode });
    await frame(page);
    await page.keyboard.press('Control+z');
    await page.waitForFunction((rows) => (globalThis as any).__chart().numRows === rows, before.rows);
    await openImport(page);
    assert.equal(await page.locator(`${MODAL} textarea`).inputValue(), '', 'a reopened dialog starts empty');
  });
});

test("warnings come back in the design system's alert and a hostile token stays text; lines not read are counted", async () => {
  await withImport(async (page) => {
    const hostile = '<img/src=x/onerror=__pwned=1>{count}';
    await paste(
      page,
      `Back\nRow 1: k4, ${hostile}, p4.\nRow 2: k3.\nRow 3: Work in patt as set.\nRep Rows 1-3 once more.`,
    );
    await dialogButton(page, MODAL, 'Parse').click();
    const warning = page.locator(`${MODAL} .warnings li`).first();
    await warning.waitFor();
    const warnings = (await page.locator(`${MODAL} .warnings li`).allTextContents()).map((w) => w.trim());
    assert.ok(warnings.includes('Line 1 was not read (no row number): "Back"'), warnings.join('\n'));
    assert.ok(warnings.includes('Line 5 was not read (no row number): "Rep Rows 1-3 once more."'), warnings.join('\n'));
    assert.ok(warnings.includes(`Row 1: Unrecognized stitch: "${hostile}"`), warnings.join('\n'));
    assert.ok(warnings.includes('Row 3 has no recognizable stitches'), warnings.join('\n'));
    assert.equal(
      (await page.locator(`${MODAL} [data-summary="lines-not-read"]`).textContent())!.trim(),
      'Lines not read: 2 (each is named in the warnings)',
    );
    assert.equal(
      (await page.locator(`${MODAL} [data-summary="empty-rows"]`).textContent())!.trim(),
      'Rows with no stitch read, imported empty: 1',
    );
    assert.equal(await page.locator(`${MODAL} img`).count(), 0);
    if (process.env.TESK_SHOTS) await page.screenshot({ path: `${process.env.TESK_SHOTS}/import-summary.png` });
    const nativeAlerts: string[] = [];
    page.on('dialog', (dialog) => {
      nativeAlerts.push(dialog.message());
      void dialog.accept();
    });
    await dialogButton(page, MODAL, 'Import').click();
    await expectDialogs(page, []);
    const alert = page.locator('tolva-alert-dialog');
    await alert.waitFor();
    assert.match((await alert.evaluate((a) => (a as any).message as string))!, /^Import completed with warnings:\n/);
    if (process.env.TESK_SHOTS) await page.screenshot({ path: `${process.env.TESK_SHOTS}/import-warnings.png` });
    assert.deepEqual(nativeAlerts, [], 'no browser alert');
    await page.locator('tolva-alert-dialog tolva-button').click();
    await alert.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => (globalThis as any).__pwned), undefined);

    await openImport(page);
    await paste(page, 'Row 1: k4.');
    await dialogButton(page, MODAL, 'Parse').click();
    await page.locator(`${MODAL} .results`).waitFor();
    await page.locator(`${MODAL} textarea`).press('End');
    await page.keyboard.type(' ');
    await page.locator(`${MODAL} .results`).waitFor({ state: 'detached' });
    await dialogButton(page, MODAL, 'Parse').waitFor();
  });
});

// 69 rows of some 30,000 characters each, the whole just under the importer's 2 MiB.
function longRows(): string {
  const unit = 'k2, p3, k1, p1, ';
  return Array.from({ length: 69 }, (_, i) => `Row ${i + 1}: ${unit.repeat(1890)}k1.`).join('\n');
}

test('a 2 MiB paste of long rows: the box takes it, keys arrive, the results show and typing clears them', async () => {
  await withImport(async (page) => {
    const text = longRows();
    assert.ok(text.length > 2_000_000 && text.length < 2 * 1024 * 1024, `${text.length} characters`);
    // The page as a right-to-left language lays it out.
    await page.evaluate(() => (document.documentElement.dir = 'rtl'));
    const area = page.locator(`${MODAL} textarea`);
    await paste(page, text);
    const shown = await area.evaluate(
      (element: HTMLTextAreaElement, length) =>
        new Promise<number>((done) => {
          const ends = performance.now() + 60_000;
          const check = () =>
            element.value.length >= length || performance.now() > ends
              ? done(element.value.length)
              : setTimeout(check, 100);
          check();
        }),
      text.length,
    );
    assert.equal(shown, text.length, 'the whole paste shows');
    assert.equal(await area.evaluate((element) => getComputedStyle(element).direction), 'ltr');

    await page.keyboard.press('Control+End');
    await page.keyboard.type(', k1');
    assert.equal((await area.inputValue()).slice(-7), 'k1., k1');
    for (let i = 0; i < 4; i++) await page.keyboard.press('Backspace');

    await dialogButton(page, MODAL, 'Parse').click();
    const results = page.locator(`${MODAL} .results`);
    await results.waitFor({ timeout: 60_000 });
    assert.match((await results.textContent()) ?? '', /69 rows parsed/);
    await area.focus();
    await page.keyboard.type('k');
    await results.waitFor({ state: 'detached' });
    assert.equal((await area.inputValue()).length, text.length + 1);
  });
});

test("a paste past the importer's 2 MiB is refused before the text area takes it, and says so", async () => {
  await withImport(async (page) => {
    await paste(page, 'Row 1: k4.\n'.repeat(200_000));
    const refusal = page.locator(`${MODAL} [data-refused="paste"]`);
    await refusal.waitFor();
    assert.match((await refusal.textContent())!, /longer than 2 MiB.*nothing was pasted/);
    assert.equal(await page.locator(`${MODAL} textarea`).inputValue(), '');
    await paste(page, 'Row 1: k4.');
    await refusal.waitFor({ state: 'detached' });
    assert.equal(await page.locator(`${MODAL} textarea`).inputValue(), 'Row 1: k4.');
  });
});

test('more than 2000 rows after the repeat stop before the command, and a blank paste cannot parse', async () => {
  await withImport(async (page) => {
    const revision = await page.evaluate(() => (globalThis as any).__chart().revision);
    const text = Array.from({ length: 1500 }, (_, i) => `Row ${i + 1}: k4.`).join('\n');
    await paste(page, text);
    await dialogButton(page, MODAL, 'Parse').click();
    await page.locator(`${MODAL} .results`).waitFor();
    await page.locator(`${MODAL} tolva-button[data-repeat="2"]`).click();
    await dialogButton(page, MODAL, 'Import').click();
    await page.locator(`${MODAL} .error`).waitFor();
    assert.equal(
      await page.locator(`${MODAL} .error`).textContent(),
      'Charts are limited to 2000 rows; this import has 3000.',
    );
    await expectDialogs(page, [MODAL]);
    assert.equal(await page.evaluate(() => (globalThis as any).__chart().revision), revision);
    await paste(page, '   ');
    assert.equal(await dialogButton(page, MODAL, 'Parse').getAttribute('disabled'), '');
    await page.keyboard.press('Escape');
    await expectDialogs(page, []);
  });
});
