// The chart export dialog in the built page, driven by pointer and keyboard: opened from the
// save dialog and by tesk.file.exportModal per format, its previews (a PNG canvas, the SVG as
// an <img>, PDF pages drawn by pdf.js), coalesced rebuilds, the cell slider, the fallback for
// stitches without artwork, downloads checked by the real tools, and saves that fail.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { assertQpdfClean, pdfFonts, pdfText, runTool } from '../tesk/pdf-writer/testing/pdf-tools.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { dialogButton, expectDialogs, frame, openApp } from './modal-page.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
let folder: string;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
  folder = mkdtempSync(join(tmpdir(), 'tesk-export-dialog-'));
});

after(async () => {
  await chrome?.close();
  await served?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const SHOTS = process.env.TESK_SHOTS;
async function shot(page: Page, name: string): Promise<void> {
  if (SHOTS) await page.screenshot({ path: join(SHOTS, `${name}.png`) });
}

async function withApp(
  run: (page: Page, lines: string[]) => Promise<void>,
  setup?: (page: Page) => Promise<void>,
): Promise<void> {
  const context = await chrome.browser.newContext({ viewport: { width: 1280, height: 860 }, acceptDownloads: true });
  const page = await context.newPage();
  const lines = recordConsole(page);
  try {
    await setup?.(page);
    await openApp(page, served.origin);
    await run(page, lines);
  } catch (error) {
    throw new Error(`${(error as Error).message}\npage said:\n${lines.join('\n')}`, { cause: error });
  } finally {
    await context.close();
  }
}

const DIALOG = 'tesk-export-modal';
const run = (page: Page, id: string, arg?: unknown) =>
  page.evaluate(([id, arg]) => (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand(id, arg), [
    id,
    arg,
  ] as const);
const dialog = (page: Page) => page.locator(DIALOG);
const modalState = (page: Page) =>
  page.evaluate(() => {
    const element = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-export-modal') as any;
    return {
      format: element.settings.format as string,
      pageLayout: element.settings.pageLayout as string,
      cellMm: element.settings.cellMm as number,
      builds: element.docBuildCount as number,
      exporting: element.exporting as boolean,
    };
  });

/** Chooses an option of one of the dialog's selects with the pointer. */
async function choose(page: Page, setting: string, label: string): Promise<void> {
  await dialog(page).locator(`tolva-select[data-setting="${setting}"]`).click();
  await frame(page);
  await page.getByRole('option', { name: label, exact: true }).click();
  await frame(page);
}

/** Waits for the PDF preview and tells how many of its first page's pixels are not white. */
async function pdfPreviewInk(page: Page): Promise<number> {
  await dialog(page).locator('canvas.pdf-page').first().waitFor();
  return page.evaluate(() => {
    const element = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-export-modal')!;
    const canvas = element.shadowRoot!.querySelector('canvas.pdf-page') as HTMLCanvasElement;
    const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    let ink = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i]! < 200 || data[i + 1]! < 200 || data[i + 2]! < 200) ink++;
    return ink;
  });
}

async function download(page: Page): Promise<{ name: string; path: string }> {
  const [file] = await Promise.all([
    page.waitForEvent('download'),
    dialog(page).locator('tolva-button.export').click(),
  ]);
  const path = join(folder, `${Date.now()}-${file.suggestedFilename()}`);
  await file.saveAs(path);
  return { name: file.suggestedFilename(), path };
}

test('opened from the save dialog on PDF: page settings, a drawn preview, and a download qpdf accepts', async () => {
  await withApp(async (page, lines) => {
    await page.locator('tesk-toolbar [data-id="save"]').click();
    await dialogButton(page, 'tesk-save-modal', 'Export as PDF').click();
    await expectDialogs(page, [DIALOG]);
    await dialog(page).locator('tolva-modal[header-title="Export Chart"]').waitFor();
    assert.equal((await modalState(page)).format, 'pdf');
    await dialog(page).locator('tolva-select[data-setting="page"]').waitFor();
    assert.ok((await pdfPreviewInk(page)) > 500, 'the preview shows the chart');
    assert.match(
      await dialog(page).locator('.doc-note').innerText(),
      /^One portrait page, [\d.]+ × [\d.]+ in · cells ≈ [\d.]+ mm\.$/,
    );
    await shot(page, 'export-pdf');
    const file = await download(page);
    assert.equal(file.name, 'chart.pdf');
    assertQpdfClean(file.path);
    assert.equal(pdfFonts(file.path)[0]?.subset, true);
    assert.match(pdfText(file.path), /Knitting Chart/);
    await expectDialogs(page, []);
    assert.deepEqual(
      lines.filter((line) => /^(error|pageerror)/.test(line)),
      [],
    );
  });
});
