// Chart export in Chromium: PNG through the canvas painter and the browser's encoder, and the
// vector PDF with the label font and subsetter the web build ships, fetched from the server.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'esbuild';
import { unzlibSync } from 'fflate';
import type { Page } from 'playwright-core';
import { assertQpdfClean, pdfFonts, pdfText, withPdfFile } from '../tesk/pdf-writer/testing/pdf-tools.ts';
import {
  builtWebroot,
  launchBrowser,
  recordConsole,
  repoRoot,
  serveFolder,
  type LaunchedBrowser,
  type ServedFolder,
} from './harness.ts';

let folder: string;
let server: ServedFolder;
let chrome: LaunchedBrowser;
let page: Page;
let consoleLines: string[];

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'chart-export-page-'));
  await build({
    entryPoints: [join(repoRoot, 'web', 'tesk', 'chart-export', 'testing', 'export-page.ts')],
    outfile: join(folder, 'export-page.js'),
    bundle: true,
    format: 'esm',
    target: 'es2022',
    logLevel: 'warning',
  });
  // The assets as the web build placed them beside the main script.
  for (const asset of ['roboto-400-normal.ttf', 'hb-subset.wasm']) {
    copyFileSync(join(builtWebroot, 'tesk', asset), join(folder, asset));
  }
  writeFileSync(
    join(folder, 'index.html'),
    '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>export</title></head>' +
      '<body><script type="module" src="export-page.js"></script></body></html>',
  );
  server = await serveFolder(folder);
  chrome = await launchBrowser();
  page = await chrome.browser.newPage();
  consoleLines = recordConsole(page);
  await page.goto(`${server.origin}/index.html`);
  await page.waitForFunction(() => window.teskExport !== undefined);
});

after(async () => {
  await chrome?.close();
  await server?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

interface PngInfo {
  width: number;
  height: number;
  bitDepth: number;
  colorType: number;
  chunks: string[];
}

// Walks the chunks and checks that the image data inflates to one filter byte plus pixels per row.
function readPng(bytes: Uint8Array): PngInfo {
  const data = Buffer.from(bytes);
  assert.deepEqual([...data.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks: string[] = [];
  const idat: Uint8Array[] = [];
  let at = 8;
  while (at < data.length) {
    const length = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    chunks.push(type);
    if (type === 'IDAT') idat.push(new Uint8Array(data.subarray(at + 8, at + 8 + length)));
    at += 12 + length;
  }
  assert.equal(at, data.length);
  const info = {
    width: data.readUInt32BE(16),
    height: data.readUInt32BE(20),
    bitDepth: data[24]!,
    colorType: data[25]!,
    chunks,
  };
  const channels = info.colorType === 6 ? 4 : 3;
  const joined = new Uint8Array(idat.reduce((sum, part) => sum + part.length, 0));
  idat.reduce((offset, part) => (joined.set(part, offset), offset + part.length), 0);
  assert.equal(unzlibSync(joined).length, info.height * (1 + info.width * channels));
  return info;
}

test('a chart PNG has the rounded raster size and a well-formed structure', async () => {
  const bytes = await page.evaluate(() => window.teskExport.pngOfChart(2));
  const png = readPng(new Uint8Array(bytes));
  assert.deepEqual([png.width, png.height], [1862, 1699]); // 931.2 x 849.6 units at scale 2
  assert.equal(png.bitDepth, 8);
  assert.equal(png.chunks[0], 'IHDR');
  assert.equal(png.chunks.at(-1), 'IEND');
});

test('the painted raster shows background, yarn, knit and purl where the model puts them', async () => {
  // Cell (col, row) of the 24 x 32 chart: left 57.6, top 24, row 0 at the bottom.
  const cell = (col: number, row: number, fx: number, fy: number): [number, number] => [
    57.6 + (col + fx) * 24,
    24 + (31 - row + fy) * 24,
  ];
  const pixels = await page.evaluate((points) => window.teskExport.chartPixels(2, points), [
    [3, 3],
    cell(5, 5, 0.5, 0.5),
    cell(5, 5, 0.2, 0.5),
    cell(0, 0, 0.3, 0.5),
    cell(0, 0, 0.5, 0.2),
  ] as [number, number][]);
  const expected = [
    [255, 255, 255],
    [17, 17, 17],
    [255, 132, 92],
    [17, 17, 17],
    [255, 132, 92],
  ];
  pixels.forEach((rgb, i) =>
    assert.ok(
      rgb.every((v, c) => Math.abs(v - expected[i]![c]!) <= 24),
      `${i}: ${rgb}`,
    ),
  );
});

test('a model past the raster cap is scaled down to at most 16.7 megapixels', async () => {
  const bytes = await page.evaluate(() => window.teskExport.pngOfBlankModel(5000, 4000));
  const png = readPng(new Uint8Array(bytes));
  const scale = Math.sqrt(16_700_000 / 20_000_000);
  assert.deepEqual([png.width, png.height], [Math.round(5000 * scale), Math.round(4000 * scale)]);
  assert.ok(png.width * png.height <= 16_700_000);
});

test('the vector PDF made in the page embeds the served font and passes the PDF tools', async () => {
  const bytes = await page.evaluate(() => window.teskExport.vectorPdfOfChart());
  withPdfFile(new Uint8Array(bytes), (path) => {
    assertQpdfClean(path);
    assert.deepEqual(
      pdfFonts(path).map((f) => [f.name, f.embedded, f.subset]),
      [['JOKHHH+Roboto-Regular', true, true]],
    );
    const text = pdfText(path);
    assert.ok(text.includes('Garn – Ωμέγα – Пряжа'), text);
    assert.ok(text.includes('p — Purl'), text);
  });
  assert.deepEqual(
    consoleLines.filter((line) => line.startsWith('error') || line.startsWith('pageerror')),
    [],
  );
});
