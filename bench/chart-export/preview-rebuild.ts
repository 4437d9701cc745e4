// Export dialog previews on large charts in headless Chromium, through the built page: opening
// the dialog on PNG and on PDF (one page), and the tiled preview rebuilt after a setting change,
// for a 300 x 600 chart and the full 1000 x 2000 one. Each row: time to the first page shown,
// time until the preview is complete, and the page thread's longest task meanwhile (long tasks
// are those over 50 ms; "none" means every task stayed under that).
// Goal: first page within 1 s and no task over 50 ms.
// Run: node --import tsx bench/chart-export/preview-rebuild.ts [small]   (needs build/tesk-serve)
import { launchBrowser, serveBuiltPage } from '../../web/e2e/harness.ts';
import { openApp } from '../../web/e2e/modal-page.ts';
import { fillMixedChart } from './mixed-chart.ts';

const SIZES: [number, number][] =
  process.argv[2] === 'small'
    ? [[300, 600]]
    : [
        [300, 600],
        [1000, 2000],
      ];
const RUNS = Number(process.env.TESK_BENCH_RUNS ?? 3);
const MODAL = `document.querySelector('tesk-app').shadowRoot.querySelector('tesk-export-modal')`;

interface Figures {
  firstMs: number;
  doneMs: number;
  longestTaskMs: number;
}

const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
const chrome = await launchBrowser();
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
try {
  for (const [cols, rows] of SIZES) {
    const results = new Map<string, Figures[]>();
    for (let run = 0; run < RUNS; run++) {
      const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 860 } });
      page.setDefaultTimeout(20 * 60_000);
      await openApp(page, served.origin);
      await fillMixedChart(page, cols, rows);
      await page.evaluate(() => {
        // Long tasks of the page thread from here on.
        const w = globalThis as any;
        w.__longest = 0;
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) w.__longest = Math.max(w.__longest, entry.duration);
        }).observe({ type: 'longtask' });
      });
      // Measures from `start` (evaluated in the page) to the first page shown and to done.
      const measure = (start: string, shown: string, done: string) =>
        page.evaluate(`(async () => {
          const w = globalThis;
          // The chart's own work after a change (autosave, redraws) settles first.
          for (let quiet = 0; quiet < 3; ) {
            w.__longest = 0;
            await new Promise((r) => setTimeout(r, 500));
            quiet = w.__longest === 0 ? quiet + 1 : 0;
          }
          w.__longest = 0;
          const t0 = performance.now();
          ${start};
          let first = 0;
          for (;;) {
            const e = ${MODAL};
            if (!first && e && (${shown})) first = performance.now();
            if (first && (${done})) break;
            await new Promise((r) => setTimeout(r, 10));
          }
          // Tasks that ended with the last frame are reported on the next one.
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
          return { firstMs: first - t0, doneMs: performance.now() - t0, longestTaskMs: w.__longest };
        })()`) as Promise<Figures>;
      const open = (format: string) =>
        `void w.__service('SYSTEM_COMMANDS@1').executeCommand('tesk.file.exportModal', '${format}')`;
      const close = () => page.evaluate(`void globalThis.__service('TESK_EXPORT_MODAL@1').hide()`);
      const record = (name: string, figures: Figures) => results.set(name, [...(results.get(name) ?? []), figures]);

      record('open on PNG', await measure(open('png'), 'e.pngPreview != null', `${MODAL}.docProgress === null`));
      await close();
      record(
        'open on PDF (one page)',
        await measure(open('pdf'), `e.docPreview != null`, `${MODAL}.docProgress === null`),
      );
      // Tiled at 5 mm, then the measured rebuild: a change of orientation.
      await page.evaluate(
        `(() => { const e = ${MODAL}; e.settings = { ...e.settings, pageLayout: 'tiled', cellMm: 5 }; })()`,
      );
      await page.waitForFunction(
        `${MODAL}.docPreview?.kind === 'pages' && ${MODAL}.docProgress === null && ${MODAL}.settings.pageLayout === 'tiled'`,
      );
      record(
        'tiled rebuild (orientation)',
        await measure(
          `w.__before = ${MODAL}.docPreview; (() => { const e = ${MODAL}; e.settings = { ...e.settings, orientation: 'landscape' }; })()`,
          `e.docPreview !== w.__before`,
          `${MODAL}.docProgress === null`,
        ),
      );
      await close();
      await page.close();
    }
    for (const [name, figures] of results) {
      const first = median(figures.map((f) => f.firstMs));
      const done = median(figures.map((f) => f.doneMs));
      const longest = median(figures.map((f) => f.longestTaskMs));
      console.log(
        `${cols} x ${rows} ${name}: first page ${first.toFixed(0)} ms (goal 1000), complete ${done.toFixed(0)} ms, ` +
          `longest page-thread task ${longest === 0 ? 'none over 50 ms' : `${longest.toFixed(0)} ms`} (goal none over 50) ` +
          `[median of ${figures.length}]`,
      );
    }
  }
} finally {
  await chrome.close();
  await served.stop();
}
