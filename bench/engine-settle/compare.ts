// The settle's engines side by side on the same generated cloth nets in one run: the native
// bench (native Vulkan and the CPU kernel, with its dispatch tables) writes each net, and the
// page's WebGL2 settle in headless Chromium settles the same file. Prints frames per second of
// each, the ratios and the goals. Arguments: the grid sides (100, 316 and 1000 when none).
// Run after scripts/build: node --import tsx bench/engine-settle/compare.ts [sides]
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  launchBrowser,
  repoRoot,
  serveBuiltPage,
  type LaunchedBrowser,
  type ServedPage,
} from '../../web/e2e/harness.ts';
import type { PageSettleFigures } from './page-main.ts';

const program = join(repoRoot, 'build', 'native', 'bench', 'engine-settle', 'bench_engine_settle');
const chromiumPath = process.env.TESK_CHROMIUM ?? '/usr/bin/chromium';
const sides = process.argv.slice(2).map(Number);
const runSides = sides.length > 0 ? sides : [100, 316, 1000];
// Timed page frames per size, after one untimed frame below 1M nodes: a 1M-node frame on a
// software renderer takes a minute or more.
const pageFrames = (side: number) => (side <= 100 ? 10 : side <= 316 ? 3 : 1);
const pageWarmUp = (side: number) => side < 1000;
const FRAME_BUDGET_MS = 16;

interface NativeFigures {
  nodes: number;
  nativeFps: number;
  cpuFps: number;
  adapter: string;
}

interface Page {
  browser: LaunchedBrowser;
  served: ServedPage;
}

const firstLine = (error: unknown) => String(error instanceof Error ? error.message : error).split('\n')[0]!;

// The page, or why there is none.
async function openPage(): Promise<Page | string> {
  if (!existsSync(chromiumPath)) return `no browser at ${chromiumPath}`;
  let served: ServedPage | undefined;
  try {
    served = await serveBuiltPage('tesk/main=bench/engine-settle/page-main.ts');
    return { browser: await launchBrowser(), served };
  } catch (error) {
    await served?.stop();
    return `the browser or the page did not start: ${firstLine(error)}`;
  }
}

if (!existsSync(program)) throw new Error(`${program} is not built: run scripts/build first.`);
const page = await openPage();
const nets =
  typeof page === 'string' ? mkdtempSync(join(tmpdir(), 'tesk-settle-nets-')) : join(page.served.folder, 'bench-nets');
mkdirSync(nets, { recursive: true });
try {
  const native = spawnSync(program, [...runSides.map(String), '--nets', nets], { stdio: 'inherit' });
  if (native.status !== 0) throw new Error(`bench_engine_settle ended with ${native.status ?? native.signal}.`);
  const tab = typeof page === 'string' ? undefined : await page.browser.browser.newPage();
  if (tab && typeof page !== 'string') {
    await tab.goto(`${page.served.origin}/index.html`);
    await tab.waitForSelector('html[data-settle-bench-ready]');
  }
  const rows: { side: number; figures: NativeFigures; page: PageSettleFigures | string }[] = [];
  for (const side of runSides) {
    const file = join(nets, `figures-${side}.json`);
    if (!existsSync(file)) continue;
    const figures = JSON.parse(readFileSync(file, 'utf8')) as NativeFigures;
    let pageFigures: PageSettleFigures | string = typeof page === 'string' ? page : '';
    if (tab) {
      try {
        pageFigures = await tab.evaluate(
          ([url, frames, warmUp]) =>
            (
              window as unknown as {
                __settleBench(url: string, frames: number, warmUp: boolean): Promise<PageSettleFigures>;
              }
            ).__settleBench(url, frames, warmUp),
          [`bench-nets/net-${side}.bin`, pageFrames(side), pageWarmUp(side)] as const,
        );
      } catch (error) {
        pageFigures = `the page's settle failed: ${firstLine(error)}`;
      }
    }
    rows.push({ side, figures, page: pageFigures });
  }
  printTable(rows);
} finally {
  if (typeof page !== 'string') {
    await page.browser.close();
    await page.served.stop();
  }
  rmSync(nets, { recursive: true, force: true });
}

function printTable(rows: { side: number; figures: NativeFigures; page: PageSettleFigures | string }[]): void {
  // Two decimals, or three significant digits below 1 (a 1M-node page frame takes minutes).
  const fps = (value: number) => (value >= 1 ? value.toFixed(2) : value.toPrecision(3)).padStart(10);
  const ratio = (value: number) => `${value.toFixed(2)}x`.padStart(9);
  const renderer = rows.map((row) => row.page).find((p): p is PageSettleFigures => typeof p !== 'string')?.renderer;
  console.log('\nThe settle on one net per size, frames per second (each the best timed frame or step):');
  console.log(`  native: ${rows[0]?.figures.adapter ?? '?'}; page GPU: WebGL2 on ${renderer ?? 'n/a'}`);
  console.log('     nodes    native  CPU kernel    page GPU  native/CPU  native/page');
  for (const { figures, page } of rows) {
    const pageText =
      typeof page === 'string'
        ? ['n/a'.padStart(12), 'n/a'.padStart(12)]
        : [fps(1e3 / page.bestMs).padStart(12), ratio(figures.nativeFps / (1e3 / page.bestMs)).padStart(12)];
    console.log(
      `  ${String(figures.nodes).padStart(8)}${fps(figures.nativeFps)}${fps(figures.cpuFps).padStart(12)}${pageText[0]}` +
        `${ratio(figures.nativeFps / figures.cpuFps).padStart(12)}${pageText[1]}`,
    );
  }
  const why = rows.map((row) => row.page).find((p): p is string => typeof p === 'string');
  if (why) console.log(`  page GPU n/a (${why})`);
  console.log(
    '  (a native frame is its sweeps with contacts; a CPU kernel or page frame is 30 RK4 substeps without contacts)',
  );
  const small = rows.find((row) => row.side === 100);
  if (small) {
    const ms = 1e3 / small.figures.nativeFps;
    const met = ms < FRAME_BUDGET_MS ? 'met' : 'not met';
    console.log(`Goal: a 10k-node native frame under ${FRAME_BUDGET_MS} ms on lavapipe: ${ms.toFixed(2)} ms, ${met}`);
  }
  const behind = rows.filter((row) => row.figures.nativeFps < row.figures.cpuFps).map((row) => row.figures.nodes);
  console.log(
    `Goal: native at least the CPU kernel at every size: ${behind.length === 0 ? 'met' : `not met at ${behind.join(', ')} nodes`}`,
  );
}
