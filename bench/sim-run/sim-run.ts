// Simulation run figures in headless Chromium (WebGL2 and WebGPU on SwiftShader, so only
// relative): settle ms per frame (median, 95th percentile) on each solver either side of the
// 500-node switch and at the default tier's cell limit (80 x 80 cells at subdivision 2), and
// ms per runner chunk on each yarn back end for a 20 x 20 swatch; each as a ratio to the 16 ms
// frame budget. Goal: both settle solvers within the budget at the switch.
// Run after scripts/build: node --import tsx bench/sim-run/sim-run.ts
import { launchBrowser, serveBuiltPage } from '../../web/e2e/harness.ts';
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
const chrome = await launchBrowser();
try {
  const page = await chrome.browser.newPage();
  await page.addInitScript('globalThis.__name = (fn) => fn;');
  await page.goto(`${served.origin}/index.html`);
  await page.waitForSelector('html[data-sim-ready]');
  const sim = <T>(body: string) => page.evaluate(`(${body})(window.__sim)`) as Promise<T>;
  type Settle = Awaited<ReturnType<SimWindow['__sim']['settleSwatch']>>;
  type Run = Awaited<ReturnType<SimWindow['__sim']['simulate']>>;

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
  for (const kind of ['cpu', 'webgpu'] as const) {
    const run = await sim<Run>(`(s) => s.simulate(20, 20, '${kind}', ${CHUNKS})`);
    if (run.failures.length > 0) throw new Error(run.failures.join('\n'));
    console.log(`  ${line(`${kind} back end, ${run.points} points`, run.msPerChunk)}`);
  }
} finally {
  await chrome.close();
  await served.stop();
}
