// The welcome dialog in the built page: shown once the splash has gone, its "NEW" badge by the
// page's clock and the stored dates, the quick settings and the language picker taking effect
// while it stays open, New Chart with undo, Get Started, and a page without a splash.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { expectDialogs, frame, openApp } from './modal-page.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  // The same page without the boot splash.
  const index = readFileSync(join(served.folder, 'index.html'), 'utf8');
  const bare = index.replace(/<div data-tesk-startup-modal[\s\S]*<\/div>\s*<\/body>/, '</body>');
  assert.notEqual(bare, index);
  writeFileSync(join(served.folder, 'no-splash.html'), bare);
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const START = 'tesk-start-modal';

async function withStart(run: (page: Page, lines: string[]) => Promise<void>, width = 1280): Promise<void> {
  const page = await chrome.browser.newPage({ viewport: { width, height: 800 } });
  const lines = recordConsole(page);
  try {
    await page.clock.setFixedTime(new Date('2026-10-05T12:00:00'));
    await openApp(page, served.origin, { keepStart: true });
    await run(page, lines);
  } catch (error) {
    throw new Error(`${(error as Error).message}\npage said:\n${lines.join('\n')}`, { cause: error });
  } finally {
    await page.close();
  }
}

const storedSetting = (page: Page, key: string) =>
  page.evaluate((k) => (globalThis as any).__settings().get(k) as string | null, key);

const installSettings = (page: Page) =>
  page.evaluate(() => {
    const slot = Symbol.for('tesk.app-settings');
    (globalThis as any).__settings = () => (globalThis as any)[slot];
  });

test('the welcome dialog shows after the splash with its badge, keeps the dates, and Get Started closes it', async () => {
  await withStart(async (page, lines) => {
    await installSettings(page);
    await expectDialogs(page, [START]);
    const title = page.locator(`${START} h2`);
    assert.equal((await title.textContent())?.replace(/\s+/g, ' ').trim(), 'Welcome back to Morvale Tesk');
    assert.equal(
      await page.locator(`${START} h2 .brand`).evaluate((el) => getComputedStyle(el).fontFamily),
      '"Harvel Display Regular", serif',
    );
    await page.locator(`${START} .pill`).waitFor();
    assert.equal(await page.locator(`${START} .pill`).textContent(), 'NEW');
    assert.deepEqual(
      await page
        .locator(`${START} .date`)
        .evaluateAll((dates) => dates.map((d) => d.textContent!.replace(/\s+/g, ' ').trim())),
      ['October 3, 2026 NEW', 'August 21, 2026', 'August 13, 2026', 'August 7, 2026'],
      'no video address in this build, so no tutorial entry',
    );
    assert.equal(await page.locator(`${START} a`).count(), 0);
    assert.equal(await storedSetting(page, 'tesk-announcements-seen-through'), '2026-10-03');
    assert.equal(await storedSetting(page, 'tesk-announcement-first-seen-on'), '2026-10-05');
    await page.mouse.click(6, 6);
    await frame(page);
    await expectDialogs(page, [START]);
    await page.locator(`${START} tolva-button[label="Get Started"]`).click();
    await expectDialogs(page, []);
    assert.ok(lines.some((line) => line.includes('activated — start modal shown')));
  });
});

test('the NEW badge reads at 4.5:1 or more on its card in the light and the dark theme', async () => {
  await withStart(async (page) => {
    await page.locator(`${START} .pill`).waitFor();
    for (const theme of ['light', 'dark'] as const) {
      await page.evaluate(
        (mode) => (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand('tesk.view.setTheme', mode),
        theme,
      );
      await frame(page);
      const [contrast, detail] = await page.locator(`${START} .pill`).evaluate((pill) => {
        const parse = (text: string) => {
          const m = /rgba?\(([\d.]+)[ ,]+([\d.]+)[ ,]+([\d.]+)(?:[ ,/]+([\d.]+))?\)/.exec(text)!;
          return [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])] as const;
        };
        const over = (top: readonly number[], bottom: readonly number[]) =>
          [0, 1, 2].map((i) => top[i]! * top[3]! + bottom[i]! * (1 - top[3]!));
        const luminance = (rgb: number[]) => {
          const [r, g, b] = rgb.map((c) => {
            const s = c / 255;
            return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
          });
          return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
        };
        // The pill's tint over the first painted background beneath it (the announcements card).
        let card: Element | null = pill.parentElement;
        while (card && parse(getComputedStyle(card).backgroundColor)[3] === 0) card = card.parentElement;
        const cardBg = parse(getComputedStyle(card!).backgroundColor);
        const under = over(parse(getComputedStyle(pill).backgroundColor), cardBg.slice(0, 3));
        const ink = over(parse(getComputedStyle(pill).color), under);
        const [l1, l2] = [luminance(ink), luminance(under)].sort((a, b) => b - a);
        return [(l1! + 0.05) / (l2! + 0.05), `${getComputedStyle(pill).color} on ${under.map(Math.round)}`];
      });
      assert.ok(contrast >= 4.5, `${theme}: the badge contrasts ${contrast.toFixed(2)}:1 (${detail})`);
    }
  });
});

test('quick settings and the language take effect while the dialog stays open', async () => {
  await withStart(async (page) => {
    await installSettings(page);
    const selects = page.locator(`${START} tolva-select`);
    await selects.nth(0).click();
    await page.locator(START).getByRole('option', { name: 'Metric' }).click();
    await page.waitForFunction(() => (globalThis as any).__chart().gauge.unit === 'cm');
    assert.equal(await storedSetting(page, 'tesk-measurement-system'), 'cm');
    await selects.nth(1).click();
    await page.locator(START).getByRole('option', { name: 'Bars' }).click();
    await page.waitForFunction(() => (globalThis as any).__settings().get('tesk-symbol-style') === 'classic');
    // A change made elsewhere moves the dialog's select too.
    await page.evaluate(() =>
      (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand('tesk.view.setSymbolStyle', 'v2'),
    );
    await page.waitForFunction(
      () =>
        (document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-start-modal') as any).symbolStyle === 'v2',
    );
    await page.locator(`${START} ui-locale-picker button`).click();
    await page.locator('ui-locale-dropdown button[lang="de"]').click();
    await page.waitForFunction(() => document.documentElement.lang === 'de');
    await page.waitForFunction(
      () =>
        document
          .querySelector('tesk-app')!
          .shadowRoot!.querySelector('tesk-start-modal')!
          .shadowRoot!.querySelector('h2')!
          .textContent!.replace(/\s+/g, ' ')
          .trim() === 'Willkommen zurück bei Morvale Tesk',
    );
    await expectDialogs(page, [START]);
  });
});

test('New Chart resets without asking and closes; Ctrl+Z brings the chart back', async () => {
  await withStart(async (page) => {
    await page.evaluate(() => (globalThis as any).__chart().resizeRows(9));
    await page.locator(`${START} tolva-button[label="New Chart"]`).click();
    await expectDialogs(page, []);
    await page.waitForFunction(() => (globalThis as any).__chart().numRows !== 9);
    await frame(page);
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => (globalThis as any).__chart().numRows === 9);
  });
});

test('the badge shows on the two days after the first sighting, not on the third, and a narrow window hides the announcements', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 700, height: 800 } });
  try {
    for (const [date, badge] of [
      ['2026-10-05T09:00:00', true],
      ['2026-10-07T23:00:00', true],
      ['2026-10-08T08:00:00', false],
    ] as const) {
      await page.clock.setFixedTime(new Date(date));
      await openApp(page, served.origin, { keepStart: true });
      await installSettings(page);
      await page.waitForFunction(
        () => (document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-start-modal') as any)?.registry,
      );
      await frame(page);
      assert.equal(await page.locator(`${START} .pill`).count(), badge ? 1 : 0, date);
      assert.equal(await page.locator(`${START} .announcements`).isVisible(), false);
      assert.equal(await storedSetting(page, 'tesk-announcement-first-seen-on'), '2026-10-05');
      await page.evaluate(() => (globalThis as any).__settings().flush());
    }
  } finally {
    await page.close();
  }
});

test('a page without the boot splash still shows the interface, without the welcome dialog', async () => {
  const page = await chrome.browser.newPage();
  const lines = recordConsole(page);
  try {
    await page.goto(`${served.origin}/no-splash.html`);
    await page.waitForFunction(() => document.querySelector('tesk-app')?.shadowRoot?.querySelector('tesk-toolbar'));
    assert.equal(await page.locator(START).count(), 0);
    assert.ok(
      lines.some((line) => line.includes('no startup modal found in DOM')),
      lines.join('\n'),
    );
  } finally {
    await page.close();
  }
});

test('a document opened from outside while the welcome dialog is up closes it and is what shows', async () => {
  await withStart(async (page) => {
    await expectDialogs(page, [START]);
    // A .tesk of 7 rows, handed over as the desktop shell hands a file from the command line,
    // a second launch or the file manager.
    const { saved, opened } = await page.evaluate(async () => {
      const kernel = (globalThis as any).__kernel;
      const chart = kernel.consume({ id: 'TESK_CHART_STATE@1' });
      const lifecycle = kernel.consume({ id: 'TESK_DOCUMENT_LIFECYCLE@1' });
      const before = { width: chart.numStitches, rows: chart.numRows };
      chart.resize({ castOnWidth: 13, numRows: 7 });
      const saved = { width: chart.numStitches, rows: chart.numRows };
      const blob = await lifecycle.saveDocument();
      chart.resize({ castOnWidth: before.width, numRows: before.rows });
      await kernel
        .consume({ id: 'SYSTEM_COMMANDS@1' })
        .executeCommand('tesk.file.openFromSystem', new File([blob], 'shawl.tesk'));
      return { saved, opened: { width: chart.numStitches, rows: chart.numRows } };
    });
    assert.deepEqual(opened, saved);
    assert.equal(opened.rows, 7);
    await expectDialogs(page, []);
    await frame(page);
    if (process.env.TESK_SHOTS) await page.screenshot({ path: `${process.env.TESK_SHOTS}/start-file-opened.png` });
  });
});
