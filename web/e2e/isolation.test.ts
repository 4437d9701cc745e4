import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveFolder, type LaunchedBrowser, type ServedFolder } from './harness.ts';

let server: ServedFolder;
let chrome: LaunchedBrowser;

before(async () => {
  server = await serveFolder();
  chrome = await launchBrowser();
});
after(async () => {
  await chrome?.close();
  await server?.stop();
});

test('the served page is cross-origin isolated and has WebGPU and WebGL2', async () => {
  const page = await chrome.browser.newPage();
  const response = await page.goto(`${server.origin}/index.html`);
  assert.equal(response?.status(), 200);
  const found = await page.evaluate(async () => {
    const gpu = (navigator as Navigator & { gpu?: { requestAdapter(): Promise<unknown> } }).gpu;
    const adapter = gpu ? await gpu.requestAdapter() : null;
    const gl = document.createElement('canvas').getContext('webgl2');
    return {
      isolated: self.crossOriginIsolated,
      sharedMemory: typeof SharedArrayBuffer === 'function',
      adapter: adapter !== null,
      webgl2: gl !== null,
    };
  });
  assert.deepEqual(found, { isolated: true, sharedMemory: true, adapter: true, webgl2: true });
});
