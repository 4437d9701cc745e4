// A scripted tour of the page in German, Russian, Arabic, Japanese and Vietnamese, writing
// screenshots to build/tour/ (the language in each name) for a person to look at for clipped,
// overflowing or untranslated text: the welcome dialog where the language is chosen, the
// toolbar and its structure fold-out, the panel's five tabs, and the dialogs. One page start
// per language; it asserts only that each step is reached.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { dismissStartDialog } from './canvas-page.ts';
import { launchBrowser, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { PANEL, chooseLanguage } from './language-page.ts';
import { expectDialogs, frame, openApp } from './modal-page.ts';
import { showPanelTab } from './panel-tabs-page.ts';
import { tourCamera } from './tour-page.ts';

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

// Each dialog as the editor opens it: a service's show() or the command behind its button.
const DIALOGS: { tag: string; open: string }[] = [
  { tag: 'tesk-save-modal', open: "__service('TESK_SAVE_MODAL@1').show()" },
  { tag: 'tesk-reset-modal', open: "__service('TESK_RESET_MODAL@1').show()" },
  { tag: 'tesk-instructions-modal', open: "__service('TESK_INSTRUCTIONS_MODAL@1').show()" },
  { tag: 'tesk-import-modal', open: "__service('TESK_IMPORT_MODAL@1').show()" },
  { tag: 'tesk-export-modal', open: "__service('SYSTEM_COMMANDS@1').executeCommand('tesk.file.exportModal', 'pdf')" },
  { tag: 'tesk-feedback-modal', open: "__service('TESK_FEEDBACK_MODAL@1').show()" },
  { tag: 'tesk-pattern-library-modal', open: "__service('TESK_PATTERN_LIBRARY_MODAL@1').show()" },
  { tag: 'tesk-color-catalog-modal', open: "__service('TESK_COLOR_CATALOG_MODAL@1').show()" },
];

async function tour(page: Page, code: string): Promise<void> {
  const shoot = tourCamera(page, `language-${code}`);
  await page.clock.setFixedTime(new Date('2026-10-05T12:00:00'));
  await openApp(page, served.origin, { keepStart: true });
  await chooseLanguage(page, code, 'tesk-start-modal');
  await shoot('start');
  await dismissStartDialog(page);
  await expectDialogs(page, []);
  // A chart with a cable and a second yarn, so the panel's lists have rows.
  await page.evaluate(() => {
    const chart = (globalThis as any).__chart();
    const yarn = chart.addYarn({ name: 'B', color: '#1e88e5' });
    chart.batch(() => {
      for (let col = 0; col < chart.numStitches; col++) chart.setStitch(col, 3, 'purl', yarn);
      chart.placeCable(6, 8, '3/3 RC', chart.yarns[0].id);
    });
  });
  await shoot('charting');

  await page.locator('tesk-toolbar tolva-icon-button[data-id="structure"]').click();
  await shoot('structure-tools');
  await page.locator('tesk-toolbar tolva-icon-button[data-id="stitch-pen"]').click();

  await showPanelTab(page, 'operations');
  await shoot('operations');
  await showPanelTab(page, 'tracker');
  await page.click(`${PANEL} tesk-panel-tracker #tracker-toggle`);
  await page.click(`${PANEL} tesk-panel-tracker tesk-section[section-id="tracker-settings"] .section-header`);
  await page.click(`${PANEL} tesk-panel-tracker #tracker-groups`);
  await shoot('tracker');
  await page.click(`${PANEL} tesk-panel-tracker #tracker-toggle`);
  await showPanelTab(page, 'simulation');
  await page.click(`${PANEL} #sim-advanced`);
  await shoot('simulation');
  await showPanelTab(page, 'info');
  await shoot('info');
  await showPanelTab(page, 'charting');

  for (const { tag, open } of DIALOGS) {
    await page.evaluate(`void globalThis.${open}`);
    await expectDialogs(page, [tag]);
    await page.locator(`${tag} tolva-modal`).waitFor();
    // The design system's own close button is named in the page's language too.
    const close = page.locator(`${tag} tolva-modal tolva-icon-button[icon="close"]`);
    if ((await close.count()) > 0) assert.notEqual(await close.first().getAttribute('label'), 'Close modal', tag);
    await shoot(tag.replace(/^tesk-|-modal$/g, ''));
    await page.keyboard.press('Escape');
    await expectDialogs(page, []);
  }
  await frame(page);
}

for (const code of ['de', 'ru', 'ar', 'ja', 'vi']) {
  test(`tour of the page in ${code}`, async () => {
    const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
    try {
      await tour(page, code);
    } finally {
      await page.close();
    }
  });
}
