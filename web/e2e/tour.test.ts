// A scripted tour through every dialog in both themes, writing screenshots to build/tour/ for a
// person to look at. It asserts only that each dialog opened.
import { after, before, test } from 'node:test';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import {
  launchBrowser,
  repoRoot,
  serveBuiltPage,
  writePicture,
  type LaunchedBrowser,
  type ServedPage,
} from './harness.ts';
import { dialogButton, expectDialogs, frame, openApp } from './modal-page.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
const folder = join(repoRoot, 'build', 'tour');

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
  mkdirSync(folder, { recursive: true });
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

async function shoot(page: Page, name: string): Promise<void> {
  await frame(page);
  await writePicture(page, join(folder, `${name}.png`));
}

async function fromSave(page: Page, label: string, tag: string): Promise<void> {
  await page.locator('tesk-toolbar [data-id="save"]').click();
  await dialogButton(page, 'tesk-save-modal', label).click();
  await expectDialogs(page, [tag]);
}

for (const theme of ['light', 'dark'] as const) {
  test(`tour of the dialogs, ${theme}`, async () => {
    const context = await chrome.browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: served.origin });
    const page = await context.newPage();
    try {
      await page.clock.setFixedTime(new Date('2026-10-05T12:00:00'));
      await openApp(page, served.origin, { keepStart: true });
      await page.evaluate(
        (t) => (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand('tesk.view.setTheme', t),
        theme,
      );
      await shoot(page, `${theme}-1-start`);
      await dialogButton(page, 'tesk-start-modal', 'Get Started').click();
      await expectDialogs(page, []);

      await page.locator('tesk-toolbar [data-id="save"]').click();
      await expectDialogs(page, ['tesk-save-modal']);
      await shoot(page, `${theme}-2-save`);
      await dialogButton(page, 'tesk-save-modal', 'New Chart').click();
      await expectDialogs(page, ['tesk-reset-modal']);
      await shoot(page, `${theme}-3-reset`);
      await dialogButton(page, 'tesk-reset-modal', 'Cancel').click();

      await fromSave(page, 'Export as Text', 'tesk-instructions-modal');
      await page
        .locator('tesk-instructions-modal tesk-section[section-id="tesk-instructions-repeats"] .section-header')
        .click();
      await page.locator('tesk-instructions-modal pre').filter({ hasText: 'Row' }).waitFor();
      await shoot(page, `${theme}-4-instructions`);
      await page.keyboard.press('Escape');

      await fromSave(page, 'Import Written Instructions', 'tesk-import-modal');
      await page.evaluate(() =>
        navigator.clipboard.writeText(
          'Row 1 (RS): K2, p3, *k1, p1, repeat from *.\nRow 2: P2, k3, *p1, k1, repeat from *.\nRow 3: k2, m1, zz9.',
        ),
      );
      await page.locator('tesk-import-modal textarea').click();
      await page.keyboard.press('Control+v');
      await dialogButton(page, 'tesk-import-modal', 'Parse').click();
      await page.locator('tesk-import-modal .results').waitFor();
      await shoot(page, `${theme}-5-import`);
      await page.keyboard.press('Escape');

      await page.evaluate(() => (globalThis as any).__service('TESK_FEEDBACK_MODAL@1').show());
      await expectDialogs(page, ['tesk-feedback-modal']);
      await page.locator('tesk-feedback-modal #feedback-email').click();
      await page.keyboard.type('not an address');
      // This page has no feedback address: the picture shows Submit off and the dialog saying why.
      await shoot(page, `${theme}-6-feedback`);
      await page.keyboard.press('Escape');
      await expectDialogs(page, []);
    } finally {
      await context.close();
    }
  });
}
