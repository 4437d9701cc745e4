// The page's hardening bench: each file attack (page-files.ts) opened in the built page as a
// person opens a file (a file picked from disk, through the open command), beside a real
// document of the same byte size. For each: the peak resident memory summed over all of the
// browser's processes, the longest stall of the page thread (a task heartbeat's longest gap)
// and whether the page still answered afterwards. Goal: every attack within 2x of its real
// document, the page answering throughout. A fresh browser for each file.
// Run: node --import tsx bench/hardening/page-open.ts [scale]   (needs build/tesk-serve; scale 1
// is the issue's sizes, 0.25 a quicker look; TESK_BENCH_ONLY=<text> runs the files it names)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serveBuiltPage } from '../../web/e2e/harness.ts';
import { writeBenchFiles } from './page-files.ts';
import { openOne, type Figures } from './page-measure.ts';

const scale = Number(process.argv[2] ?? '1');
const only = process.env.TESK_BENCH_ONLY;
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
