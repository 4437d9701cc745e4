// Input event to next painted frame in a page: a probe installed in the page notes each
// keydown and pointerdown (and wheel, where a row asks) and reads the clock in a task queued from the next animation frame,
// that is after its paint; the Node side prints median and 95th percentile against the
// 16 ms goal.
import { chromium, type Browser, type Page } from 'playwright-core';

/** Chromium as the panel benches run it: headless, no sandbox, no background traffic. */
export function launchBenchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.TESK_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu-sandbox', '--disable-background-networking', '--no-first-run'],
  });
}

export const FRAME_PROBE_SCRIPT = `
globalThis.__name = globalThis.__name || ((f) => f);
globalThis.__latency = {
  values: [],
  watch(types = ['keydown', 'pointerdown']) {
    for (const type of types) {
      window.addEventListener(type, (event) => {
        const at = event.timeStamp;
        requestAnimationFrame(() => setTimeout(() => this.values.push(performance.now() - at)));
      }, { capture: true });
    }
  },
  take() { const out = this.values; this.values = []; return out; },
};
`;

export function latencyStats(values: readonly number[]): { text: string; p95: number } {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
  const p95 = at(0.95);
  return { text: `median ${at(0.5).toFixed(1)} ms, p95 ${p95.toFixed(1)} ms (${values.length} events)`, p95 };
}

/** The latencies the page noted since the last take, once the last frame has painted. */
export async function takeLatencies(page: Page): Promise<number[]> {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
  return page.evaluate(() => (globalThis as any).__latency.take() as number[]);
}

export function printLatencies(label: string, values: readonly number[]): void {
  const { text, p95 } = latencyStats(values);
  console.log(`${label}: ${text}${p95 < 16 ? '' : ' (over the 16 ms goal)'}`);
}

/** A full chart of mixed stitches in two yarns, built in one batch. */
export async function buildBenchChart(page: Page, cols: number, rows: number): Promise<void> {
  await page.evaluate(
    ({ c, r }) => {
      const chart = (globalThis as any).__kernel.consume({ id: 'TESK_CHART_STATE@1' });
      const yarns = [chart.yarns[0].id, chart.addYarn({ name: 'B', color: '#2b4c7e' })];
      const mix = ['knit', 'purl', 'knit', 'k2tog', 'yo', 'knit', 'ssk', 'purl'];
      chart.batch(() => {
        chart.resize({ castOnWidth: c, numRows: r });
        for (let row = 0; row < r; row++)
          for (let col = 0; col < c; col++)
            chart.setStitch(col, row, mix[(col * 3 + row) % mix.length], yarns[(col >> 3) % 2]);
      });
    },
    { c: cols, r: rows },
  );
}

/** Latencies of `measured` only, over `repeats` rounds; `between` puts the page back and is
 *  not counted. */
export async function rounds(
  page: Page,
  measured: () => Promise<void>,
  between: () => Promise<void>,
  repeats = 20,
): Promise<number[]> {
  const values: number[] = [];
  for (let i = 0; i < repeats; i++) {
    await takeLatencies(page);
    await measured();
    values.push(...(await takeLatencies(page)));
    await between();
  }
  return values;
}
