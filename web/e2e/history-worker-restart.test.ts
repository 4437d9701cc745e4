// The undo history's background compression worker in the built page, made to crash: the page
// starts its real gzip worker through the page's own Worker, which the test wraps so chosen
// workers crash at start. A crashed worker is restarted after 100 ms, never sooner, with the
// log line, and the snapshots are then compressed; a worker that crashes every time is given up
// after a few tries instead of being re-created in a loop.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { openCanvas, run } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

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

/** Wraps the page's Worker before anything runs: each gzip worker's start time is recorded, and
 *  the first `crashes` of them (every one for Infinity) are replaced by a script that throws. */
const wrapWorkers = (page: Page, crashes: number) =>
  page.addInitScript(
    (count: number) => {
      const Real = window.Worker;
      const starts: number[] = [];
      (globalThis as any).__gzipStarts = starts;
      const crashing = URL.createObjectURL(
        new Blob(["self.postMessage({ type: 'BOOT' }); throw new Error('made to crash');"], {
          type: 'text/javascript',
        }),
      );
      (window as any).Worker = class extends Real {
        constructor(url: string | URL, options?: WorkerOptions) {
          const gzip = options?.name === 'gzip-compression-worker';
          if (gzip) starts.push(performance.now());
          super(gzip && starts.length <= (count < 0 ? Infinity : count) ? crashing : url, options);
        }
      };
    },
    Number.isFinite(crashes) ? crashes : -1,
  );

/** Makes a few undoable edits, whose snapshots the history then compresses in idle time (a
 *  resize keeps the whole chart; a row insert would keep only the rows it moved). */
async function edit(page: Page): Promise<void> {
  const numRows: number = await page.evaluate(() => (globalThis as any).__chart().numRows);
  for (let i = 1; i <= 3; i++) {
    assert.equal(await run(page, 'tesk.chart.resize', { castOnWidth: 24, numRows: numRows + i }), 'ok');
  }
}

const starts = (page: Page) => page.evaluate(() => [...(globalThis as any).__gzipStarts] as number[]);

test('a crashed compression worker is restarted after 100 ms with the log line, and then compresses', async (t) => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    const lines = recordConsole(page);
    await wrapWorkers(page, 1);
    await openCanvas(page, served.origin);
    await edit(page);
    await page.waitForFunction(() => (globalThis as any).__gzipStarts.length >= 2, undefined, { timeout: 10_000 });
    const [first, second] = await starts(page);
    t.diagnostic(`the second worker started ${(second! - first!).toFixed(1)} ms after the first`);
    assert.ok(second! - first! >= 100, `the second worker started ${second! - first!} ms after the first`);
    await page.waitForFunction(
      () => {
        const entries = (globalThis as any).__service('HISTORY_SERVICE@1').getUndoStack() as any[];
        return entries.length > 0 && entries.every((entry) => entry.hasUncompressedSnapshots?.() === false);
      },
      undefined,
      { timeout: 10_000 },
    );
    assert.ok(
      lines.some((line) => line.includes('background compression worker crashed')),
      lines.join('\n'),
    );
    assert.equal(
      lines.filter((line) => line.includes('History background compression worker reinitialized')).length,
      1,
    );
    assert.equal((await starts(page)).length, 2);
  } finally {
    await page.close();
  }
});

test('a compression worker that crashes every time is not re-created in a loop', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    const lines = recordConsole(page);
    await wrapWorkers(page, Infinity);
    await openCanvas(page, served.origin);
    await edit(page);
    // Given up: the log says so and, a while later, no further worker has been started.
    const stopped = () => lines.some((line) => line.includes('History background compression stopped'));
    for (let i = 0; i < 100 && !stopped(); i++) await page.waitForTimeout(50);
    assert.ok(stopped(), lines.join('\n'));
    const count = (await starts(page)).length;
    await page.waitForTimeout(400);
    assert.equal((await starts(page)).length, count);
    // The first worker and five restarts; the sixth crash in a row gives up.
    assert.equal(count, 6, `${count} workers were started`);
    const times = await starts(page);
    for (let i = 1; i < times.length; i++) assert.ok(times[i]! - times[i - 1]! >= 100, `start ${i} came too soon`);
    // New edits do not start it again.
    await edit(page);
    await page.waitForTimeout(300);
    assert.equal((await starts(page)).length, count);
  } finally {
    await page.close();
  }
});
