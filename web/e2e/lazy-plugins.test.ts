// Plug-in code loads on activation: the code of the plug-ins activated at start is one chunk,
// fetched at start, and every lazy plug-in's code is a chunk of its own, fetched from the
// local server only when its trigger fires.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/lazy-main.ts');
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

// The addresses of the built chunks whose code holds the text.
function chunksHolding(text: string): string[] {
  const chunks = join(served.folder, 'tesk', 'chunks');
  return readdirSync(chunks)
    .filter((name) => name.endsWith('.js') && readFileSync(join(chunks, name), 'utf8').includes(text))
    .map((name) => `/tesk/chunks/${name}`);
}

test("a lazy plug-in's chunk is not fetched until its trigger fires", async () => {
  const lazyChunks = chunksHolding('lazy code running');
  const loggerChunks = chunksHolding('LoggerServiceService provided');
  const paletteChunks = chunksHolding('ui-command-palette element is not registered as UiCommandPalette');
  assert.equal(lazyChunks.length, 1, 'the lazy plug-in has a chunk of its own');
  assert.equal(paletteChunks.length, 1, 'so has each lazy plug-in of the application');
  assert.match(loggerChunks.join(), /^\/tesk\/chunks\/start-plugins-[A-Z0-9]+\.js$/, 'the eager ones share one');
  assert.ok(!loggerChunks.includes(lazyChunks[0]!) && !loggerChunks.includes(paletteChunks[0]!));
  const mainBundle = readFileSync(join(served.folder, 'tesk', 'main.js'), 'utf8');
  assert.ok(!mainBundle.includes('lazy code running') && !mainBundle.includes('LoggerServiceService provided'));
  const startPage = readFileSync(join(served.folder, 'index.html'), 'utf8');
  const preloaded = [...startPage.matchAll(/<link rel="modulepreload" href="\.([^"]+)">/g)].map((m) => m[1]!);
  assert.ok(preloaded.includes(loggerChunks[0]!), 'the start page names the start chunk');
  assert.ok(!preloaded.includes(lazyChunks[0]!) && !preloaded.includes(paletteChunks[0]!), 'and no lazy one');

  const context = await chrome.browser.newContext();
  try {
    const page = await context.newPage();
    const lines = recordConsole(page);
    const fetched: string[] = [];
    page.on('request', (request) => fetched.push(new URL(request.url()).pathname));
    await page.goto(`${served.origin}/index.html`);
    await page.waitForSelector('tesk-app', { state: 'attached' });

    type Probe = { reach(name: string): void; isActivated(name: string): boolean };
    const activated = () =>
      page.evaluate(() => (window as unknown as { __lazyProbe: Probe }).__lazyProbe.isActivated('@test/lazy-plugin'));
    assert.ok(
      fetched.includes(loggerChunks[0]!),
      `the eager plug-in's chunk is fetched at start:\n${fetched.join('\n')}`,
    );
    assert.ok(!fetched.includes(lazyChunks[0]!), 'the lazy chunk waits for the trigger');
    assert.ok(
      fetched.filter((path) => path.startsWith('/tesk/')).length < 30,
      `the start fetches few scripts:\n${fetched.join('\n')}`,
    );
    assert.equal(await activated(), false);

    await page.evaluate(() => (window as unknown as { __lazyProbe: Probe }).__lazyProbe.reach('TEST_TRIGGER'));
    await page.waitForFunction(() =>
      (window as unknown as { __lazyProbe: Probe }).__lazyProbe.isActivated('@test/lazy-plugin'),
    );
    assert.deepEqual(
      fetched.filter((path) => path === lazyChunks[0]),
      [lazyChunks[0]],
    );
    assert.ok(lines.includes('log: [@test/lazy-plugin] lazy code running'), lines.join('\n'));
    assert.ok(lines.includes('log: [kernel] lazily activated plugin: @test/lazy-plugin'), lines.join('\n'));
    assert.deepEqual(
      lines.filter((line) => /^(error|pageerror)/.test(line)),
      [],
    );
  } finally {
    await context.close();
  }
});
