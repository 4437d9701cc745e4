// Opening one file in the built page as a person does (picked from disk, then the open command,
// or the pattern library's recovery read), with the figures of the hardening benches: the peak
// resident memory summed over the browser's processes, the longest stall of the page thread (a
// task heartbeat's longest gap) and whether the page still takes an edit afterwards. A fresh
// browser for each file.
import { readFileSync, readdirSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { launchBrowser, recordConsole } from '../../web/e2e/harness.ts';
import type { BenchFile } from './page-files.ts';

const SAMPLE_MS = 20;

/** Every process below this one whose command is the browser's, and their summed RSS. */
export function browserRss(): number {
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

export interface Figures {
  peakBytes: number;
  baseBytes: number;
  /** The browsers' memory two seconds after the open and the edit. */
  leftBytes: number;
  longestStall: number;
  outcome: string;
  answers: boolean;
}

/** How the file is read: opened as the document, or read for its pattern library as the
 *  pattern dialog's recovery reads it. */
export type OpenKind = 'open' | 'recover';

export async function openOne(origin: string, file: BenchFile, kind: OpenKind = 'open'): Promise<Figures> {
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
    const opened = page.evaluate(async (kind) => {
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
        if (kind === 'recover') {
          const sections = await kernel.consume({ id: 'SERIALIZATION_MANAGER@1' }).readDocumentSections(file);
          const patterns = sections?.get('TESK_PATTERN_LIBRARY@1')?.data?.patterns;
          outcome = `read ${Array.isArray(patterns) ? patterns.length : 'no'} patterns`;
        } else {
          const ok = await kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('tesk.file.openFromSystem', file);
          outcome = ok ? 'opened' : 'refused';
        }
      } catch (error) {
        outcome = `${kind === 'recover' ? 'refused' : 'failed'}: ${(error as Error).message.slice(0, 110)}`;
      }
      beating = false;
      channel.port1.close();
      if (kind === 'open' && outcome === 'opened') {
        // The simulation settings the page now holds.
        const { numIterations, totalSteps, timestep } = kernel.consume({ id: 'TESK_SIM_STATE@1' }).params;
        outcome += ` (iterations ${numIterations}, steps ${totalSteps}, timestep ${timestep})`;
      }
      return { outcome, longest };
    }, kind);
    const result = await Promise.race([opened, crashed]);
    if (typeof result === 'string')
      return { peakBytes: peak, baseBytes, leftBytes: NaN, longestStall: NaN, outcome: result, answers: false };
    const answers = await answersEdits(page);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const leftBytes = browserRss();
    // Why an open was refused: the file command logs the error.
    const reason = lines.find((line) => line.includes('Open chart failed:'));
    const outcome =
      result.outcome === 'refused' && reason
        ? `refused: ${reason
            .replace(/^.*Open chart failed:\s*/, '')
            .split('\n')[0]!
            .slice(0, 110)}`
        : result.outcome;
    return { peakBytes: peak, baseBytes, leftBytes, longestStall: result.longest, outcome, answers };
  } finally {
    clearInterval(sampler);
    await chrome.close().catch(() => undefined);
  }
}

/** A fresh edit after the open, within five seconds: a stitch set in the first cell. */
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
