// Documents in the page: a .tesk written by the page's real workers is a standard archive (a
// large one deflated in pieces side by side too), an archive written by Python opens, a deflate bomb is refused without changing the document,
// each archive worker answers from a worker thread, and the local database keeps buffers.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { checkArchive, pythonZip } from '../tesk/workers/testing/archives.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/documents-main.ts');
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

declare global {
  var __kernel: { consume(token: { id: string }): any };
  var __documents: any;
}

async function open(): Promise<{ page: Page; lines: string[]; workers: string[] }> {
  const page = await chrome.browser.newPage();
  const lines = recordConsole(page);
  const workers: string[] = [];
  page.on('worker', (worker) => workers.push(new URL(worker.url()).pathname));
  await page.goto(`${served.origin}/index.html`);
  await page.waitForFunction(() => globalThis.__documents !== undefined && globalThis.__kernel !== undefined);
  return { page, lines, workers };
}

test('a document saved by the page passes unzip -t and Python, and opens again section by section', async () => {
  const { page, lines, workers } = await open();
  try {
    const saved = await page.evaluate(async () => {
      const config = globalThis.__kernel.consume({ id: 'SYSTEM_CONFIG@1' });
      const manager = globalThis.__kernel.consume({ id: 'SERIALIZATION_MANAGER@1' });
      // The application's chart state has registered its section; save that chart.
      const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      const blob = await manager.writeDocument(await manager.collectDocument());
      return {
        documentId: config.getState().documentId,
        chart: JSON.stringify({ ...chart.serialize(), meta: null }),
        base64: await globalThis.__documents.toBase64(blob),
      };
    });
    const checked = checkArchive(new Uint8Array(Buffer.from(saved.base64, 'base64')));
    assert.match(checked.unzipTest, /No errors detected/);
    assert.deepEqual(
      checked.entries.map((entry) => [entry.name, entry.method, entry.flags]),
      [
        ['manifest.json', 8, 0x000c],
        ['document.json', 8, 0x000c],
      ],
    );
    const manifest = JSON.parse(checked.entries[0]!.text);
    assert.deepEqual(
      manifest.plugins.map((p: { name: string }) => p.name),
      [
        'SYSTEM_CONFIG@1',
        'TESK_CHART_STATE@1',
        'TESK_SIM_STATE@1',
        '@pv/store-layout-manager',
        'TESK_PATTERN_LIBRARY@1',
      ],
    );
    const sections = JSON.parse(checked.entries[1]!.text);
    assert.equal(sections['SYSTEM_CONFIG@1'].data.documentId, saved.documentId);
    assert.deepEqual(sections['@pv/store-layout-manager'].data, {
      meta: { version: 1 },
      panes: [],
      overlays: [],
      policy: { clampToViewport: true },
    });

    const reopened = await page.evaluate(async (base64) => {
      const config = globalThis.__kernel.consume({ id: 'SYSTEM_CONFIG@1' });
      const manager = globalThis.__kernel.consume({ id: 'SERIALIZATION_MANAGER@1' });
      config.resetDocumentId();
      const restored = globalThis.__documents.newChart();
      // The registered chart section hands its data to a fresh chart for the comparison.
      const sections = manager.getSerializablePlugins();
      const chartSection = sections.find((s: any) => s.getPluginName() === 'TESK_CHART_STATE@1');
      const original = chartSection.deserialize;
      chartSection.deserialize = (data: unknown) => globalThis.__documents.chartSection(restored).deserialize(data);
      await manager.deserializeDocument(globalThis.__documents.fromBase64(base64, 'saved.tesk'));
      chartSection.deserialize = original;
      return {
        documentId: config.getState().documentId,
        chart: JSON.stringify({ ...restored.serialize(), meta: null }),
      };
    }, saved.base64);
    assert.deepEqual(reopened, { documentId: saved.documentId, chart: saved.chart });
    assert.ok(
      workers.some((path) => /^\/assets\/zip-save-worker-\w+\.js$/.test(path)),
      workers.join(),
    );
    assert.ok(
      workers.some((path) => /^\/assets\/zip-unzip-worker-\w+\.js$/.test(path)),
      workers.join(),
    );
    assert.ok(!lines.some((line) => line.startsWith('pageerror')), lines.join('\n'));
  } finally {
    await page.close();
  }
});

test('a large chart, deflated in pieces by several workers, is one entry that unzip -t and Python read whole', async () => {
  const { page, lines, workers } = await open();
  try {
    const saved = await page.evaluate(async () => {
      const manager = globalThis.__kernel.consume({ id: 'SERIALIZATION_MANAGER@1' });
      const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      const stitches = ['knit', 'purl', 'k2tog', 'ssk', 'yo'];
      chart.batch(() => {
        chart.resize({ castOnWidth: 400, numRows: 600 });
        const yarn = chart.yarns[0].id;
        for (let row = 0; row < 600; row++) {
          for (let col = 0; col < 400; col++) chart.setStitch(col, row, stitches[(row * 7 + col) % 5], yarn);
          if (row % 5 === 0) chart.placeCable((row * 3) % 390, row, '2/2 LC', yarn);
        }
      });
      const collected = await manager.collectDocument();
      const blob = await manager.writeDocument(collected);
      return {
        text: collected.documentJson,
        base64: await globalThis.__documents.toBase64(blob),
        cores: navigator.hardwareConcurrency,
      };
    });
    const checked = checkArchive(new Uint8Array(Buffer.from(saved.base64, 'base64')));
    assert.match(checked.unzipTest, /No errors detected/);
    assert.equal(checked.bad, null);
    // Past the size from which the document goes to the piece workers.
    assert.ok(Buffer.byteLength(saved.text) > 4 * 1024 * 1024);
    assert.equal(checked.entries.find((entry) => entry.name === 'document.json')?.text, saved.text);
    // The save worker and its piece workers all run the save worker's script. With fewer than
    // three cores the page keeps no piece workers: the save worker writes the entry alone.
    const saveWorkers = workers.filter((path) => /^\/assets\/zip-save-worker-\w+\.js$/.test(path));
    assert.ok(saveWorkers.length >= (saved.cores >= 3 ? 2 : 1), workers.join());
    assert.ok(!lines.some((line) => line.startsWith('pageerror')), lines.join('\n'));
  } finally {
    await page.close();
  }
});

test('an archive written by Python opens; a deflate bomb is refused and the document stays', async () => {
  const { page } = await open();
  try {
    const section = (id: string) =>
      JSON.stringify({
        'SYSTEM_CONFIG@1': { pluginName: 'SYSTEM_CONFIG@1', version: '1.0.0', data: { documentId: id, dpi: 150 } },
      });
    const manifest = JSON.stringify({ version: '1.0.0', plugins: [{ name: 'SYSTEM_CONFIG@1', version: '1.0.0' }] });
    const python = pythonZip([
      { name: 'document.json', text: section('from-python') },
      { name: 'manifest.json', text: manifest, stored: true },
    ]);
    // 300 MiB of zeros whose directory claims 100 bytes: the worker stops at the declared size.
    const bomb = pythonZip(
      [
        { name: 'manifest.json', text: manifest },
        { name: 'document.json', zeros: 300 * 1024 * 1024 },
      ],
      { lieAboutSizes: ['document.json'] },
    );
    const outcome = await page.evaluate(
      async ({ python, bomb }) => {
        const config = globalThis.__kernel.consume({ id: 'SYSTEM_CONFIG@1' });
        const manager = globalThis.__kernel.consume({ id: 'SERIALIZATION_MANAGER@1' });
        await manager.deserializeDocument(globalThis.__documents.fromBase64(python, 'python.tesk'));
        const opened = { ...config.getState() };
        let refused = '';
        try {
          await manager.deserializeDocument(globalThis.__documents.fromBase64(bomb, 'bomb.tesk'));
        } catch (error) {
          refused = (error as Error).message;
        }
        return { opened: [opened.documentId, opened.dpi], refused, after: config.getState().documentId };
      },
      { python: Buffer.from(python).toString('base64'), bomb: Buffer.from(bomb).toString('base64') },
    );
    assert.deepEqual(outcome, {
      opened: ['from-python', 150],
      refused: 'The ZIP entry "document.json" unpacks to more than the 100 bytes its directory says.',
      after: 'from-python',
    });
  } finally {
    await page.close();
  }
});

test('the gzip worker answers from its own thread, and the local database keeps buffers', async () => {
  const { page, workers } = await open();
  try {
    const result = await page.evaluate(async () => {
      const worker: Worker = globalThis.__documents.startModuleWorker('gzip-compression-worker');
      const replies: any[] = [];
      const answered = new Promise<void>((resolve) => {
        worker.onmessage = (event) => {
          replies.push(event.data);
          if (event.data.type === 'COMPRESSED') resolve();
        };
      });
      const raw = new TextEncoder().encode('row '.repeat(5000)).buffer;
      worker.postMessage({ type: 'COMPRESS', requestId: 3, raw }, [raw]);
      await answered;
      worker.terminate();
      const compressed = replies.find((r) => r.type === 'COMPRESSED');
      const back = await new Response(
        new Blob([compressed.compressed]).stream().pipeThrough(new DecompressionStream('gzip')),
      ).text();

      const db = globalThis.__kernel.consume({ id: 'LOCAL_DB_SERVICE@1' });
      await db.db_buffer_set('SERIALIZED_BLOB', 'tesk-document-autosave', new Uint8Array([9, 8, 7]).buffer);
      const kept = new Uint8Array(await db.db_buffer_get('SERIALIZED_BLOB', 'tesk-document-autosave'));
      const absent = await db.db_buffer_get('SERIALIZED_BLOB', 'never-written');
      return {
        types: replies.map((r) => r.type),
        requestId: compressed.requestId,
        roundTrip: back === 'row '.repeat(5000),
        kept: [...kept],
        absent: absent === undefined,
        state: db.getConnectionState().status,
      };
    });
    assert.deepEqual(result, {
      types: ['BOOT', 'COMPRESSED'],
      requestId: 3,
      roundTrip: true,
      kept: [9, 8, 7],
      absent: true,
      state: 'open',
    });
    assert.ok(
      workers.some((path) => /^\/assets\/gzip-compression-worker-\w+\.js$/.test(path)),
      workers.join(),
    );
  } finally {
    await page.close();
  }
});
