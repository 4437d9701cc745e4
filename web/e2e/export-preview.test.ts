// The export dialog's previews as a person sees them: the page fits its pane at 560, 800 and
// 1280 px wide windows (nothing cut off at either side), tiled pages show at a readable width
// and the pane scrolls through them by the wheel, and a rebuild that a newer one replaced is
// dropped: the pages shown are the newest settings'. Pictures go to build/tour/.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { mkdirSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { launchBrowser, repoRoot, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { expectDialogs, frame, openApp } from './modal-page.ts';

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

const PICTURES = join(repoRoot, 'build', 'tour');
const MODAL = `document.querySelector('tesk-app').shadowRoot.querySelector('tesk-export-modal')`;

async function openExport(page: Page, width: number, height: number, size: [number, number], format: string) {
  await page.setViewportSize({ width, height });
  await openApp(page, served.origin);
  await page.evaluate(([cols, rows]) => {
    const chart = (globalThis as any).__chart();
    chart.resize?.(cols, rows);
    if (chart.numStitches !== cols || chart.numRows !== rows) {
      const yarn = chart.yarns[0].id;
      chart.replaceContents({
        cells: Array.from({ length: rows }, (_, r) =>
          Array.from({ length: cols }, (_, c) => ({
            type: 'stitch',
            stitchId: (r + c) % 3 ? 'knit' : 'purl',
            yarnId: yarn,
          })),
        ),
        castOnWidth: cols,
        knittingMode: chart.knittingMode,
        roundForm: null,
        gauge: chart.gauge,
        yarns: chart.yarns,
        repeatGroups: [],
        meta: chart.meta,
      });
    }
  }, size);
  await page.evaluate(
    (f) => (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand('tesk.file.exportModal', f),
    format,
  );
  await expectDialogs(page, ['tesk-export-modal']);
}

/** How far each preview picture reaches past its pane (negative: inside), in CSS pixels. */
function overflow(page: Page, selector: string) {
  return page.evaluate(
    ([modal, selector]) => {
      const element = eval(modal) as HTMLElement;
      const pane = element.shadowRoot!.querySelector('.preview')!.getBoundingClientRect();
      return [...element.shadowRoot!.querySelectorAll(selector)].map((picture) => {
        const r = picture.getBoundingClientRect();
        return { left: pane.left - r.left, right: r.right - pane.right, width: r.width, pane: pane.width };
      });
    },
    [MODAL, selector] as const,
  );
}

test('the previews fit their pane at 560, 800 and 1280 px wide windows', async () => {
  mkdirSync(PICTURES, { recursive: true });
  for (const [width, height] of [
    [560, 600],
    [800, 600],
    [1280, 800],
  ] as const) {
    const page = await chrome.browser.newPage();
    try {
      await openExport(page, width, height, [60, 80], 'pdf');
      const dialog = page.locator('tesk-export-modal');
      await dialog.locator('canvas.pdf-page').first().waitFor();
      await frame(page);
      for (const box of await overflow(page, 'canvas.pdf-page')) {
        assert.ok(box.left <= 0.5 && box.right <= 0.5, `PDF page at ${width} px: ${JSON.stringify(box)}`);
        assert.ok(box.width > 40, `PDF page at ${width} px is a sliver: ${JSON.stringify(box)}`);
      }
      await page.screenshot({ path: join(PICTURES, `export-preview-pdf-${width}.png`) });
      await dialog.locator('tolva-button[data-format="png"]').click();
      await dialog.locator('canvas.png').waitFor();
      await frame(page);
      for (const box of await overflow(page, 'canvas.png'))
        assert.ok(box.left <= 0.5 && box.right <= 0.5, `PNG at ${width} px: ${JSON.stringify(box)}`);
      await page.screenshot({ path: join(PICTURES, `export-preview-png-${width}.png`) });
    } finally {
      await page.close();
    }
  }
});

test('tiled pages show at a readable width, the pane scrolls through them, and an outdated build is dropped', async () => {
  const page = await chrome.browser.newPage();
  try {
    await openExport(page, 1280, 800, [120, 200], 'svg');
    const dialog = page.locator('tesk-export-modal');
    await page.waitForFunction(`${MODAL}?.chart != null`);
    await page.evaluate(
      `(() => { const e = ${MODAL}; e.settings = { ...e.settings, pageLayout: 'tiled', cellMm: 5 }; })()`,
    );
    await page.waitForFunction(`${MODAL}.docPreview?.kind === 'pages' && ${MODAL}.docProgress === null`);
    const pages = await overflow(page, 'canvas.pdf-page');
    assert.ok(pages.length > 2, `${pages.length} pages`);
    for (const box of pages) assert.ok(box.width >= box.pane * 0.75 && box.right <= 0.5, JSON.stringify(box));
    const pane = dialog.locator('.preview');
    const scroll = () => pane.evaluate((el) => ({ top: el.scrollTop, room: el.scrollHeight - el.clientHeight }));
    assert.ok((await scroll()).room > 0, 'the pane has pages to scroll to');
    const box = (await pane.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, 600);
    await page.waitForFunction(
      (modal) => (eval(modal) as HTMLElement).shadowRoot!.querySelector('.preview')!.scrollTop > 0,
      MODAL,
    );
    await page.screenshot({ path: join(PICTURES, 'export-preview-tiled.png') });

    // Landscape, then at once portrait again before the landscape pages are done: only the
    // portrait build's pages are shown in the end.
    await page.evaluate(`(() => { const e = ${MODAL}; e.settings = { ...e.settings, orientation: 'landscape' }; })()`);
    await page.waitForFunction(`${MODAL}.docProgress !== null`);
    await page.evaluate(`(() => { const e = ${MODAL}; e.settings = { ...e.settings, orientation: 'portrait' }; })()`);
    await page.waitForFunction(`${MODAL}.docProgress === null && ${MODAL}.docPreview?.kind === 'pages'`);
    await frame(page);
    const shapes = await page.evaluate(
      (modal) =>
        [...(eval(modal) as HTMLElement).shadowRoot!.querySelectorAll('canvas.pdf-page')].map(
          (c) => (c as HTMLCanvasElement).height > (c as HTMLCanvasElement).width,
        ),
      MODAL,
    );
    assert.ok(shapes.length > 0 && shapes.every(Boolean), `every page shown is portrait: ${shapes}`);
  } finally {
    await page.close();
  }
});
