// The document lifecycle in the built page: autosave after a burst of edits and when the page
// is hidden, recovery across a reload (and what happens to an unreadable recovery value), open
// with undo and redo, a save as a download that passes unzip -t, the gallery parameter with no
// web service, and the problems badge.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { BrowserContext, Page } from 'playwright-core';
import { checkArchive, pythonZip } from '../tesk/workers/testing/archives.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { standInShell } from './stand-in-shell.ts';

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

declare global {
  var __kernel: { consume(token: { id: string }): any };
}

async function boot(page: Page, query = ''): Promise<void> {
  await page.goto(`${served.origin}/index.html${query}`);
  await page.waitForFunction(() => globalThis.__kernel !== undefined && globalThis.__kernel !== null);
  await page.waitForFunction(
    () => globalThis.__kernel.consume({ id: 'SYSTEM_COORDINATOR@1' }).getBarrierState('APP_INTERACTIVE').reached,
  );
}

async function withPage(run: (page: Page, lines: string[], context: BrowserContext) => Promise<void>): Promise<void> {
  const context = await chrome.browser.newContext({ acceptDownloads: true });
  try {
    const page = await context.newPage();
    const lines = recordConsole(page);
    await run(page, lines, context);
  } finally {
    await context.close();
  }
}

// Counts the writes of the recovery archive by wrapping the local database's setter.
async function countAutosaves(page: Page): Promise<void> {
  await page.evaluate(() => {
    const db = globalThis.__kernel.consume({ id: 'LOCAL_DB_SERVICE@1' });
    const set = db.db_buffer_set.bind(db);
    (globalThis as any).__autosaves = [];
    db.db_buffer_set = (store: string, key: string, buffer: ArrayBuffer) => {
      (globalThis as any).__autosaves.push([key, performance.now()]);
      return set(store, key, buffer);
    };
  });
}

const notices = (page: Page) =>
  page.evaluate(() =>
    globalThis.__kernel
      .consume({ id: 'SERVICE_NOTIFICATIONS@1' })
      .getActiveNotifications()
      .map((n: { type: string; message: string }) => `${n.type}: ${n.message}`),
  );

test('a burst of edits is one autosave after the last; hiding the page saves at once; a reload recovers', async () => {
  await withPage(async (page, lines) => {
    await boot(page);
    await countAutosaves(page);
    const lastEdit = await page.evaluate(async () => {
      const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      for (let col = 0; col < 10; col++) {
        chart.setStitch(col, 2, 'purl', chart.yarns[0].id);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      return performance.now();
    });
    await page.waitForFunction(() => (globalThis as any).__autosaves.length > 0);
    await page.waitForTimeout(1500);
    const writes: Array<[string, number]> = await page.evaluate(() => (globalThis as any).__autosaves);
    assert.equal(writes.length, 1, JSON.stringify(writes));
    assert.equal(writes[0]![0], 'tesk-document-autosave');
    assert.ok(writes[0]![1] - lastEdit >= 990, `written ${writes[0]![1] - lastEdit} ms after the last edit`);

    await page.evaluate(() => {
      // The debounce timer never fires from here on: only hiding the page can write.
      const setTimer = globalThis.setTimeout;
      globalThis.setTimeout = ((callback: () => void, ms?: number) =>
        ms === 1000 ? 0 : setTimer(callback, ms)) as typeof setTimeout;
      const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      chart.setStitch(0, 3, 'k2tog', chart.yarns[0].id);
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.waitForFunction(() => (globalThis as any).__autosaves.length === 2);

    await page.reload();
    await boot(page);
    const recovered = await page.evaluate(() => {
      const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      return [chart.getCell(9, 2).stitchId, chart.getCell(0, 3).stitchId];
    });
    assert.deepEqual(recovered, ['purl', 'k2tog']);
    assert.deepEqual(await notices(page), []);
    assert.deepEqual(
      lines.filter((line) => /^(error|pageerror)/.test(line)),
      [],
    );
  });
});

test('an unreadable recovery value gives the new chart, the notice, and is kept under its own key', async () => {
  await withPage(async (page, lines) => {
    await boot(page);
    await page.evaluate(async () => {
      const db = globalThis.__kernel.consume({ id: 'LOCAL_DB_SERVICE@1' });
      await db.db_buffer_set('SERIALIZED_BLOB', 'tesk-document-autosave', new Uint8Array([80, 75, 3, 4, 9, 9]).buffer);
    });
    await page.reload();
    await boot(page).catch((error) => {
      throw new Error(`${error.message}\n${lines.join('\n')}`);
    });
    const after = await page.evaluate(async () => {
      const db = globalThis.__kernel.consume({ id: 'LOCAL_DB_SERVICE@1' });
      const kept = await db.db_buffer_get('SERIALIZED_BLOB', 'tesk-document-autosave-unreadable');
      const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      return { kept: [...new Uint8Array(kept)], rows: chart.numRows };
    });
    assert.deepEqual(after, { kept: [80, 75, 3, 4, 9, 9], rows: 32 });
    assert.deepEqual(await notices(page), [
      'error: Your last session could not be restored. Autosave has resumed with a new chart.',
    ]);
  });
});

test('open a saved document, undo gives the chart back, redo opens it again; the save is a real archive', async () => {
  await withPage(async (page) => {
    await boot(page);
    const download = page.waitForEvent('download');
    await page.evaluate(async () => {
      const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      chart.insertRow(0);
      await globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('tesk.file.save');
    });
    const saved = await download;
    assert.match(saved.suggestedFilename(), /^tesk_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.tesk$/);
    const bytes = new Uint8Array(await (await saved.createReadStream()).toArray().then((c) => Buffer.concat(c)));
    const checked = checkArchive(bytes);
    assert.match(checked.unzipTest, /No errors detected/);
    const names = JSON.parse(checked.entries[0]!.text).plugins.map((p: { name: string }) => p.name);
    assert.deepEqual(names, [
      'SYSTEM_CONFIG@1',
      'TESK_CHART_STATE@1',
      'TESK_SIM_STATE@1',
      '@pv/store-layout-manager',
      'TESK_PATTERN_LIBRARY@1',
    ]);

    const rows = await page.evaluate(async (base64) => {
      const kernel = globalThis.__kernel;
      const chart = kernel.consume({ id: 'TESK_CHART_STATE@1' });
      const commands = kernel.consume({ id: 'SYSTEM_COMMANDS@1' });
      const history = kernel.consume({ id: 'HISTORY_SERVICE@1' });
      chart.deleteRow(0);
      chart.deleteRow(0);
      const seen = [chart.numRows];
      const binary = atob(base64);
      const file = new File([Uint8Array.from(binary, (c) => c.charCodeAt(0))], 'saved.tesk');
      seen.push((await commands.executeCommand('tesk.file.openFromSystem', file)) ? chart.numRows : -1);
      await history.undo();
      seen.push(chart.numRows);
      await history.redo();
      seen.push(chart.numRows);
      const refused = await commands.executeCommand('tesk.file.openFromSystem', new File(['not a chart'], 'x.tesk'));
      seen.push(refused ? -1 : chart.numRows);
      return seen;
    }, Buffer.from(bytes).toString('base64'));
    assert.deepEqual(rows, [31, 33, 31, 33, 33]);
    assert.deepEqual(await notices(page), [
      'error: This file could not be opened. It may not be a Tesk chart, or it may be damaged.',
    ]);
  });
});

test('a gallery address with no web service fails at once, asks nothing and the page becomes interactive', async () => {
  await withPage(async (page) => {
    const requests: string[] = [];
    page.on('request', (request) => requests.push(new URL(request.url()).pathname));
    await boot(page, '?gallery=abc123');
    assert.deepEqual(await notices(page), [
      'error: The gallery chart could not be loaded. Check your connection and reload the page.',
    ]);
    assert.ok(!requests.some((path) => path.includes('/api/')), requests.join());
    assert.match(page.url(), /gallery=abc123/);
  });
});

test('a gallery chart from a stand-in service on loopback opens and leaves the address', async () => {
  await withPage(async (page, _lines, context) => {
    // The page data names a web service; the page's own start script cannot replace it.
    await context.addInitScript({
      content: `Object.defineProperty(window, '__MORVALE_DATA__', {
        value: Object.freeze({ apiBaseUrl: 'http://127.0.0.1:9/api' }), writable: false });`,
    });
    // The stand-in answers for the whole context, from the first boot to the page's close:
    // telemetry batches go to the named service too, whenever the page sends them.
    let archive = Buffer.alloc(0);
    const cors = { 'access-control-allow-origin': '*', 'cross-origin-resource-policy': 'cross-origin' };
    const asked: string[] = [];
    await context.route('http://127.0.0.1:9/**', async (route) => {
      const path = new URL(route.request().url()).pathname;
      asked.push(path);
      if (path === '/api/gallery/Ab12cd/project-url') {
        return route.fulfill({
          headers: cors,
          contentType: 'application/json',
          body: '{"url":"http://127.0.0.1:9/c/chart.tesk"}',
        });
      }
      if (path === '/c/chart.tesk') return route.fulfill({ headers: cors, body: archive });
      return route.fulfill({ status: 404, headers: cors, body: '' });
    });
    await boot(page);
    const download = page.waitForEvent('download');
    await page.evaluate(async () => {
      const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      chart.resize({ castOnWidth: 7, numRows: 5 });
      await globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('tesk.file.save');
    });
    archive = Buffer.concat(await (await (await download).createReadStream()).toArray());
    await boot(page, '?gallery=Ab12cd');
    await page.waitForFunction(() => !location.search.includes('gallery'));
    const rows = await page.evaluate(() => globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' }).numRows);
    assert.equal(rows, 5);
    // With a service named, telemetry batches go there too; the gallery asks exactly twice.
    assert.deepEqual(
      asked.filter((path) => path !== '/api/telemetry/batch'),
      ['/api/gallery/Ab12cd/project-url', '/c/chart.tesk'],
    );
    assert.deepEqual(await notices(page), ['success: Gallery chart loaded!']);
  });
});

test('the problems badge sits below the toolbar, counts the rows with problems and lists them in its popover', async () => {
  await withPage(async (page) => {
    await boot(page);
    assert.equal(await page.locator('tesk-problem-status button.badge').count(), 0);
    await page.evaluate(() => {
      const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      chart.setStitch(0, 3, 'k2tog', chart.yarns[0].id);
      chart.setStitch(0, 7, 'k2tog', chart.yarns[0].id);
    });
    const badge = page.locator('tesk-problem-status button.badge');
    await badge.waitFor();
    assert.equal(await badge.getAttribute('aria-label'), '2 rows need attention');
    assert.equal((await badge.textContent())?.replace(/\s+/g, ' ').trim(), '2');
    assert.equal(await badge.locator('tolva-icon').getAttribute('icon'), 'warning');
    // At the inline start, 8 px below the toolbar's bottom edge, with the toolbar in the app's
    // shadow root.
    const place = await page.evaluate(() => {
      const root = document.querySelector('tesk-app')!.shadowRoot!;
      const toolbar = root.querySelector('tesk-toolbar')!.getBoundingClientRect();
      const status = root.querySelector('tesk-problem-status')!.getBoundingClientRect();
      return { toolbarBottom: toolbar.bottom, top: status.top, left: status.left };
    });
    assert.ok(place.toolbarBottom > 0, JSON.stringify(place));
    assert.deepEqual([place.top, place.left], [place.toolbarBottom + 8, 12]);
    // The start-up dialog of this build stays over the page; the badge is clicked directly.
    await badge.dispatchEvent('click');
    const messages = page.locator('.message');
    await messages.first().waitFor();
    assert.equal(await messages.count(), 2);
    assert.match((await messages.first().textContent()) ?? '', /Row 4/);
    // The list reads in both themes: its text against the popover's own surface.
    for (const theme of ['light', 'dark']) {
      await page.evaluate(
        (t) => globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('tesk.view.setTheme', t),
        theme,
      );
      // The popover takes the theme's surface when it opens.
      await badge.dispatchEvent('click');
      await messages.first().waitFor({ state: 'hidden' });
      await badge.dispatchEvent('click');
      await messages.first().waitFor();
      const [text, surface] = await messages.first().evaluate((message) => {
        const panel = message.closest('.tolva-popover-portal-panel')!;
        return [getComputedStyle(message).color, getComputedStyle(panel).backgroundColor];
      });
      const lightness = (css: string) => {
        const [r, g, b] = (css.match(/[\d.]+/g) ?? []).map(Number);
        return (0.2126 * r! + 0.7152 * g! + 0.0722 * b!) / 255;
      };
      assert.ok(Math.abs(lightness(text) - lightness(surface)) > 0.5, `${theme}: ${text} on ${surface}`);
    }
    await page.evaluate(() => globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' }).resetChart());
    await badge.waitFor({ state: 'detached' });
  });
});

// A .tesk archive written by Python whose only section is a chart of `rows` rows of knit.
function chartArchive(title: string, rows: number): string {
  const chart = {
    version: 5,
    meta: { title, createdAt: '2026-01-02T03:04:05.000Z', updatedAt: '2026-01-02T03:04:05.000Z' },
    castOnWidth: 4,
    gauge: { stitchesPerUnit: 5, rowsPerUnit: 7, unit: 'inch' },
    rows: Array.from({ length: rows }, () => Array.from({ length: 4 }, () => ({ s: 'knit', y: 'id_1' }))),
    yarns: [{ id: 'id_1', name: 'Main', color: '#aa3344' }],
    repeatGroups: [],
    knittingMode: 'flat-rs-start',
  };
  const section = { pluginName: 'TESK_CHART_STATE@1', version: '1.0.0' };
  const manifest = { version: '1.0.0', plugins: [{ name: section.pluginName, version: section.version }] };
  const bytes = pythonZip([
    { name: 'manifest.json', text: JSON.stringify(manifest) },
    { name: 'document.json', text: JSON.stringify({ [section.pluginName]: { ...section, data: chart } }) },
  ]);
  return Buffer.from(bytes).toString('base64');
}

test('in the desktop app, two documents waiting at start open in order; one undo brings the first back', async () => {
  await withPage(async (page, lines, context) => {
    await context.addInitScript({
      content: standInShell([
        { path: '/home/knitter/first.tesk', data: chartArchive('First', 5) },
        { path: 'C:\\charts\\second.tesk', data: chartArchive('Second', 9) },
      ]),
    });
    await boot(page);
    // Each open is one undo entry, pushed once its document is in place.
    await page.waitForFunction(
      () => globalThis.__kernel.consume({ id: 'HISTORY_SERVICE@1' }).getUndoStack().length === 2,
    );
    const seen = await page.evaluate(async () => {
      const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      const history = globalThis.__kernel.consume({ id: 'HISTORY_SERVICE@1' });
      const titles = [`${chart.meta.title} ${chart.numRows}`];
      const labels = history.getUndoStack().map((entry: { label: string }) => entry.label);
      await history.undo();
      titles.push(`${chart.meta.title} ${chart.numRows}`);
      return { titles, labels, pageData: (window as any).__MORVALE_DATA__ };
    });
    assert.deepEqual(seen, {
      titles: ['Second 9', 'First 5'],
      labels: ['Open Tesk document', 'Open Tesk document'],
      pageData: { apiBaseUrl: '', mobileTarget: 'desktop-linux' },
    });
    assert.deepEqual(await notices(page), []);
    assert.deepEqual(
      lines.filter((line) => /^(error|pageerror)/.test(line)),
      [],
    );
  });
});

test('in the desktop app, a save the shell refuses or finds busy is shown as failed and the command rejects', async () => {
  await withPage(async (page, _lines, context) => {
    await context.addInitScript({ content: standInShell([]) });
    const posted: Array<{ filename: string; secret: string | undefined }> = [];
    const statuses = [500, 409];
    await page.route('**/save-file', async (route) => {
      const request = route.request();
      posted.push({
        filename: JSON.parse(request.postData() ?? '{}').filename,
        secret: (await request.allHeaders())['x-tesk-save-secret'],
      });
      await route.fulfill({ status: statuses.shift() ?? 500, body: '' });
    });
    await boot(page);
    const save = () =>
      page.evaluate(() =>
        globalThis.__kernel
          .consume({ id: 'SYSTEM_COMMANDS@1' })
          .executeCommand('tesk.file.save')
          .then(
            () => 'saved',
            (error: Error) => error.message,
          ),
      );
    assert.equal(await save(), 'Save failed: 500');
    assert.equal(await save(), 'A save is already in progress.');
    assert.equal(posted.length, 2);
    assert.match(posted[0]!.filename, /^tesk_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.tesk$/);
    assert.deepEqual(
      posted.map((request) => request.secret),
      ['stand-in-secret', 'stand-in-secret'],
    );
    // The newest notice is shown first.
    assert.deepEqual(await notices(page), [
      'error: A save is already in progress.',
      'error: The chart was not saved: Save failed: 500',
    ]);
  });
});
