// Chart export figures in headless Chromium, through the export dialog of the built page: a
// tiled PDF of a full 1000 x 2000 chart of mixed stitches at the dialog's default cell size
// (5 mm) beside a 200 x 200 chart's: export time, pages, bytes, time per tile page, the
// renderer's peak memory (and what it held before the export); and the preview latency from a
// setting change (orientation, one slider step) to the new preview's first page shown, beside
// the planning of its pages, with the number of rebuilds per burst
// (bench/chart-export/preview-rebuild.ts times the previews themselves).
// Run: node --import tsx bench/chart-export/chart-export.ts [small]   (needs build/tesk-serve)
import { readFileSync, readdirSync, rmSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runTool } from '../../web/tesk/pdf-writer/testing/pdf-tools.ts';
import { launchBrowser, serveBuiltPage } from '../../web/e2e/harness.ts';
import { openApp } from '../../web/e2e/modal-page.ts';
import { fillMixedChart } from './mixed-chart.ts';

const SIZES: [number, number][] =
  process.argv[2] === 'small'
    ? [[200, 200]]
    : [
        [200, 200],
        [1000, 2000],
      ];

/** The largest resident memory (bytes) of one renderer below the browser carrying the marker:
 *  its VmHWM and VmRSS now. The browser resets VmHWM from time to time (its own memory
 *  metrics), so the bench samples this while it runs and keeps the largest. */
function rendererPeak(marker: string): number {
  const procs = readdirSync('/proc').filter((name) => /^\d+$/.test(name));
  const info = new Map<number, { ppid: number; cmd: string }>();
  for (const pid of procs) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      info.set(Number(pid), { ppid, cmd: readFileSync(`/proc/${pid}/cmdline`, 'utf8') });
    } catch {
      // The process ended meanwhile.
    }
  }
  const root = [...info].find(([, p]) => p.cmd.includes(marker) && !p.cmd.includes('--type='))?.[0];
  let peak = 0;
  for (const [pid, p] of info) {
    let up = p.ppid;
    while (up > 1 && up !== root) up = info.get(up)?.ppid ?? 0;
    if (up !== root || !p.cmd.includes('--type=renderer')) continue;
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      for (const field of ['VmHWM', 'VmRSS']) {
        const kb = new RegExp(`${field}:\\s+(\\d+) kB`).exec(status)?.[1];
        peak = Math.max(peak, Number(kb ?? 0) * 1024);
      }
    } catch {
      // The process ended meanwhile.
    }
  }
  return peak;
}

const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
const folder = mkdtempSync(join(tmpdir(), 'tesk-bench-export-'));
const rows: string[] = [];
let smallPerPage = 0;
try {
  for (const [cols, rowsCount] of SIZES) {
    const marker = `--tesk-bench-export-${cols}x${rowsCount}-${process.pid}`;
    const chrome = await launchBrowser([marker]);
    let peak = 0;
    const sampler = setInterval(() => (peak = Math.max(peak, rendererPeak(marker))), 500);
    try {
      const context = await chrome.browser.newContext({
        viewport: { width: 1280, height: 860 },
        acceptDownloads: true,
      });
      const page = await context.newPage();
      page.setDefaultTimeout(30 * 60_000);
      await openApp(page, served.origin);
      await fillMixedChart(page, cols, rowsCount);
      await page.evaluate(() =>
        (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand('tesk.file.exportModal', 'pdf'),
      );
      const modal = `document.querySelector('tesk-app').shadowRoot.querySelector('tesk-export-modal')`;
      // Tiled at 5 mm before the first preview (it waits for the label font), so the dialog
      // never builds the one-page document of a chart this size.
      await page.waitForFunction(`${modal}?.chart != null`);
      await page.evaluate(
        `(() => { const e = ${modal}; e.settings = { ...e.settings, pageLayout: 'tiled', cellMm: 5 }; })()`,
      );
      await page.waitForFunction(`${modal}?.docPreview != null`);
      // A burst: the tiled layout at 5 mm, then each measured change.
      const change = (patch: string) =>
        page.evaluate(`(async () => {
          const e = ${modal};
          const before = e.docPreview, builds = e.docBuildCount, t0 = performance.now();
          e.settings = { ...e.settings, ...${patch} };
          while (e.docPreview === before) await new Promise((r) => setTimeout(r, 5));
          return { latency: performance.now() - t0, build: e.lastPreviewTimings.buildMs, builds: e.docBuildCount - builds };
        })()`) as Promise<{ latency: number; build: number; builds: number }>;
      // A setting change is a whole rebuild: the full chart measures one of each kind.
      const orientation = await change(`{ orientation: 'landscape' }`);
      const step = await change(`{ orientation: 'portrait', cellMm: 5 }`);
      // What the page holds before the export (the chart, the editor, the previews): the part
      // of the peak the export's own writing does not add.
      const beforeExport = Math.max(peak, rendererPeak(marker));
      const started = Date.now();
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.locator('tesk-export-modal tolva-button.export').click(),
      ]);
      const path = join(folder, `chart-${cols}x${rowsCount}.pdf`);
      await download.saveAs(path);
      const seconds = (Date.now() - started) / 1000;
      const bytes = readFileSync(path).length;
      const pages = Number(/^Pages:\s+(\d+)/m.exec(runTool('pdfinfo', [path]).stdout)?.[1]);
      peak = Math.max(peak, rendererPeak(marker));
      const perPage = seconds / pages;
      if (cols === 200) smallPerPage = perPage;
      const ms = (n: number) => `${n.toFixed(0)} ms`;
      rows.push(
        `${cols} x ${rowsCount}: export ${seconds.toFixed(1)} s, ${pages} pages, ${(bytes / 1e6).toFixed(1)} MB, ` +
          `${(perPage * 1000).toFixed(1)} ms/page${smallPerPage && cols !== 200 ? ` (ratio to 200 x 200: ${(perPage / smallPerPage).toFixed(2)}; goal about 1)` : ''}, ` +
          `renderer peak ${(peak / 2 ** 30).toFixed(2)} GiB (goal under 2 GiB; ${(beforeExport / 2 ** 30).toFixed(2)} GiB before the export)`,
        `  preview after orientation: first page shown ${ms(orientation.latency)} (of it, planning the pages ${ms(orientation.build)}), rebuilds ${orientation.builds} (goal 1)`,
        `  preview after a slider step back to 5 mm portrait: first page shown ${ms(step.latency)} (planning ${ms(step.build)}), rebuilds ${step.builds}`,
      );
      console.log(rows.slice(-3).join('\n'));
      await context.close();
    } finally {
      clearInterval(sampler);
      await chrome.close();
    }
  }
} finally {
  await served.stop();
  rmSync(folder, { recursive: true, force: true });
}
