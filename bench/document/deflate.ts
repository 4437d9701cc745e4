// Deflate candidates on the same bytes in one run, in a worker of headless Chromium, beside
// Python's zlib at levels 1 and 3 on the same bytes: fflate (script) at levels 1-3, the
// WebAssembly deflate the save workers use at levels 1-3, and the browser's CompressionStream
// (deflate-raw, its fixed level 6); and level 3 with the CRC-32 a ZIP entry needs, computed in
// script or inside the module through its gzip framing. Two inputs: 1 MiB of chart-like JSON
// text (the 1 MiB document's kind) and a full 1000 x 2000 chart's document.json. Prints ms per
// MiB and the compressed size, and the bytes each candidate adds to the worker's script.
// Run: node --import tsx bench/document/deflate.ts
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { launchBrowser, serveFolder } from '../../web/e2e/harness.ts';
import { chartSerializer, createChartSectionCodec, TeskChartStateImpl } from '../../web/tesk/chart-model/api.ts';
import { SerializationManagerImpl } from '../../web/tesk/system-serialization/serialization-manager.ts';
import { writeJsonParts } from '../../web/tesk/workers/json-piece.ts';
import { chartLikeRows, fillMixedChart, sampleSequence } from './sample-documents.ts';

const RUNS = 5;

async function fullChartJson(): Promise<Uint8Array> {
  const chart = new TeskChartStateImpl({ section: createChartSectionCodec() });
  fillMixedChart(chart);
  const quiet = { log() {}, debug() {}, warn() {}, error() {} };
  const unused = () => {
    throw new Error('no worker in this bench');
  };
  const manager = new SerializationManagerImpl({
    logger: quiet as never,
    bus: { publish() {} },
    profile: () => ({}) as never,
    createSaveWorker: unused,
    createUnzipWorker: unused,
    reportLoadBytes() {},
  });
  manager.registerSerializablePlugin(chartSerializer(chart));
  const pieces: Uint8Array[] = [];
  writeJsonParts((await manager.collectDocument()).documentParts, (bytes) => pieces.push(bytes.slice()));
  return new Uint8Array(Buffer.concat(pieces));
}

const PYTHON = `
import sys, time, zlib
data = open(sys.argv[1], "rb").read()
runs = int(sys.argv[2])
for level in (1, 3):
    times = []
    for _ in range(runs + 1):
        start = time.perf_counter()
        deflater = zlib.compressobj(level, zlib.DEFLATED, -15)
        size = len(deflater.compress(data) + deflater.flush())
        times.append(time.perf_counter() - start)
    times = sorted(times[1:])
    print(f"python zlib {level}", times[len(times) // 2] * 1000, size)
`;

const bundled = await build({
  entryPoints: [fileURLToPath(new URL('./deflate-worker.ts', import.meta.url))],
  bundle: true,
  format: 'esm',
  target: 'es2022',
  write: false,
});
const workerCode = bundled.outputFiles[0]!.text;
const require = createRequire(import.meta.url);
const forasBytes = statSync(
  require.resolve('@hazae41/foras').replace(/src\/node\/index\.cjs$/, 'wasm/pkg/foras.wasm.cjs'),
).size;

const inputs: Array<[string, Uint8Array]> = [
  [
    '1 MiB chart-like text',
    new TextEncoder().encode(JSON.stringify({ rows: chartLikeRows(1024 * 1024, sampleSequence()) })),
  ],
  ['full chart document.json', await fullChartJson()],
];
const folder = mkdtempSync(join(tmpdir(), 'tesk-bench-deflate-'));
// A page of the local server (a worker from a blob of an opaque origin's page does not start).
writeFileSync(join(folder, 'index.html'), '<!doctype html><title>deflate</title>');
const served = await serveFolder(folder);
const chrome = await launchBrowser();
try {
  const page = await chrome.browser.newPage();
  await page.goto(`${served.origin}/index.html`);
  for (const [name, bytes] of inputs) {
    const mib = bytes.length / 1048576;
    const path = join(folder, 'input.bin');
    writeFileSync(path, bytes);
    const rows: Array<{ name: string; ms: number; size: number }> = await page.evaluate(
      async ({ code, data, runs }) => {
        const worker = new Worker(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })), {
          type: 'module',
        });
        await new Promise((resolve, reject) => {
          worker.onmessage = resolve;
          worker.onerror = (event) => reject(new Error(`the bench worker failed: ${event.message}`));
        });
        const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
        const answer = new Promise<MessageEvent>((resolve) => (worker.onmessage = resolve));
        worker.postMessage({ bytes, runs }, [bytes.buffer]);
        const results = (await answer).data;
        worker.terminate();
        return results;
      },
      { code: workerCode, data: Buffer.from(bytes).toString('base64'), runs: RUNS },
    );
    for (const line of execFileSync('python3', ['-c', PYTHON, path, String(RUNS)], { encoding: 'utf8' })
      .trim()
      .split('\n')) {
      const [, , level, ms, size] = line.split(' ');
      rows.push({ name: `python zlib ${level}`, ms: Number(ms), size: Number(size) });
    }
    const python3 = rows.find((row) => row.name === 'python zlib 3')!.ms;
    console.log(`${name}: ${mib.toFixed(1)} MiB`);
    console.log('  candidate                ms/MiB   x python 3   compressed');
    for (const row of rows) {
      console.log(
        `  ${row.name.padEnd(22)}${(row.ms / mib).toFixed(2).padStart(8)}${(row.ms / python3).toFixed(2).padStart(12)}x` +
          `${((100 * row.size) / bytes.length).toFixed(2).padStart(11)} %`,
      );
    }
  }
  console.log(
    `bytes the worker's script gains: WebAssembly deflate ${(forasBytes / 1024).toFixed(0)} KiB (base64 module and its glue), fflate's deflate about 30 KiB, the stream none`,
  );
} finally {
  await chrome.close();
  await served.stop();
  rmSync(folder, { recursive: true, force: true });
}
