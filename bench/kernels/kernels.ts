// WebAssembly kernel figures: each module's size (raw and Brotli) and load time (compile and
// instantiate) in Node and in Chromium; the CPU settle's ms per frame at 450 and 10,000 nodes;
// PNG encode and decode MB/s of the codec module against Debian's libpng at the same
// compression level (bench_png_native, built with the native tree); BMP encode MB/s; the CPU
// yarn simulation's ms per step on a woven patch with contacts on.
// Run after scripts/build: node --import tsx bench/kernels/kernels.ts
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { brotliCompressSync, constants as zlib } from 'node:zlib';
import { ImageFormatModule, TeskEngine } from '../../web/tesk/wasm-kernels/api.ts';
import { launchBrowser, repoRoot, serveBuiltPage } from '../../web/e2e/harness.ts';
import type { KernelsWindow } from '../../web/e2e/fixtures/kernels-main.ts';
import { chartImage, gridMesh, type SettleMesh } from './fixtures.ts';
import { YarnSimGpu } from '../../web/tesk/wasm-kernels/yarn-sim-gpu.ts';
import { type YarnSimInputs } from '../../web/tesk/wasm-kernels/tesk-engine.ts';

const wasmFolder = join(repoRoot, 'build', 'wasm');
const baseUrl = new URL(`file://${wasmFolder}/`);
const modules = ['tesk_engine', 'image_format_wasm', 'yarn_sim_gpu'] as const;
type ModuleName = (typeof modules)[number];
const loaders: Record<ModuleName, (wasm: BufferSource) => Promise<unknown>> = {
  tesk_engine: (wasm) => TeskEngine.load({ baseUrl, wasm }),
  image_format_wasm: (wasm) => ImageFormatModule.load({ baseUrl, wasm }),
  yarn_sim_gpu: (wasm) => YarnSimGpu.load({ baseUrl, wasm }),
};
const LOAD_ROUNDS = 5;
const PNG_SIZE = 1024;
const PNG_LEVEL = 6;
const CODEC_ROUNDS = 5;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const fixed = (value: number, digits = 1) => value.toFixed(digits);
function timeMs(fn: () => void): number {
  const start = performance.now();
  fn();
  return performance.now() - start;
}
const wasmBytes = (name: ModuleName) => new Uint8Array(readFileSync(join(wasmFolder, `${name}.wasm`)));

function printSizes(): void {
  for (const name of modules) {
    const bytes = wasmBytes(name);
    const brotli = brotliCompressSync(bytes, { params: { [zlib.BROTLI_PARAM_QUALITY]: 11 } });
    console.log(`${name}.wasm: ${fixed(bytes.length / 1024)} KiB raw, ${fixed(brotli.length / 1024)} KiB Brotli`);
  }
}

async function printNodeLoadTimes(): Promise<void> {
  for (const name of modules) {
    const bytes = wasmBytes(name);
    const times: number[] = [];
    for (let i = 0; i < LOAD_ROUNDS; i++) {
      const start = performance.now();
      await loaders[name](bytes);
      times.push(performance.now() - start);
    }
    console.log(`${name} load in Node (compile + instantiate, median of ${LOAD_ROUNDS}): ${fixed(median(times))} ms`);
  }
}

// Median ms of one solver_step over `frames` frames, after the warm-up frames.
function settleFrameMs(engine: TeskEngine, mesh: SettleMesh, frames: number): number {
  const solver = engine.createSolver(mesh.inputs);
  const positions = mesh.positions.slice();
  for (let i = 0; i < WARM_UP_FRAMES; i++) engine.solverStep(solver, positions);
  const times: number[] = [];
  for (let i = 0; i < frames; i++) times.push(timeMs(() => engine.solverStep(solver, positions)));
  engine.freeSolver(solver);
  return median(times);
}

const settleCases = [
  { label: '450 nodes (15 x 30)', goal: ' (goal: within 16 ms)', mesh: () => gridMesh(15, 30), frames: 60 },
  { label: '10,000 nodes (100 x 100)', goal: '', mesh: () => gridMesh(100, 100), frames: 10 },
];
// Frames run before timing, so that the engine's code has reached its optimised tier.
const WARM_UP_FRAMES = 10;

async function printNodeSettle(): Promise<void> {
  const engine = await TeskEngine.load({ baseUrl, wasm: wasmBytes('tesk_engine') });
  for (const { label, goal, mesh, frames } of settleCases) {
    console.log(`CPU settle in Node, ${label}: ${fixed(settleFrameMs(engine, mesh(), frames), 2)} ms per frame${goal}`);
  }
  printNativeSettle();
}

// The native settle and the CPU kernel on one 10,000-node cloth in one run, from the settle
// bench (both in C++, so the net is made once for the two).
function printNativeSettle(): void {
  const program = join(repoRoot, 'build', 'native', 'bench', 'engine-settle', 'bench_engine_settle');
  if (!existsSync(program)) {
    console.log('Native settle against the CPU kernel at 10,000 nodes: n/a (bench_engine_settle is not built)');
    return;
  }
  const run = spawnSync(program, ['100'], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`bench_engine_settle failed: ${run.stderr}`);
  const line = run.stdout.split('\n').find((text) => text.includes('native / CPU'));
  console.log(`Native settle against the CPU kernel on one net:\n${line ?? run.stdout}`);
}

function nativePng(): { encode: number; decode: number; size: number } | undefined {
  const program = join(repoRoot, 'build', 'native', 'bench', 'kernels', 'bench_png_native');
  if (!existsSync(program)) return undefined;
  const args = [PNG_SIZE, PNG_SIZE, PNG_LEVEL, CODEC_ROUNDS].map(String);
  const run = spawnSync(program, args, { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`bench_png_native failed: ${run.stderr}`);
  const [encode = NaN, decode = NaN, size = NaN] = run.stdout.trim().split(' ').map(Number);
  return { encode, decode, size };
}

// A woven patch: `yarns` warp yarns along x and as many weft yarns along y passing over and
// under them, `points` points each, pinned at both ends.
function wovenPatch(yarns: number, points: number): YarnSimInputs {
  const positions: number[] = [];
  const pinned: number[] = [];
  const spacing = 0.3;
  const span = spacing * (points - 1);
  for (let k = 0; k < 2 * yarns; k++) {
    const warp = k < yarns;
    const lane = (((k % yarns) + 0.5) * span) / yarns;
    pinned.push(k * points, k * points + points - 1);
    for (let i = 0; i < points; i++) {
      const along = spacing * i;
      const z = warp ? 0 : 0.12 * Math.sin((Math.PI * along * yarns) / span);
      positions.push(...(warp ? [along, lane, z] : [lane, along, z]));
    }
  }
  const perCurve = (value: number) => new Float32Array(2 * yarns).fill(value);
  return {
    positions: Float32Array.from(positions),
    curveLengths: new Uint32Array(2 * yarns).fill(points),
    radiiPerCurve: perCurve(0.08),
    kssPerCurve: perCurve(50),
    kbtPerCurve: perCurve(0.01),
    kFriction: 1,
    frictionPerCurve: perCurve(0.2),
    pinnedIndices: Uint32Array.from(pinned),
    tensionPerCurve: perCurve(0.02),
    linearDensityPerCurve: perCurve(0.05),
    massInflation: 1,
    restScale: new Float32Array(),
  };
}

async function printNodeYarnSim(): Promise<void> {
  const engine = await TeskEngine.load({ baseUrl, wasm: wasmBytes('tesk_engine') });
  const inputs = wovenPatch(16, 32);
  const sim = engine.createYarnSim(inputs);
  engine.yarnSimSet(sim, 'k_collision', 0.01);
  engine.yarnSimSet(sim, 'total_steps', 1000);
  engine.yarnSimChunk(sim, 10);
  const steps = 100;
  const ms = timeMs(() => engine.yarnSimChunk(sim, steps)) / steps;
  const { n_verts, n_contacts } = engine.yarnSimChunk(sim, 0);
  engine.freeYarnSim(sim);
  console.log(
    `CPU yarn simulation in Node, ${n_verts} vertices (${n_contacts} contact pairs): ${fixed(ms, 2)} ms per step`,
  );
}

async function printCodecs(): Promise<void> {
  const codecs = await ImageFormatModule.load({ baseUrl, wasm: wasmBytes('image_format_wasm') });
  const pixels = chartImage(PNG_SIZE, PNG_SIZE);
  const megabytes = pixels.length / 1e6;
  let file = codecs.encodePng(pixels, PNG_SIZE, PNG_SIZE, 4, 8, PNG_LEVEL);
  const encodeMs: number[] = [];
  const decodeMs: number[] = [];
  const bmpMs: number[] = [];
  for (let i = 0; i < CODEC_ROUNDS; i++) {
    encodeMs.push(timeMs(() => (file = codecs.encodePng(pixels, PNG_SIZE, PNG_SIZE, 4, 8, PNG_LEVEL))));
    decodeMs.push(timeMs(() => codecs.decodePng(file)));
    bmpMs.push(timeMs(() => codecs.encodeBmp(pixels, PNG_SIZE, PNG_SIZE, 4)));
  }
  const decoded = codecs.decodePng(file).data;
  if (!decoded.every((value, i) => value === pixels[i])) throw new Error('the PNG did not decode to its pixels');
  const encode = megabytes / (median(encodeMs) / 1000);
  const decode = megabytes / (median(decodeMs) / 1000);
  const image = `${PNG_SIZE} x ${PNG_SIZE} RGBA, level ${PNG_LEVEL}`;
  console.log(
    `PNG in the module (${image}): encode ${fixed(encode)} MB/s, decode ${fixed(decode)} MB/s, file ${file.length} B`,
  );
  const native = nativePng();
  if (native) {
    console.log(
      `PNG in libpng   (${image}): encode ${fixed(native.encode)} MB/s, decode ${fixed(native.decode)} MB/s, file ${native.size} B`,
    );
    console.log(
      `PNG module / libpng: encode ${fixed(encode / native.encode, 2)}, decode ${fixed(decode / native.decode, 2)} (goal >= 0.33)`,
    );
  } else {
    console.log('PNG in libpng: n/a (build/native/bench/kernels/bench_png_native is not built)');
  }
  console.log(
    `BMP encode in the module (${PNG_SIZE} x ${PNG_SIZE} RGBA): ${fixed(megabytes / (median(bmpMs) / 1000))} MB/s`,
  );
}

async function printChromium(): Promise<void> {
  const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/kernels-main.ts');
  const chrome = await launchBrowser();
  try {
    for (const name of modules) {
      const streamed: number[] = [];
      const fromBytes: number[] = [];
      for (let i = 0; i < LOAD_ROUNDS; i++) {
        // a fresh context each round: nothing compiled is kept from the round before
        const context = await chrome.browser.newContext();
        const page = await context.newPage();
        await page.goto(`${served.origin}/index.html`);
        await page.waitForSelector('html[data-kernels-ready]');
        const times = await page.evaluate(async (moduleName) => {
          const kernels = (window as unknown as KernelsWindow).__kernels;
          const base = kernels.defaultWasmBase();
          // (no named helper here: the bundler's function naming does not exist on the page)
          const loader =
            moduleName === 'tesk_engine'
              ? kernels.TeskEngine
              : moduleName === 'yarn_sim_gpu'
                ? kernels.YarnSimGpu
                : kernels.ImageFormatModule;
          let start = performance.now();
          await loader.load({ baseUrl: base });
          const streamedMs = performance.now() - start;
          const bytes = await (await fetch(new URL(`${moduleName}.wasm`, base))).arrayBuffer();
          start = performance.now();
          await loader.load({ baseUrl: base, wasm: bytes });
          return { streamedMs, fromBytesMs: performance.now() - start };
        }, name);
        streamed.push(times.streamedMs);
        fromBytes.push(times.fromBytesMs);
        await context.close();
      }
      console.log(
        `${name} load in Chromium (median of ${LOAD_ROUNDS}): compile + instantiate ${fixed(median(fromBytes))} ms, ` +
          `streamed from the server ${fixed(median(streamed))} ms (goal < 200 ms)`,
      );
    }
    const page = await chrome.browser.newPage();
    await page.goto(`${served.origin}/index.html`);
    await page.waitForSelector('html[data-kernels-ready]');
    for (const { label, goal, mesh, frames } of settleCases) {
      const { inputs, positions } = mesh();
      const ms = await page.evaluate(
        async ({ inputs, start, frames, warmUp }) => {
          const kernels = (window as unknown as KernelsWindow).__kernels;
          const engine = await kernels.TeskEngine.load({ baseUrl: kernels.defaultWasmBase() });
          const solver = engine.createSolver(inputs);
          const positions = start.slice();
          for (let i = 0; i < warmUp; i++) engine.solverStep(solver, positions);
          const times: number[] = [];
          for (let i = 0; i < frames; i++) {
            const t = performance.now();
            engine.solverStep(solver, positions);
            times.push(performance.now() - t);
          }
          return times.sort((a, b) => a - b)[Math.floor(times.length / 2)]!;
        },
        { inputs, start: positions, frames, warmUp: WARM_UP_FRAMES },
      );
      console.log(`CPU settle in Chromium, ${label}: ${fixed(ms, 2)} ms per frame${goal}`);
    }
  } finally {
    await chrome.close();
    await served.stop();
  }
}

printSizes();
await printNodeLoadTimes();
await printNodeSettle();
await printNodeYarnSim();
await printCodecs();
await printChromium();
