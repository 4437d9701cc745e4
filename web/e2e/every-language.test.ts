// Every language of the page chosen through the welcome dialog's language button, with the
// dialog and the properties panel open: each shows its texts without a missing one, and the
// page logs no missing key and no error on the way.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { waitForKernel, launchBrowser, recordConsole, serveBuiltPage } from './harness.ts';
import type { LaunchedBrowser, ServedPage } from './harness.ts';
import { PANEL, chooseLanguage, pageText } from './language-page.ts';
import { LOCALE_INFO } from '../tesk/system-i18n/api.ts';

const DIALOG = 'tesk-start-modal';

let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;
let consoleLines: string[];

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
  page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  consoleLines = recordConsole(page);
  await page.goto(`${served.origin}/index.html`);
  await waitForKernel(page);
  await page.waitForSelector('[data-tesk-startup-modal]', { state: 'detached' });
  await page.locator(`${DIALOG} ui-locale-picker button`).waitFor();
  await page.locator(`${PANEL} tesk-panel-charting`).waitFor();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const MISSING_KEY = /missing (plural |select )?key/;

test('each language reads whole in the welcome dialog and the panel', async () => {
  const codes = [...LOCALE_INFO.map((info) => info.code).filter((code) => code !== 'en'), 'en'];
  const faults: string[] = [];
  for (const code of codes) {
    consoleLines.length = 0;
    await chooseLanguage(page, code, DIALOG);
    assert.equal(await page.locator(DIALOG).count(), 1, `the dialog closed on choosing ${code}`);
    const text = await pageText(page);
    const missing = text.match(/\[missing:[^\]]*\]/g) ?? [];
    faults.push(...missing.map((m) => `${code}: ${m}`));
    faults.push(
      ...consoleLines.filter((l) => MISSING_KEY.test(l) || l.startsWith('pageerror')).map((l) => `${code}: ${l}`),
    );
  }
  assert.deepEqual(faults, []);
});
