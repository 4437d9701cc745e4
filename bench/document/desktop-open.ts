// The open of a large chart in the desktop app (WebKitGTK on a virtual display), on the
// document bench's page (desktop-open-main.ts):
// - full charts of 1000 x 1000 and 1000 x 2000 filled, autosaved and opened from the stored
//   autosave through the document lifecycle's openFile (medians), beside Python's zipfile
//   writing and reading back, parsed, the same archive's entries;
// - each document shaped past the bounds (the hardening bench's, at its scale) opened through
//   the same openFile: the time from the call to its refusal and the refusal's message;
// - the start on a profile whose autosave holds the full 1000 x 2000 chart, beside the start
//   on an empty profile plus the open of that chart above, and beside an empty start followed
//   by that chart's open in the app just started (desktop-starts.ts).
// Run (after scripts/build; without a display it runs itself on one of its own):
//   node --import tsx bench/document/desktop-open.ts [--quick] [--runs N] [--scale S]
//   --runs: opens and launches of each kind (default 3); --scale: the shaped documents' size
//   (default 1, the full sizes); --quick: one run each at scale 0.25.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { join } from 'node:path';
import { runDesktopPage } from '../desktop-app.ts';
import { onOwnDisplay, option } from '../hardening/later-launches.ts';
import { shapedDocuments } from '../hardening/shaped-documents.ts';
import { printBesidePython, pythonZipFile, type ChartBesidePython } from './beside-python.ts';
import type { DesktopOpenConfig } from './desktop-open-main.ts';
import { desktopStarts, type StartThenOpen, type StartTimes } from './desktop-starts.ts';

onOwnDisplay();
const quick = process.argv.includes('--quick');
const runs = Number(option('--runs') ?? (quick ? 1 : 3));
const scale = Number(option('--scale') ?? (quick ? 0.25 : 1));
// The 1000 x 1000 chart first: it meets the page's code unwarmed (its autosave is the slower
// for it), and the 1000 x 2000 chart's open, on the warmed page, is what a recovered start is
// set beside.
const CHARTS = [1000, 2000];
const LIMIT_MS = 600_000;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const ms = (value: number) => `${value.toFixed(0)} ms`;
const documents = shapedDocuments(scale).filter((document) => document.kind === 'open');

const folder = mkdtempSync(join(tmpdir(), 'tesk-bench-desktop-open-'));
try {
  const sizes: number[] = [];
  const { reports } = await runDesktopPage('bench/document/desktop-open-main.ts', LIMIT_MS, undefined, (webroot) => {
    mkdirSync(join(webroot, 'shaped'));
    const paths = documents.map((document, index) => {
      const bytes = document.bytes();
      sizes.push(bytes.length);
      writeFileSync(join(webroot, 'shaped', `${index}.tesk`), bytes);
      return `./shaped/${index}.tesk`;
    });
    const config: DesktopOpenConfig = { runs, charts: CHARTS, documents: paths };
    writeFileSync(join(webroot, 'probe-config.json'), JSON.stringify(config));
    writeFileSync(join(webroot, 'cores.json'), JSON.stringify(availableParallelism()));
  });

  const charts: ChartBesidePython[] = [];
  for (const rows of CHARTS) {
    const full = reports.get(`chart-${rows}`);
    const python = pythonZipFile(new Uint8Array(Buffer.from(full.archive, 'base64')), runs, folder, `full-${rows}`);
    charts.push({
      label: `1000 x ${rows}`,
      jsonBytes: full.jsonBytes,
      autosave: full.autosave,
      open: full.open,
      python,
    });
    if (full.openError !== null) console.log(`1000 x ${rows} chart: open failed: ${full.openError}`);
  }
  console.log(`desktop app, full charts through the document lifecycle beside Python (medians of ${runs}):`);
  printBesidePython(charts);
  for (const rows of CHARTS)
    console.log(`  1000 x ${rows}, the autosave's steps: ${reports.get(`chart-${rows}`).autosaveSteps}`);

  console.log(`shaped documents (scale ${scale}) opened through the document lifecycle, from the call to its end:`);
  for (const [index, document] of documents.entries()) {
    const opened = reports.get(`document-${index}`);
    const size = `${(sizes[index]! / 1024).toFixed(0)} KiB`;
    const outcome = opened.refused
      ? `refused: ${opened.message}${opened.code ? ` [${opened.code}]` : ''}`
      : '!!! OPENED! (it must be refused) !!!';
    console.log(`  ${document.name.padEnd(44)}${size.padStart(9)}${ms(opened.ms).padStart(10)}  ${outcome}`);
    if (opened.rows !== CHARTS.at(-1)) console.log(`    the chart after it has ${opened.rows} rows`);
  }

  const starts = await desktopStarts(runs);
  printStarts(starts.recovered, starts.empty, charts.at(-1)!.open);
  console.log(
    `  (the profile's autosave: ${(starts.fill.bytes / 1024).toFixed(0)} KiB; ` +
      `the close after the fill took ${ms(starts.fill.closeMs)})`,
  );
} finally {
  rmSync(folder, { recursive: true, force: true });
}

function printStarts(recovered: StartTimes[], empty: StartThenOpen[], open: number): void {
  console.log(`desktop app starts, ${recovered.length} launches each (medians, ms from the launch):`);
  console.log('                              start-up line  interactive  chart drawn   chart');
  const line = (label: string, starts: StartTimes[]) => {
    const at = (key: 'startupLine' | 'interactive' | 'drawn') => ms(median(starts.map((start) => start[key])));
    const sizes = [...new Set(starts.map((start) => `${start.cols} x ${start.rows}`))].join(', ');
    console.log(
      `  ${label.padEnd(28)}${at('startupLine').padStart(13)}${at('interactive').padStart(13)}${at('drawn').padStart(13)}   ${sizes}`,
    );
  };
  line('recovered 1000 x 2000 chart', recovered);
  line('empty profile', empty);
  if (recovered.some((start) => start.rows !== 2000)) console.log('  !!! a recovered start did not have the chart !!!');
  if (empty.some((start) => start.openedRows !== 2000))
    console.log('  !!! an open after an empty start did not give the chart !!!');
  const recoveredStart = median(recovered.map((start) => start.interactive));
  const emptyStart = median(empty.map((start) => start.interactive));
  console.log(
    `  recovered start ${ms(recoveredStart)}   vs   empty start + open ${ms(emptyStart)} + ${ms(open)} = ` +
      `${ms(emptyStart + open)}   (${(recoveredStart / (emptyStart + open)).toFixed(2)}x)`,
  );
  // The knitter's other way to the chart: an empty start, then the chart opened in that app,
  // whose code meets it for the first time as the recovery's does.
  const startThenOpen = median(empty.map((start) => start.interactive + start.open));
  const firstOpen = median(empty.map((start) => start.open));
  console.log(
    `  recovered start ${ms(recoveredStart)}   vs   empty start, then the chart opened in it ` +
      `(that first open ${ms(firstOpen)}) ${ms(startThenOpen)}   (${(recoveredStart / startThenOpen).toFixed(2)}x)`,
  );
}
