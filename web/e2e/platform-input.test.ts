// The input manager in the page with real keyboard input: Space is the pan tool while held,
// and the UI registry and theme engine are in place behind the root element.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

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

type Registry = { consume(token: { id: string }): any };
declare global {
  var __kernel: Registry;
}

test('Space switches the active tool to pan until it is released or the window blurs', async () => {
  const context = await chrome.browser.newContext();
  try {
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${served.origin}/index.html`);
    await page.waitForFunction(() => globalThis.__kernel !== undefined && globalThis.__kernel !== null);
    const activeTool = () =>
      page.evaluate(() => globalThis.__kernel.consume({ id: 'ACTIVE_TOOL_STATE@1' }).getActiveTool() as string);
    // An open dialog holds the page's keys: the welcome dialog goes first.
    await page.waitForSelector('tolva-modal[open]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('tolva-modal[open]', { state: 'detached' });
    await page.mouse.click(5, 5);
    assert.equal(await activeTool(), 'stitch-pen');
    await page.keyboard.down(' ');
    await page.keyboard.down(' ');
    assert.equal(await activeTool(), 'pan');
    await page.keyboard.up(' ');
    assert.equal(await activeTool(), 'stitch-pen');
    await page.keyboard.down(' ');
    assert.equal(await activeTool(), 'pan');
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
    assert.equal(await activeTool(), 'stitch-pen');
    await page.keyboard.up(' ');
    const pageBg = await page.evaluate(() =>
      getComputedStyle(document.documentElement).getPropertyValue('--tesk-app-page-bg').trim(),
    );
    assert.notEqual(pageBg, '', 'the root element reads its page colour from the theme');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
