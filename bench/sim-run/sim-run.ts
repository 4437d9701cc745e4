// Simulation run figures in headless Chromium (WebGL2 and WebGPU on SwiftShader, so only
// relative): settle ms per frame (median, 95th percentile) on each solver either side of the
// 500-node switch and at the default tier's cell limit (80 x 80 cells at subdivision 2), and
// ms per runner chunk on each yarn back end for a 20 x 20 swatch; each as a ratio to the 16 ms
// frame budget. Goal: both settle solvers within the budget at the switch.
// The software-GPU choice: what the page picks from this browser's probe facts, the CPU
// kernel against WebGL2 on one lace net (40 x 40 and 80 x 80) and the CPU against the WebGPU yarn back end
// on one 20 x 20 swatch (ratios in the same run), and the application page's wall time from
// Settle to "Settled" for a 20 x 20 swatch on the engines it picked. Goal: under a minute.
// Last, the 30 x 40 cable-and-lace chart settled and run to "Settled" in the application page
// in Chromium and in the desktop app (WebKitGTK, on the display the bench runs under), side by
// side on the same machine.
// Run after scripts/build, on a display of its own for the desktop half:
//   build/native/test-tools/own-display node --import tsx bench/sim-run/sim-run.ts
import { launchBrowser, serveBuiltPage } from '../../web/e2e/harness.ts';
import { run as runCommand } from '../../web/e2e/canvas-page.ts';
import { enterChart, enterSwatch, openViewerPage } from '../../web/e2e/yarn-viewer-page.ts';
import { rowOf } from '../../web/tesk/chart-problems/test-charts.ts';
import { cableLaceRows } from '../../app/tests/support/cable-lace-chart.ts';
import { runDesktopPage } from '../desktop-app.ts';
import type { SimWindow } from '../../web/e2e/fixtures/sim-main.ts';

const BUDGET_MS = 16;
const LIMIT_FRAMES = 5;
const CHUNKS = 10;

function quantile(values: readonly number[], q: number): number {
  if (values.length === 0) return Number.NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
}

function line(label: string, values: readonly number[]): string {
  const median = quantile(values, 0.5);
  const p95 = quantile(values, 0.95);
  return `${label}: median ${median.toFixed(2)} ms (${(median / BUDGET_MS).toFixed(2)} of 16 ms), p95 ${p95.toFixed(2)} ms (${(p95 / BUDGET_MS).toFixed(2)}), ${values.length} samples`;
}

const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/sim-main.ts');
const app = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
const chrome = await launchBrowser();
try {
  const page = await chrome.browser.newPage();
  await page.addInitScript('globalThis.__name = (fn) => fn;');
  await page.goto(`${served.origin}/index.html`);
  await page.waitForSelector('html[data-sim-ready]');
  const sim = <T>(body: string) => page.evaluate(`(${body})(window.__sim)`) as Promise<T>;
  type Settle = Awaited<ReturnType<SimWindow['__sim']['settleSwatch']>>;
  type Run = Awaited<ReturnType<SimWindow['__sim']['simulate']>>;
  type SettleOn = Awaited<ReturnType<SimWindow['__sim']['settleOn']>>;
  type Choice = Awaited<ReturnType<SimWindow['__sim']['pageChoice']>>;

  const choice = await sim<Choice>(`(s) => s.pageChoice()`);
  console.log(`the page picks: ${choice.line}`);
  console.log('software GPU: one lace net on both settle solvers, ms per frame:');
  for (const [size, frames] of [
    [40, 20],
    [80, 5],
  ] as const) {
    const settled: Record<string, SettleOn> = {};
    for (const solver of ['cpu', 'gpu'] as const) {
      settled[solver] = await sim<SettleOn>(`(s) => s.settleOn('${solver}', ${size}, ${size}, ${frames})`);
      const label = solver === 'gpu' ? 'WebGL2' : 'CPU kernel';
      console.log(
        `  ${line(`${size} x ${size}, ${label}, ${settled[solver]!.nodes} nodes`, settled[solver]!.msPerFrame)}`,
      );
    }
    const ratio = quantile(settled.gpu!.msPerFrame, 0.5) / quantile(settled.cpu!.msPerFrame, 0.5);
    console.log(`  ${size} x ${size}: WebGL2 / CPU kernel (medians) ${ratio.toFixed(1)}x`);
  }
  console.log('settle, ms per frame:');
  for (const [label, args] of [
    ['CPU kernel, 499 nodes', `8, 6, 'lace', 499`],
    ['WebGL2, 500 nodes', `8, 6, 'lace', 500`],
    [`WebGL2, 80 x 80 cells (first ${LIMIT_FRAMES} frames)`, `80, 80, 'lace', 0, ${LIMIT_FRAMES}`],
  ] as const) {
    const result = await sim<Settle>(`(s) => s.settleSwatch(${args})`);
    if (result.failures.length > 0) throw new Error(result.failures.join('\n'));
    console.log(
      `  ${line(`${label} [${result.solver === 'gpu' ? 'WebGL2' : 'CPU kernel'}, ${result.nodes} nodes]`, result.msPerFrame)}`,
    );
  }

  console.log('yarn simulation, 20 x 20 swatch, ms per runner chunk (1 step):');
  const chunks: Record<string, number> = {};
  for (const kind of ['cpu', 'webgpu'] as const) {
    const run = await sim<Run>(`(s) => s.simulate(20, 20, '${kind}', ${CHUNKS})`);
    if (run.failures.length > 0) throw new Error(run.failures.join('\n'));
    console.log(`  ${line(`${kind} back end, ${run.points} points`, run.msPerChunk)}`);
    chunks[kind] = quantile(run.msPerChunk, 0.5);
  }
  console.log(`  webgpu / cpu (medians): ${(chunks.webgpu! / chunks.cpu!).toFixed(1)}x`);

  // The application page as a knitter meets it: Settle, then Run until the yarn has come to
  // rest, on the engines the page chose (median of 3 runs), beside the time the settle and the
  // run spent in their own steps (the kernel's stepping time, measured by their pacer); then
  // once on the GPU path the address's simtier forces, bounded in time.
  for (const [query, limitMs, runs] of [
    ['', 600_000, 3],
    ['?simtier=default', 180_000, 1],
  ] as const) {
    const walls: number[] = [];
    const busy: number[] = [];
    for (let i = 0; i < runs; i++) {
      const appPage = await chrome.browser.newPage({ viewport: { width: 1280, height: 860 } });
      await openViewerPage(appPage, app.origin, query);
      await enterSwatch(appPage, 20, 20);
      const t0 = Date.now();
      if ((await runCommand(appPage, 'tesk.sim.relax.run')) !== 'ok') throw new Error('Settle did not run.');
      await appPage.waitForFunction(() => (globalThis as any).__sim().yarnView, undefined, { timeout: 300_000 });
      const settleMs = Date.now() - t0;
      const settleStatus = await appPage.evaluate(() => (globalThis as any).__status() as string);
      if ((await runCommand(appPage, 'tesk.sim.run')) !== 'ok') throw new Error('Run did not run.');
      const settled = await appPage
        .waitForFunction(() => /^Settled at step/.test((globalThis as any).__status() ?? ''), undefined, {
          timeout: Math.max(1000, limitMs - settleMs),
          polling: 500,
        })
        .then(
          () => true,
          () => false,
        );
      const totalMs = Date.now() - t0;
      const status = await appPage.evaluate(() => (globalThis as any).__status() as string);
      const busyMs = await appPage.evaluate(() => {
        const find = (root: Document | ShadowRoot): any => {
          const found = root.querySelector('tesk-yarn-viewer');
          if (found) return found;
          for (const element of root.querySelectorAll('*')) {
            const inner = element.shadowRoot ? find(element.shadowRoot) : null;
            if (inner) return inner;
          }
          return null;
        };
        return (find(document)?.session?.pacer?.busyMs as number | undefined) ?? Number.NaN;
      });
      const engine = await appPage.evaluate(() => {
        const e = (globalThis as any).__sim().simEngine;
        return `settle=${e.settle} yarn=${e.yarn} (${e.cause})`;
      });
      console.log(`application page${query === '' ? '' : ` with ${query}`}, 20 x 20 swatch, ${engine}, run ${i + 1}:`);
      console.log(`  Settle ${(settleMs / 1000).toFixed(1)} s ("${settleStatus}"), then Run: "${status}"`);
      console.log(
        settled
          ? `  Settle to "Settled": ${(totalMs / 1000).toFixed(1)} s, of which the steps took ${(busyMs / 1000).toFixed(1)} s (${(totalMs / busyMs).toFixed(2)}x)`
          : `  not settled after ${(totalMs / 1000).toFixed(1)} s`,
      );
      if (settled) {
        walls.push(totalMs);
        busy.push(busyMs);
      }
      await appPage.close();
    }
    if (walls.length > 0) {
      const wall = quantile(walls, 0.5);
      const steps = quantile(busy, 0.5);
      console.log(
        `  median of ${walls.length}: Settle to "Settled" ${(wall / 1000).toFixed(1)} s, steps ${(steps / 1000).toFixed(1)} s, ${(wall / steps).toFixed(2)}x (goal at most 1.5x, and under 60 s: ${wall <= 1.5 * steps && wall < 60_000 ? 'met' : 'not met'})`,
      );
    }
  }

  // The 30 x 40 cable-and-lace chart as a knitter settles and runs it, in both hosts.
  const seconds = (ms: number) => `${(ms / 1000).toFixed(1)} s`;
  {
    const appPage = await chrome.browser.newPage({ viewport: { width: 1280, height: 860 } });
    await openViewerPage(appPage, app.origin);
    await enterChart(
      appPage,
      cableLaceRows().map((text, r) => rowOf(text, r)),
    );
    const t0 = Date.now();
    if ((await runCommand(appPage, 'tesk.sim.relax.run')) !== 'ok') throw new Error('Settle did not run.');
    await appPage.waitForFunction(() => (globalThis as any).__sim().yarnView, undefined, { timeout: 600_000 });
    const settleMs = Date.now() - t0;
    const settleStatus = await appPage.evaluate(() => (globalThis as any).__status() as string);
    const t1 = Date.now();
    if ((await runCommand(appPage, 'tesk.sim.run')) !== 'ok') throw new Error('Run did not run.');
    await appPage
      .waitForFunction(() => /^Settled at step/.test((globalThis as any).__status() ?? ''), undefined, {
        timeout: 600_000,
        polling: 500,
      })
      .catch(() => undefined);
    const runMs = Date.now() - t1;
    const status = await appPage.evaluate(() => (globalThis as any).__status() as string);
    const engine = await appPage.evaluate(() => {
      const e = (globalThis as any).__sim().simEngine;
      return `settle=${e.settle} yarn=${e.yarn} (${e.cause})`;
    });
    console.log(`30 x 40 cable and lace, Chromium, ${engine}:`);
    console.log(`  Settle ${seconds(settleMs)} ("${settleStatus}"), Run ${seconds(runMs)} ("${status}")`);
    await appPage.close();
  }
  if (!process.env.DISPLAY) {
    console.log('30 x 40 cable and lace, desktop app: needs a display (run under build/native/test-tools/own-display)');
  } else {
    const { reports } = await runDesktopPage('bench/sim-run/desktop-main.ts', 1_200_000);
    const ran = reports.get('run');
    if (!ran) throw new Error('the desktop page reported no figures');
    const engine = `settle=${ran.engine.settle} yarn=${ran.engine.yarn} (${ran.engine.cause})`;
    console.log(`30 x 40 cable and lace, desktop app, ${engine}:`);
    console.log(
      `  Settle ${seconds(ran.settleMs)} ("${ran.settleStatus}"), Run ${seconds(ran.runMs)} ("${ran.status}")`,
    );
  }
} finally {
  await chrome.close();
  await served.stop();
  await app.stop();
}
