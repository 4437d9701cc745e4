// The WebAssembly kernels in Chromium: both modules load from the served `tesk/wasm/` folder
// (streaming compilation over the local server, shared memory on the cross-origin isolated
// page), the codec module round-trips a PNG and the compute kernel settles a small strip.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { settleStrip, settleStripStart } from '../tesk/wasm-kernels/settle-testing.ts';
import type { KernelsWindow as PageWindow } from './fixtures/kernels-main.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
let page: Page;
let consoleLines: string[];

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/kernels-main.ts');
  chrome = await launchBrowser();
  page = await chrome.browser.newPage();
  consoleLines = recordConsole(page);
  await page.goto(`${served.origin}/index.html`);
  await page.waitForSelector('html[data-kernels-ready]');
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

test('the codec module encodes and decodes a PNG on the page', async () => {
  const found = await page.evaluate(async () => {
    const { ImageFormatModule, defaultWasmBase } = (window as unknown as PageWindow).__kernels;
    const codecs = await ImageFormatModule.load({ baseUrl: defaultWasmBase() });
    const pixels = new Uint8Array(5 * 3 * 4).map((_, i) => (i * 37) & 255);
    const file = codecs.encodePng(pixels, 5, 3, 4, 8, 6);
    const image = codecs.decodePng(file);
    // the browser's own decoder reads the same file
    const bitmap = await createImageBitmap(new Blob([new Uint8Array(file)], { type: 'image/png' }));
    let refusal = '';
    try {
      codecs.encodePng(pixels, 5, 4, 4, 8, 6);
    } catch (error) {
      refusal = (error as Error).message;
    }
    return {
      signature: [...file.subarray(1, 4)].map((c) => String.fromCharCode(c)).join(''),
      size: [image.width, image.height, image.channels, image.bitDepth],
      same: image.data.length === pixels.length && image.data.every((value, i) => value === pixels[i]),
      browserSize: [bitmap.width, bitmap.height],
      refusal,
    };
  });
  const { refusal, ...image } = found;
  assert.deepEqual(image, { signature: 'PNG', size: [5, 3, 4, 8], same: true, browserSize: [5, 3] });
  assert.match(refusal, /^Invalid pixel data length/);
  assert.deepEqual(
    consoleLines.filter((line) => line.startsWith('pageerror')),
    [],
  );
});

test('the compute kernel settles a strip in shared memory on the page', async () => {
  const found = await page.evaluate(
    async ({ inputs, positions }) => {
      const { TeskEngine, defaultWasmBase, settleUntilStill } = (window as unknown as PageWindow).__kernels;
      const engine = await TeskEngine.load({ baseUrl: defaultWasmBase() });
      const solver = engine.createSolver(inputs);
      const { moved, frames } = settleUntilStill(engine, solver, positions);
      engine.freeSolver(solver);
      return { moved, frames, fixedRow: [...positions.subarray(0, 6)], topWidth: positions[15]! - positions[12]! };
    },
    { inputs: settleStrip(), positions: settleStripStart() },
  );
  assert.ok(found.moved < 1e-7, `still moving after ${found.frames} frames`);
  assert.deepEqual(found.fixedRow, [0, 0, 0, 1.5, 0, 0]);
  assert.ok(Math.abs(found.topWidth - 1) < 0.2, `top row width ${found.topWidth}`);
});

test('the modules come from the served folder with the WebAssembly media type', async () => {
  const response = await page.request.get(`${served.origin}/tesk/wasm/tesk_engine.wasm`);
  assert.equal(response.status(), 200);
  assert.equal(response.headers()['content-type']?.split(';')[0], 'application/wasm');
});
