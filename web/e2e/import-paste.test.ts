// A pasted instruction text just under the importer's 2 MiB, in 69 rows of some 30,000
// characters each, in the built page: the import box takes it, keys typed at its end arrive,
// a Parse shows its results, and typing again clears them; the rows run left to right also on
// a right-to-left page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { dialogButton, expectDialogs, openApp } from './modal-page.ts';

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

function longRows(): string {
  const unit = 'k2, p3, k1, p1, ';
  return Array.from({ length: 69 }, (_, i) => `Row ${i + 1}: ${unit.repeat(1890)}k1.`).join('\n');
}

test('a 2 MiB paste of long rows: the box takes it, keys arrive, the results show and typing clears them', async () => {
  const context = await chrome.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: served.origin });
  const page = await context.newPage();
  const lines = recordConsole(page);
  try {
    await openApp(page, served.origin);
    const text = longRows();
    assert.ok(text.length > 2_000_000 && text.length < 2 * 1024 * 1024, `${text.length} characters`);
    // The page as a right-to-left language lays it out.
    await page.evaluate(() => (document.documentElement.dir = 'rtl'));
    await page.locator('tesk-toolbar [data-id="save"]').click();
    await dialogButton(page, 'tesk-save-modal', 'Import Written Instructions').click();
    await expectDialogs(page, [MODAL]);
    const area = page.locator(`${MODAL} textarea`);
    await page.evaluate((t) => navigator.clipboard.writeText(t), text);
    await area.click();
    await page.keyboard.press('Control+v');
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

    await page.locator(`${MODAL} tolva-button[label="Parse"]`).click();
    const results = page.locator(`${MODAL} .results`);
    await results.waitFor({ timeout: 60_000 });
    assert.match((await results.textContent()) ?? '', /69/);
    await area.focus();
    await page.keyboard.type('k');
    await results.waitFor({ state: 'detached' });
    assert.equal((await area.inputValue()).length, text.length + 1);
    assert.deepEqual(
      lines.filter((line) => line.startsWith('pageerror') || line.includes('no parser worker')),
      [],
    );
  } catch (error) {
    throw new Error(`${(error as Error).message}\npage said:\n${lines.join('\n')}`, { cause: error });
  } finally {
    await context.close();
  }
});
