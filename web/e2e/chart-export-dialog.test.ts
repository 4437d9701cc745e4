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
  // Pictures for a person to look at; a slow capture fails nothing.
  if (SHOTS) await page.screenshot({ path: join(SHOTS, `${name}.png`) }).catch(() => undefined);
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

const HOSTILE_YARN = '<img src=x onerror="globalThis.__ran=1"><script>globalThis.__ran=2</script>" onload="x';

test('per format from the command: PNG canvas, SVG as an <img> that runs no markup, one rebuild per burst, the tiled PDF by slider and keys', async () => {
  await withApp(async (page, lines) => {
    await page.evaluate((name) => {
      const chart = (globalThis as any).__chart();
      chart.updateYarn(chart.yarns[0].id, { name });
    }, HOSTILE_YARN);
    await run(page, 'tesk.file.exportModal');
    await expectDialogs(page, [DIALOG]);
    assert.equal((await modalState(page)).format, 'png');
    await page.waitForFunction(() => {
      const element = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-export-modal') as any;
      return element?.previewBytesPerPixel > 0;
    });
    assert.match(await dialog(page).locator('.resolution-readout').innerText(), /^\d+ × \d+ px · \d+ KB$/);
    await shot(page, 'export-png');

    // SVG: the preview is an image of a blob URL; the yarn's markup never runs.
    await dialog(page).locator('tolva-button[data-format="svg"]').click();
    const img = dialog(page).locator('img.document');
    await img.waitFor();
    assert.match((await img.getAttribute('src')) ?? '', /^blob:/);
    assert.equal(await page.evaluate(() => (globalThis as any).__ran ?? null), null);
    await shot(page, 'export-svg');
    const builds = (await modalState(page)).builds;
    // A burst of changes in one task: one rebuild.
    await page.evaluate(() => {
      const element = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-export-modal') as any;
      for (const orientation of ['landscape', 'portrait', 'landscape'])
        element.settings = { ...element.settings, orientation };
    });
    await page.waitForFunction(
      (before) =>
        (document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-export-modal') as any).docBuildCount >
        before,
      builds,
    );
    await frame(page);
    assert.equal((await modalState(page)).builds, builds + 1);
    const svg = await download(page);
    assert.equal(svg.name, 'chart.svg');
    for (const [tool, args] of [
      ['xmllint', ['--noout', svg.path]],
      ['rsvg-convert', ['-o', `${svg.path}.png`, svg.path]],
    ] as const) {
      const result = runTool(tool, args);
      assert.equal(result.status, 0, `${tool}: ${result.stderr}`);
    }
    assert.doesNotMatch(readFileSync(svg.path, 'utf8'), /<script|<img/);
    await expectDialogs(page, []);

    // PDF, tiled: the layout by pointer, the cell size by keys and by pointer.
    await run(page, 'tesk.file.exportModal', 'pdf');
    await expectDialogs(page, [DIALOG]);
    await choose(page, 'layout', 'Tiled');
    assert.equal((await modalState(page)).pageLayout, 'tiled');
    const slider = dialog(page).locator('tolva-slider[data-setting="cell-mm"] input[type="range"]');
    await slider.focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal((await modalState(page)).cellMm, 6);
    const box = (await slider.boundingBox())!;
    await page.mouse.click(box.x + box.width - 2, box.y + box.height / 2);
    await frame(page);
    const cellMm = (await modalState(page)).cellMm;
    assert.ok(cellMm > 15 && cellMm <= 17.5 && Number.isInteger(cellMm * 2), String(cellMm));
    // Large cells on Letter portrait: the 24 x 32 chart on several tiles.
    const note = await dialog(page).locator('.doc-note').innerText();
    const pages = Number(/^(\d+) pages: cover \+ key \+ (\d+) × (\d+) chart · cells ≈ [\d.]+ mm\.$/.exec(note)?.[1]);
    assert.ok(pages > 3, note);
    assert.ok((await pdfPreviewInk(page)) > 500);
    await shot(page, 'export-pdf-tiled');
    const pdf = await download(page);
    assertQpdfClean(pdf.path);
    assert.match(runTool('pdfinfo', [pdf.path]).stdout, new RegExp(`^Pages:\\s+${pages}$`, 'm'));
    assert.match(pdfText(pdf.path), /[A-Z]\d+ — Knitting Chart/);
    assert.deepEqual(
      lines.filter((line) => /^(error|pageerror)/.test(line)),
      [],
    );
  });
});

test('a stitch without artwork: tiling disabled, the raster readout, and a raster PDF without fonts', async () => {
  await withApp(async (page) => {
    await page.evaluate(() => {
      const chart = (globalThis as any).__chart();
      const yarn = chart.yarns[0].id;
      const custom = {
        id: 'my-bobble',
        name: 'Bobble',
        abbreviation: 'mb',
        symbol: '●',
        category: 'custom',
        stitchesConsumed: 1,
        stitchesProduced: 1,
        width: 1,
        mirrorStitch: null,
        wrongSideStitch: null,
        rsInstruction: 'mb',
        wsInstruction: 'mb',
      };
      chart.replaceContents({
        cells: Array.from({ length: 6 }, (_, row) =>
          Array.from({ length: 8 }, (_, col) => ({
            type: 'stitch',
            stitchId: row === 2 && col === 3 ? 'my-bobble' : 'knit',
            yarnId: yarn,
          })),
        ),
        castOnWidth: 8,
        knittingMode: chart.knittingMode,
        roundForm: null,
        gauge: chart.gauge,
        yarns: chart.yarns,
        repeatGroups: [],
        meta: chart.meta,
        customStitches: [custom],
      });
    });
    await run(page, 'tesk.file.exportModal', 'pdf');
    await expectDialogs(page, [DIALOG]);
    await dialog(page).locator('.warning.missing').waitFor();
    assert.match(
      await dialog(page).locator('.warning.missing').innerText(),
      /^1 stitch has no vector artwork \(my-bobble\)/,
    );
    assert.match(
      await dialog(page).locator('.resolution-readout').innerText(),
      /^\d+ × \d+ px — the raster embedded in the PDF/,
    );
    await dialog(page).locator('tolva-select[data-setting="layout"]').click();
    await frame(page);
    assert.equal(await page.getByRole('option', { name: 'Tiled', exact: true }).getAttribute('aria-disabled'), 'true');
    await page.getByRole('option', { name: 'One page', exact: true }).click();
    await frame(page);
    assert.ok((await pdfPreviewInk(page)) > 500);
    await shot(page, 'export-pdf-raster');
    const pdf = await download(page);
    assertQpdfClean(pdf.path);
    assert.deepEqual(pdfFonts(pdf.path), []);
  });
});

// The desktop shell stood in for: its binding answers the storage calls and hands out the save
// secret, and the page posts saves to /save-file, which the test answers.
const STAND_IN_SHELL = `
  Object.defineProperty(window, '__TESK_HOST__', {
    value: Object.freeze({
      invoke: async (command) => {
        if (command === 'storage_settings_read') return {};
        if (command === 'get_pending_files' || command === 'storage_list') return [];
        if (command === 'storage_get') return new Uint8Array([0]);
        if (command === 'get_save_secret') return 'stand-in-secret';
        return null;
      },
      listen: () => () => {},
    }),
  });`;

test('in the desktop app a refused save keeps the dialog open and says so; a double click exports once', async () => {
  const posted: string[] = [];
  let answer = 500;
  await withApp(
    async (page) => {
      await run(page, 'tesk.file.exportModal', 'svg');
      await expectDialogs(page, [DIALOG]);
      await dialog(page).locator('img.document').waitFor();
      await dialog(page).locator('tolva-button.export').dblclick();
      await page.waitForFunction(
        () => !(document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-export-modal') as any).exporting,
      );
      await expectDialogs(page, [DIALOG]);
      assert.deepEqual(posted, ['chart.svg']);
      const notices = await page.evaluate(() =>
        (globalThis as any)
          .__service('SERVICE_NOTIFICATIONS@1')
          .getActiveNotifications()
          .map((n: { type: string; message: string }) => `${n.type}: ${n.message}`),
      );
      assert.deepEqual(notices, ['error: Save failed: 500']);
      await shot(page, 'export-save-failed');
      answer = 200;
      await dialog(page).locator('tolva-button.export').click();
      await expectDialogs(page, []);
      assert.deepEqual(posted, ['chart.svg', 'chart.svg']);
    },
    async (page) => {
      await page.addInitScript({ content: STAND_IN_SHELL });
      await page.route('**/save-file', async (route) => {
        posted.push(JSON.parse(route.request().postData() ?? '{}').filename);
        await route.fulfill({ status: answer, body: '' });
      });
    },
  );
});
