// Hostile archives opened through the built page's real open path (the file command, the
// lifecycle, the unzip worker): each is refused with a clear error and the open chart stays as
// it was; chart edits tried while an open runs are refused cleanly and none is lost.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateSync, strToU8, zipSync } from 'fflate';
import type { Page } from 'playwright-core';
import { pythonZip } from '../tesk/workers/testing/archives.ts';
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

declare global {
  var __kernel: { consume(token: { id: string }): any };
}

const OPEN_FAILED = 'error: This file could not be opened. It may not be a Tesk chart, or it may be damaged.';

/** Sets every central-directory record's declared unpacked size, as a bomb's directory would. */
function declareSizes(archive: Uint8Array, size: number): Uint8Array {
  const out = archive.slice();
  const data = new DataView(out.buffer);
  for (let at = 0; at + 46 <= out.length; at++) {
    if (data.getUint32(at, true) === 0x02014b50) data.setUint32(at + 24, size, true);
  }
  return out;
}

// reason: the logged refusal; damaged: a file shown as damaged, not with a reason of its own.
function hostileArchives(): Array<{ name: string; bytes: Uint8Array; reason: RegExp; damaged?: true }> {
  const many: Record<string, Uint8Array> = {};
  for (let i = 0; i < 10001; i++) many[`t_${i}.bin`] = new Uint8Array(1);
  const forty: Record<string, Uint8Array> = { 'manifest.json': new Uint8Array(8), 'document.json': new Uint8Array(8) };
  for (let i = 0; i < 40; i++) forty[`t_${i}.bin`] = new Uint8Array(1024);
  // A real deflate bomb with an honest directory: 80 MiB of zeros packed about 1000:1.
  const zeros = new Uint8Array(80 * 1024 * 1024);
  assert.ok(deflateSync(zeros, { level: 9 }).length < 128 * 1024);
  return [
    { name: '10,001 entries', bytes: zipSync(many, { level: 0 }), reason: /lists 10001 entries, more than the 10000/ },
    {
      name: 'a directory that says 100 bytes for 16 MiB',
      bytes: pythonZip(
        [
          { name: 'manifest.json', text: '{"plugins":[]}' },
          { name: 'document.json', zeros: 16 * 1024 * 1024 },
        ],
        { lieAboutSizes: ['document.json'] },
      ),
      reason: /"document.json" unpacks to more than the 100 bytes its directory says/,
      damaged: true,
    },
    {
      name: '40 entries of 255 MiB',
      bytes: declareSizes(zipSync(forty), 255 * 1024 * 1024),
      reason: /unpacks to more than 512 MiB in all/,
    },
    {
      // Within every byte and ratio cap, but it would parse into over 20 million arrays.
      name: '63 MiB of [] in about 64 KiB',
      bytes: zipSync(
        {
          'manifest.json': strToU8('{"plugins":[{"name":"TESK_CHART_STATE@1","version":"1.0.0"}]}'),
          'document.json': strToU8(
            `{"TESK_CHART_STATE@1":{"pluginName":"TESK_CHART_STATE@1","version":"1.0.0","data":[${'[],'.repeat(22_000_000)}[]]}}`,
          ),
        },
        { level: 9 },
      ),
      reason: /The chart in the file holds a list or record where no chart has one/,
    },
    {
      // Two sections no provider reads, each within its own bound, in a few KiB.
      name: 'two sections of 400,000 [] and {}',
      bytes: zipSync(
        {
          'manifest.json': strToU8('{"plugins":[]}'),
          'document.json': strToU8(
            `{"TESK_CHART_STATE@1":{"data":{}},"FUTURE@1":{"data":[${'[],'.repeat(400_000)}[]]},"PAST@1":{"data":[${'{},'.repeat(400_000)}{}]}}`,
          ),
        },
        { level: 9 },
      ),
      reason: /The archive entry "document.json" holds more than 16 MiB of sections this version does not read/,
    },
    {
      name: 'escaped section names of 400,000 numbers each',
      bytes: zipSync(
        {
          'manifest.json': strToU8('{"plugins":[]}'),
          'document.json': strToU8(
            `{${[0, 1, 2].map((i) => `"S\\u0045CTION${i}":{"data":[${'0,'.repeat(400_000)}0]}`).join(',')}}`,
          ),
        },
        { level: 9 },
      ),
      reason: /holds more than 16 MiB of sections this version does not read/,
    },
    {
      // Within the chart's weight, but a bare array where the chart's section record belongs.
      name: 'a chart entry of 12 million [] in place of its record',
      bytes: zipSync(
        {
          'manifest.json': strToU8('{"plugins":[{"name":"TESK_CHART_STATE@1","version":"1.0.0"}]}'),
          'document.json': strToU8(`{"TESK_CHART_STATE@1":[${'[],'.repeat(12_000_000)}[]]}`),
        },
        { level: 9 },
      ),
      reason: /Invalid document.json entry "TESK_CHART_STATE@1"/,
      damaged: true,
    },
    {
      name: 'a plain chart file nested 40 deep',
      bytes: strToU8(`{"version":5,"meta":${'['.repeat(40)}${']'.repeat(40)}}`),
      reason: /The chart file nests deeper than 32 levels, more than any chart holds; it was not opened\./,
    },
    {
      name: '80 MiB of zeros in about 80 KiB',
      bytes: zipSync({ 'manifest.json': new Uint8Array(2), 'document.json': zeros }, { level: 9 }),
      reason: /unpacks to far more than its own size/,
    },
  ];
}

async function boot(page: Page): Promise<void> {
  await page.goto(`${served.origin}/index.html`);
  await page.waitForFunction(() => globalThis.__kernel !== undefined && globalThis.__kernel !== null);
  await page.waitForFunction(
    () => globalThis.__kernel.consume({ id: 'SYSTEM_COORDINATOR@1' }).getBarrierState('APP_INTERACTIVE').reached,
  );
}

// The chart as saved, without its times (reading it stamps its change time).
const chartText = (page: Page) =>
  page.evaluate(() => {
    const { meta, ...chart } = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' }).serialize();
    return JSON.stringify({ ...chart, title: meta.title });
  });

/** Opens the file (base64) through the file command while inserting a row on every task until the
 *  open settles; answers what each side saw. */
function openWhileEditing(page: Page, base64: string) {
  return page.evaluate(async (text) => {
    const kernel = globalThis.__kernel;
    const chart = kernel.consume({ id: 'TESK_CHART_STATE@1' });
    const commands = kernel.consume({ id: 'SYSTEM_COMMANDS@1' });
    const binary = atob(text);
    const file = new File([Uint8Array.from(binary, (c) => c.charCodeAt(0))], 'hostile.tesk');
    const rowsBefore = chart.numRows as number;
    let settled: { opened: boolean; rows: number; inserted: number } | null = null;
    let inserted = 0;
    const refused = new Set<string>();
    const open = commands.executeCommand('tesk.file.openFromSystem', file).then((opened: boolean) => {
      settled = { opened, rows: chart.numRows, inserted };
    });
    while (settled === null) {
      try {
        await commands.executeCommand('tesk.chart.insertRow', { gapIndex: 0, count: 1 });
        inserted += 1;
      } catch (error) {
        refused.add((error as Error).message);
      }
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    await open;
    return { rowsBefore, refused: [...refused], ...(settled as { opened: boolean; rows: number; inserted: number }) };
  }, base64);
}

const notices = (page: Page) =>
  page.evaluate(() =>
    globalThis.__kernel
      .consume({ id: 'SERVICE_NOTIFICATIONS@1' })
      .getActiveNotifications()
      .map((n: { type: string; message: string }) => `${n.type}: ${n.message}`),
  );

test('hostile archives are refused with a clear error and the open chart stays as it was', async () => {
  const archives = hostileArchives();
  const context = await chrome.browser.newContext();
  try {
    const page = await context.newPage();
    const lines = recordConsole(page);
    await boot(page);
    await page.evaluate(() =>
      globalThis.__kernel
        .consume({ id: 'TESK_CHART_STATE@1' })
        .setStitch(2, 1, 'purl', globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' }).yarns[0].id),
    );
    const before = await chartText(page);
    for (const { name, bytes, reason, damaged } of archives) {
      // Each open's notice alone on screen.
      await page.evaluate(() => {
        const service = globalThis.__kernel.consume({ id: 'SERVICE_NOTIFICATIONS@1' });
        for (const { id } of service.getActiveNotifications()) service.dismiss(id);
      });
      const opened = await page.evaluate(async (text) => {
        const binary = atob(text);
        const file = new File([Uint8Array.from(binary, (c) => c.charCodeAt(0))], 'hostile.tesk');
        return globalThis.__kernel
          .consume({ id: 'SYSTEM_COMMANDS@1' })
          .executeCommand('tesk.file.openFromSystem', file);
      }, Buffer.from(bytes).toString('base64'));
      assert.equal(opened, false, name);
      assert.ok((await chartText(page)) === before, `${name}: the chart is untouched`);
      // The user reads why a file was refused, in the sentence the log has.
      const notice = (await notices(page)).at(-1) ?? '';
      if (damaged) assert.equal(notice, OPEN_FAILED, name);
      else assert.ok(notice.startsWith('error: The ') && reason.test(notice), `${name}: ${notice}`);
      assert.ok(
        lines.some((line) => line.startsWith('error:') && line.includes('Open chart failed:') && reason.test(line)),
        `${name}: ${lines.filter((line) => line.startsWith('error')).join('\n')}`,
      );
    }
    assert.deepEqual(
      lines.filter((line) => line.startsWith('pageerror')),
      [],
    );
  } finally {
    await context.close();
  }
});

test('edits tried while an open runs are refused cleanly; an open refused or made loses none', async () => {
  const bomb = hostileArchives().find((archive) => archive.name === '80 MiB of zeros in about 80 KiB');
  const context = await chrome.browser.newContext();
  try {
    const page = await context.newPage();
    const lines = recordConsole(page);
    await boot(page);
    const saved = await page.evaluate(async () => {
      const manager = globalThis.__kernel.consume({ id: 'SERIALIZATION_MANAGER@1' });
      const blob: Blob = await manager.writeDocument(await manager.collectDocument());
      const bytes = new Uint8Array(await blob.arrayBuffer());
      return btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));
    });
    const savedRows = await page.evaluate(() => globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' }).numRows);
    const busy = /^Command disabled: tesk\.chart\.insertRow — The document is being saved or replaced$/;

    // The bomb is refused; every row inserted before or after the open's lock is still there.
    const refusedOpen = await openWhileEditing(page, Buffer.from(bomb!.bytes).toString('base64'));
    assert.equal(refusedOpen.opened, false);
    assert.equal(refusedOpen.rows, refusedOpen.rowsBefore + refusedOpen.inserted);
    assert.ok(refusedOpen.refused.length > 0, 'an edit was tried while the open held the document');
    assert.ok(
      refusedOpen.refused.every((message) => busy.test(message)),
      refusedOpen.refused.join('\n'),
    );

    // The saved document opens whole; one undo gives back the chart with the rows inserted first.
    const madeOpen = await openWhileEditing(page, saved);
    assert.equal(madeOpen.opened, true);
    assert.equal(madeOpen.rows, savedRows, 'no edit is mixed into the opened document');
    assert.ok(madeOpen.refused.length > 0 && madeOpen.refused.every((message) => busy.test(message)));
    const afterUndo = await page.evaluate(async () => {
      await globalThis.__kernel.consume({ id: 'HISTORY_SERVICE@1' }).undo();
      return globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' }).numRows;
    });
    assert.equal(afterUndo, madeOpen.rowsBefore + madeOpen.inserted);
    assert.deepEqual(
      lines.filter((line) => line.startsWith('pageerror')),
      [],
    );
  } finally {
    await context.close();
  }
});

test('a plain chart file larger than any chart is refused unread; the page still edits', async () => {
  const context = await chrome.browser.newContext();
  try {
    const page = await context.newPage();
    const lines = recordConsole(page);
    await boot(page);
    const before = await chartText(page);
    const opened = await page.evaluate(async () => {
      // A chart's start and 193 MiB of spaces: any chart would fit in less.
      const spaces = new Uint8Array(193 * 1024 * 1024).fill(0x20);
      const file = new File(['{"version":5,', spaces, '}'], 'huge.json');
      return globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('tesk.file.openFromSystem', file);
    });
    assert.equal(opened, false);
    assert.equal(await chartText(page), before);
    assert.equal(
      (await notices(page)).at(-1),
      'error: The chart file is 194 MiB, larger than the 192 MiB any chart takes; it was not opened.',
    );
    assert.ok(
      lines.some((line) =>
        line.includes('The chart file is 194 MiB, larger than the 192 MiB any chart takes; it was not opened.'),
      ),
      lines.filter((line) => line.startsWith('error')).join('\n'),
    );
    const edited = await page.evaluate(() => {
      const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      chart.setStitch(0, 0, 'purl', chart.yarns[0].id);
      return chart.getCell(0, 0).stitchId;
    });
    assert.equal(edited, 'purl');
  } finally {
    await context.close();
  }
});
