// A lazy plug-in whose chunk the server does not have when the page asks for it: the page's log
// names the chunk's address and the server's answer, the chunk is tried again under a fresh
// address, and the activation fails with the address named. Once the file is back, activating
// again loads it under an address the page's module map has not seen fail.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readdirSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  launchBrowser,
  recordConsole,
  serveBuiltPage,
  serveFolder,
  type LaunchedBrowser,
  type ServedFolder,
  type ServedPage,
} from './harness.ts';

let built: ServedPage;
let copy: string;
let served: ServedFolder;
let chrome: LaunchedBrowser;
let chunk: string;

before(async () => {
  built = await serveBuiltPage('tesk/main=web/e2e/fixtures/lazy-main.ts');
  // A copy of the page of its own, so the built one (shared with other files) keeps its chunk.
  copy = mkdtempSync(join(tmpdir(), 'tesk-module-retry-'));
  cpSync(built.folder, copy, { recursive: true });
  const name = readdirSync(join(copy, 'tesk', 'chunks')).find((file) => /^lazy-plugin-[A-Z0-9]+\.js$/.test(file));
  assert.ok(name, 'the lazy plug-in has a chunk of its own');
  chunk = join(copy, 'tesk', 'chunks', name);
  renameSync(chunk, `${chunk}.aside`);
  served = await serveFolder(copy);
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
  await built?.stop();
  if (copy) rmSync(copy, { recursive: true, force: true });
});

test('a chunk that does not load is logged with its address and answer, tried again, and loads once it is there', async () => {
  const context = await chrome.browser.newContext();
  try {
    const page = await context.newPage();
    const lines = recordConsole(page);
    const fetched: string[] = [];
    page.on('request', (request) => fetched.push(new URL(request.url()).pathname + new URL(request.url()).search));
    await page.goto(`${served.origin}/index.html`);
    await page.waitForFunction(() => '__lazyProbe' in window);
    type Probe = { activate(name: string): Promise<string> };
    const activate = () =>
      page.evaluate(() => (window as unknown as { __lazyProbe: Probe }).__lazyProbe.activate('@test/lazy-plugin'));

    const failed = await activate();
    const address = `${served.origin}/tesk/chunks/${chunk.split('/').at(-1)}`;
    assert.equal(failed.split(':')[0], 'ModuleLoadError', failed);
    assert.ok(failed.includes(address) && failed.includes('200 text/html'), failed);
    const said = lines.filter((line) => line.startsWith('error:'));
    assert.ok(
      said.some(
        (line) => line.includes(`failed to load from ${address}`) && line.includes('the server answers 200 text/html'),
      ),
      said.join('\n'),
    );
    assert.ok(
      said.some((line) => /tesk-retry=\d+ failed to load .*giving up\.$/.test(line)),
      said.join('\n'),
    );
    const tries = fetched.filter((path) => path.includes('/lazy-plugin-') && !path.endsWith('.map'));
    assert.ok(new Set(tries).size >= 3, `the chunk and two fresh addresses:\n${tries.join('\n')}`);

    renameSync(`${chunk}.aside`, chunk);
    assert.equal(await activate(), 'activated');
    assert.ok(lines.includes('log: [@test/lazy-plugin] lazy code running'), lines.join('\n'));
  } finally {
    await context.close();
  }
});
