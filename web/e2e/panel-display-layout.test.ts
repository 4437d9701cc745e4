// The display settings laid out in the panel as a knitter reads them: each select shows its
// whole choice (Inches, Centimeters, either symbol set), not a cut-off "Inc…", and no control
// (the Grid Every spinner included) runs past the panel's edge.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { showPanelTab } from './panel-tabs-page.ts';
import { frame, openCanvas, run } from './canvas-page.ts';
import { launchBrowser, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
  page = await chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await openCanvas(page, served.origin);
  await showPanelTab(page, 'info');
  await page.click('tesk-panel-info tesk-section[section-id="display"] .section-header');
  await page.waitForSelector('tesk-panel-info #display-grid-every');
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

/** Each control's box against the panel's content edge, and whether a select's shown text fits. */
const layout = () =>
  page.evaluate(() => {
    const info = document
      .querySelector('tesk-app')!
      .shadowRoot!.querySelector('tesk-properties-panel')!
      .shadowRoot!.querySelector('tesk-panel-info')!;
    const fields = info.shadowRoot!.querySelector('.fields')!;
    const edge = fields.getBoundingClientRect().right;
    return [...fields.children]
      .filter((element) => !element.classList.contains('label'))
      .map((element) => {
        const shown = element.shadowRoot?.querySelector<HTMLElement>('.shown');
        return {
          id: element.id,
          outside: Math.max(0, Math.round(element.getBoundingClientRect().right - edge)),
          cut: shown ? shown.scrollWidth > shown.clientWidth + 1 : false,
        };
      });
  });

test('every display setting fits the panel and each select shows its whole choice, in both units', async () => {
  for (const unit of ['inch', 'cm']) {
    assert.equal(await run(page, 'tesk.chart.setMeasurementUnit', unit), 'ok');
    await frame(page);
    const controls = await layout();
    assert.ok(controls.length >= 9, 'every setting is there');
    for (const control of controls) {
      assert.equal(control.outside, 0, `${control.id} stays inside the panel (${unit})`);
      assert.equal(control.cut, false, `${control.id} shows its whole choice (${unit})`);
    }
  }
});
