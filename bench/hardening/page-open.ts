// The page's hardening bench: each file attack (page-files.ts) opened in the built page as a
// person opens a file (a file picked from disk, through the open command), beside a real
// document of the same byte size. For each: the peak resident memory summed over all of the
// browser's processes, the longest stall of the page thread (a task heartbeat's longest gap)
// and whether the page still answered afterwards. Goal: every attack within 2x of its real
// document, the page answering throughout. A fresh browser for each file.
// Run: node --import tsx bench/hardening/page-open.ts [scale]   (needs build/tesk-serve; scale 1
// is the issue's sizes, 0.25 a quicker look; TESK_BENCH_ONLY=<text> runs the files it names)
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage } from '../../web/e2e/harness.ts';
import { writeBenchFiles, type BenchFile } from './page-files.ts';

const scale = Number(process.argv[2] ?? '1');
const only = process.env.TESK_BENCH_ONLY;
const SAMPLE_MS = 20;

/** Every process below this one whose command is the browser's, and their summed RSS. */
function browserRss(): number {
  const children = new Map<number, number[]>();
  const names = new Map<number, string>();
  for (const entry of readdirSync('/proc')) {
    const pid = Number(entry);
    if (!Number.isInteger(pid)) continue;
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      names.set(pid, stat.slice(stat.indexOf('(') + 1, close));
      const parent = Number(stat.slice(close + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), pid]);
    } catch {
      // The process ended while being read.
    }
  }
  let total = 0;
  const walk = (pid: number) => {
    for (const child of children.get(pid) ?? []) {
      if (/chrom/.test(names.get(child) ?? '')) {
        try {
          const status = readFileSync(`/proc/${child}/status`, 'utf8');
          total += Number(/VmRSS:\s+(\d+) kB/.exec(status)?.[1] ?? 0) * 1024;
        } catch {
          // Gone.
        }
      }
      walk(child);
    }
  };
  walk(process.pid);
  return total;
}

interface Figures {
  peakBytes: number;
  baseBytes: number;
  longestStall: number;
  outcome: string;
  answers: boolean;
}

async function openOne(origin: string, file: BenchFile): Promise<Figures> {
  const chrome = await launchBrowser();
  let peak = 0;
  const sampler = setInterval(() => (peak = Math.max(peak, browserRss())), SAMPLE_MS);
  try {
    const page = await chrome.browser.newPage();
    const lines = recordConsole(page);
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(
      () =>
        (globalThis as any).__kernel?.consume({ id: 'SYSTEM_COORDINATOR@1' }).getBarrierState('APP_INTERACTIVE')
          .reached,
    );
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.type = 'file';
      input.id = 'bench-file';
      document.body.append(input);
    });
    await page.setInputFiles('#bench-file', file.path);
    await new Promise((resolve) => setTimeout(resolve, 500));
    const baseBytes = browserRss();
    peak = baseBytes;
    const crashed = new Promise<string>((resolve) => page.once('crash', () => resolve('page crashed')));
    const opened = page.evaluate(async () => {
      const kernel = (globalThis as any).__kernel;
      const file = (document.getElementById('bench-file') as HTMLInputElement).files![0]!;
      const channel = new MessageChannel();
      let last = performance.now();
      let longest = 0;
      let beating = true;
      channel.port1.onmessage = () => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
        if (beating) channel.port2.postMessage(null);
      };
      channel.port2.postMessage(null);
      let outcome: string;
      try {
        const ok = await kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('tesk.file.openFromSystem', file);
        outcome = ok ? 'opened' : 'refused';
      } catch (error) {
        outcome = `failed: ${(error as Error).message}`;
      }
      beating = false;
      channel.port1.close();
      // The simulation settings the page now holds.
      const { numIterations, totalSteps, timestep } = kernel.consume({ id: 'TESK_SIM_STATE@1' }).params;
      if (outcome === 'opened') outcome += ` (iterations ${numIterations}, steps ${totalSteps}, timestep ${timestep})`;
      return { outcome, longest };
    });
    const result = await Promise.race([opened, crashed]);
    if (typeof result === 'string')
      return { peakBytes: peak, baseBytes, longestStall: NaN, outcome: result, answers: false };
    const answers = await answersEdits(page);
    // Why an open was refused: the file command logs the error.
    const reason = lines.find((line) => line.includes('Open chart failed:'));
    const outcome =
      result.outcome === 'refused' && reason
        ? `refused: ${reason
            .replace(/^.*Open chart failed:\s*/, '')
            .split('\n')[0]!
            .slice(0, 110)}`
        : result.outcome;
    return { peakBytes: peak, baseBytes, longestStall: result.longest, outcome, answers };
  } finally {
    clearInterval(sampler);
    await chrome.close().catch(() => undefined);
  }
}

// A fresh edit after the open, within five seconds: a stitch set in the first cell.
async function answersEdits(page: Page): Promise<boolean> {
  try {
    return await Promise.race([
      page.evaluate(() => {
        const chart = (globalThis as any).__kernel.consume({ id: 'TESK_CHART_STATE@1' });
        const stitch = chart.getCell(0, 0).stitchId === 'purl' ? 'knit' : 'purl';
        chart.setStitch(0, 0, stitch, chart.yarns[0].id);
        return chart.getCell(0, 0).stitchId === stitch;
      }),
      new Promise<boolean>((resolve) => setTimeout(() => resolve(false), 5000)),
    ]);
  } catch {
    return false;
  }
}

const folder = mkdtempSync(join(tmpdir(), 'tesk-bench-hardening-'));
const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
try {
  const files = (await writeBenchFiles(folder, scale)).filter((file) => !only || file.name.includes(only));
  const mib = (bytes: number) => `${(bytes / 1048576).toFixed(0)} MiB`;
  console.log(`scale ${scale}; peak is the browser's processes' resident memory summed, over the page before the open`);
  console.log(
    'file                                              size        peak (rise)          longest stall   answers   outcome',
  );
  const results = new Map<string, Figures>();
  for (const file of files) {
    const figures = await openOne(served.origin, file);
    results.set(file.name, figures);
    const size = file.bytes < 1048576 ? `${(file.bytes / 1024).toFixed(0)} KiB` : mib(file.bytes);
    console.log(
      `${file.name.padEnd(50)}${size.padStart(9)}  ${mib(figures.peakBytes).padStart(9)} (+${mib(figures.peakBytes - figures.baseBytes)})`.padEnd(
        90,
      ) +
        `${Number.isNaN(figures.longestStall) ? '-' : `${figures.longestStall.toFixed(0)} ms`}`.padStart(9) +
        `   ${figures.answers ? 'yes' : 'NO'}       ${figures.outcome}`,
    );
  }
  console.log('attack / real document of the same size (goal: at most 2x):');
  for (const [name, figures] of results) {
    const real = results.get(`${name} (real)`);
    if (!real) continue;
    console.log(
      `  ${name.padEnd(48)} memory ${(figures.peakBytes / real.peakBytes).toFixed(2)}x   stall ${(figures.longestStall / real.longestStall).toFixed(2)}x`,
    );
  }
} finally {
  await served.stop();
  rmSync(folder, { recursive: true, force: true });
}
