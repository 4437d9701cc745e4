// Document save and open figures: in headless Chromium with the real archive workers, a document
// whose sections total 1 MiB and 32 MiB of JSON is collected and written (save), and read back
// and handed to its sections (open); the same manifest.json and document.json are zipped and
// read back by Python's zipfile at the same deflate level in the same run. Prints the median
// times and the ratios page/native.
// Then the document lifecycle with a full 1000 x 2000 chart: the autosave (collect, compress,
// store write) and the open of the same .tesk, next to Python writing the same entries at the
// same level to a file and reading them back, parsed; and the page thread's blocks during the
// autosaves (long-task entries and a task heartbeat's longest gap). Then the same for a full
// 1000 x 1000 chart, and both charts' autosave and open beside Python's as ratios.
// With the sized figures, the archive write of a 200 x 300 chart of random stitches, whose rows
// the save worker writes from the chart's codes.
// `ways` prints only the archive write through one save worker against the piece workers, at
// 1, 4 and 32 MiB and the full chart; `sizes` only the 1 and 32 MiB figures.
// Run: node --import tsx bench/document/document.ts [lifecycle|ways|sizes]   (needs build/tesk-serve)
//      TESK_BENCH_RUNS sets the runs of the sized figures (default 5).
//      TESK_BENCH_KEEP=<folder> keeps each full chart's stored archive there, as
//      full-1000x1000.tesk and full-1000x2000.tesk (for profiling the workers in Node).
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { openBenchPage } from './bench-page.ts';
import {
  printBesidePython,
  pythonZip,
  pythonZipFile,
  type ChartBesidePython,
  type PythonZip,
} from './beside-python.ts';

const RUNS = Number(process.env.TESK_BENCH_RUNS ?? 5);
// `lifecycle` as the first argument runs only the full-chart figures.
const SIZES = process.argv[2] === 'lifecycle' || process.argv[2] === 'ways' ? [] : [1, 32];

const LIFECYCLE_RUNS = 5;

const { page, close } = await openBenchPage();
const folder = mkdtempSync(join(tmpdir(), 'tesk-bench-document-'));
try {
  // "save" is collect and write; "write" the archive alone, which is what Python does.
  if (SIZES.length > 0)
    console.log(
      'size    save page  write page  save py  ratio (write)   open page  open py  ratio   archive (py)   collect  save p95',
    );
  for (const mib of SIZES) {
    const figures = await page.evaluate(({ mib, runs }) => (globalThis as any).__bench(mib, runs), { mib, runs: RUNS });
    const path = join(folder, `bench-${mib}.tesk`);
    const archive = Buffer.from(figures.archive, 'base64');
    writeFileSync(path, new Uint8Array(archive));
    const native = pythonZip(path, RUNS);
    const fmt = (ms: number) => `${ms.toFixed(1)} ms`.padStart(9);
    console.log(
      `${`${(figures.jsonBytes / 1048576).toFixed(1)} MiB`.padEnd(8)}${fmt(figures.save)}  ${fmt(figures.write)}${fmt(native.save)}  ${(figures.save / native.save).toFixed(2)}x (${(figures.write / native.save).toFixed(2)}x) ${fmt(figures.open)}${fmt(native.open)}  ${(figures.open / native.open).toFixed(2)}x   ${(archive.length / 1048576).toFixed(2)} MiB (${(native.bytes / 1048576).toFixed(2)})` +
        `  ${fmt(figures.collect)}  ${fmt(figures.saveP95)}`,
    );
  }
  if (SIZES.length > 0) {
    console.log("  goal: the save (collect and write) at most 2x Python's zipfile at every size");
    const chart = await page.evaluate((runs) => (globalThis as any).__benchChartWrite(200, 300, runs), RUNS);
    console.log(
      `a 200 x 300 chart of random stitches (${(chart.jsonBytes / 1048576).toFixed(1)} MiB, its rows written by the save worker): ` +
        `write ${chart.write.toFixed(1)} ms, p95 ${chart.writeP95.toFixed(1)} ms`,
    );
  }
  if (process.argv[2] === 'ways') {
    console.log('document.json   one save worker   piece workers   pieces/one');
    for (const mib of [1, 4, 32, 0]) {
      const ways = await page.evaluate(({ mib, runs }) => (globalThis as any).__benchWays(mib, runs), {
        mib,
        runs: RUNS,
      });
      const size = mib === 0 ? 'full chart' : `${mib} MiB`;
      console.log(
        `${`${size} (${(ways.jsonBytes / 1048576).toFixed(1)})`.padEnd(16)}${`${ways.single.toFixed(1)} ms`.padStart(14)}` +
          `${`${ways.pieces.toFixed(1)} ms`.padStart(16)}   ${(ways.pieces / ways.single).toFixed(2)}x`,
      );
    }
  } else if (process.argv[2] !== 'sizes') await lifecycleFigures(page);
  await page.close();
} finally {
  rmSync(folder, { recursive: true, force: true });
  await close();
}

// The full 1000 x 2000 chart first, as it always ran: its figures are not those of a page that
// has had another chart already.
async function lifecycleFigures(page: Page): Promise<void> {
  const charts: ChartBesidePython[] = [];
  for (const rows of [2000, 1000]) {
    const full = await page.evaluate(({ runs, rows }) => (globalThis as any).__benchLifecycle(runs, rows), {
      runs: LIFECYCLE_RUNS,
      rows,
    });
    const archive = new Uint8Array(Buffer.from(full.archive, 'base64'));
    const name = `full-1000x${rows}`;
    const keep = process.env.TESK_BENCH_KEEP;
    if (keep) {
      mkdirSync(keep, { recursive: true });
      writeFileSync(join(keep, `${name}.tesk`), archive);
    }
    const python = pythonZipFile(archive, LIFECYCLE_RUNS, folder, name);
    if (rows === 2000) printFullChart(full, archive, python);
    else if (full.openError !== null) console.log(`1000 x ${rows} chart: open failed: ${full.openError}`);
    charts.unshift({
      label: `1000 x ${rows}`,
      jsonBytes: full.jsonBytes,
      autosave: full.autosave,
      open: full.open,
      python,
    });
  }
  console.log(`both charts through the document lifecycle beside Python (medians of ${LIFECYCLE_RUNS}):`);
  printBesidePython(charts);
}

function printFullChart(full: any, archive: Uint8Array, python: PythonZip): void {
  const ms = (value: number) => `${value.toFixed(1)} ms`;
  console.log('full 1000 x 2000 chart through the document lifecycle:');
  console.log(
    `  autosave ${ms(full.autosave)}   python write ${ms(python.save)}   ${(full.autosave / python.save).toFixed(2)}x` +
      `   archive ${(archive.length / 1024).toFixed(0)} KiB (python ${(python.bytes / 1024).toFixed(0)} KiB)` +
      (full.timerSaves > 0 ? `   (${full.timerSaves} edits left out: the lifecycle's timer saved first)` : ''),
  );
  console.log(
    full.openError === null
      ? `  open     ${ms(full.open)}   python read  ${ms(python.open)}   ${(full.open / python.open).toFixed(2)}x   ` +
          `(longest page-thread block ${ms(full.openLongest)})`
      : `  open     failed: ${full.openError}   python read  ${ms(python.open)}`,
  );
  console.log(
    `  of which: collect ${ms(full.collect)} (the sections' parts for ${(full.jsonBytes / 1048576).toFixed(1)} MiB of text, page thread), ` +
      `archive write ${ms(full.write)} (${(full.write / python.save).toFixed(2)}x python; longest page-thread block ${ms(full.writeLongest)})`,
  );
  console.log(`  the autosave's steps (medians): ${full.autosaveSteps}`);
  console.log(
    `  collect after a one-cell edit ${ms(full.collectEdited)} (the chart's cells captured again; ` +
      `longest page-thread block ${ms(full.collectEditedLongest)})`,
  );
  const longest = full.longTasks.length > 0 ? Math.max(...full.longTasks) : 0;
  console.log(
    `  page thread during ${full.autosaveRuns} autosaves: ${full.longTasks.length} long-task entries (longest ${ms(longest)}), ` +
      `${full.blocks} blocks over 16 ms, longest ${ms(full.longestGap)} (goal: none over 16 ms)`,
  );
  if (full.blockSteps.length > 0) console.log(`    the blocks: ${full.blockSteps.join(', ')}`);
  console.log(
    `  page thread as long with no autosave: ${full.quietBlocks} blocks over 16 ms, longest ${ms(full.quietLongest)}`,
  );
}
