// The page of the document benchmark: the application's plug-ins, and window.__bench(mib, runs),
// which saves and opens a document whose four sections total mib MiB of chart-like JSON and
// answers the median times and the last archive (base64). The desktop bench's page imports the
// kernel and the lifecycle figures from here.
import { startApplication } from '../../web/tesk/app-root/start-application.ts';
import { APPLICATION_BUNDLES } from '../../web/tesk/bundle-list.ts';
import { TESK_CHART_EDITOR } from '../../web/tesk/store-chart-state/api.ts';
import { SYSTEM_CONFIG } from '../../web/tesk/system-config/api.ts';
import { Barrier, SYSTEM_COORDINATOR } from '../../web/tesk/system-coordinator/api.ts';
import { LOCAL_DB_SERVICE } from '../../web/tesk/system-local-db/api.ts';
import { TESK_DOCUMENT_LIFECYCLE } from '../../web/tesk/system-tesk-document-lifecycle/api.ts';
import { AUTOSAVE_DELAY_MS } from '../../web/tesk/system-tesk-document-lifecycle/document-lifecycle.ts';
import { SERIALIZATION_MANAGER, type CollectedDocument } from '../../web/tesk/system-serialization/api.ts';
import { SerializationManagerImpl } from '../../web/tesk/system-serialization/serialization-manager.ts';
import { yieldToPage } from '../../web/tesk/system-serialization/pipeline-support.ts';
import { EVENTS } from '../../web/tesk/system-events/api.ts';
import { LOGGER } from '../../web/tesk/system-logger/api.ts';
import { SYSTEM_PLATFORM_PROFILE } from '../../web/tesk/system-platform-profile/api.ts';
import { startModuleWorker } from '../../web/tesk/workers/api.ts';
import { chartLikeRows, fillMixedChart, fillRandomChart, sampleSequence } from './sample-documents.ts';

// The most a bench section holds, in MiB of JSON.
const SECTION_MIB = 2;

const started = await startApplication(APPLICATION_BUNDLES);
if (!started) throw new Error('The application did not start.');
export const kernel = started;
// Start-up recovery must be over: until then the lifecycle takes no edit and writes no autosave.
await kernel.consume(SYSTEM_COORDINATOR).awaitBarrier(Barrier.APP_INTERACTIVE);

async function toBase64(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let text = '';
  for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(text);
}

async function bench(mib: number, runs: number) {
  const manager = kernel.consume(SERIALIZATION_MANAGER);
  kernel.consume(SYSTEM_CONFIG);
  // Sections of chart-like rows from a fixed pseudo-random sequence: four, or as many of
  // SECTION_MIB as the size takes (a section the application does not know is read within the
  // bound of a small one, which 8 MiB of such rows would pass).
  const next = sampleSequence();
  const count = Math.max(4, Math.ceil(mib / SECTION_MIB));
  const sectionBytes = (mib * 1024 * 1024) / count;
  const bench = globalThis as any;
  bench.__benchRows = Array.from({ length: count }, () => chartLikeRows(sectionBytes, next));
  // Registered once each, each writing the rows of the current size (none when it has none).
  bench.__benchSections ??= 0;
  for (; bench.__benchSections < count; bench.__benchSections++) {
    const index = bench.__benchSections;
    const name = `BENCH_SECTION_${index}@1`;
    manager.registerSerializablePlugin({
      getPluginName: () => name,
      getSerializationPriority: () => 50 - index,
      serialize: async () => ({
        serializedData: { pluginName: name, version: '1.0.0', data: { rows: bench.__benchRows[index] ?? [] } },
      }),
      deserialize: async () => {},
    });
  }
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const saves: number[] = [];
  const collects: number[] = [];
  const writes: number[] = [];
  const opens: number[] = [];
  let blob: Blob | null = null;
  let jsonBytes = 0;
  for (let run = 0; run < runs; run++) {
    // An open changes the chart, and the lifecycle autosaves the same document a second later
    // through the same save worker: that autosave is written and the page's work after the open
    // settled before the next save is timed, so it is not counted in it.
    await quietLifecycle();
    let start = performance.now();
    const collected = await manager.collectDocument();
    const written = performance.now();
    blob = await manager.writeDocument(collected);
    saves.push(performance.now() - start);
    collects.push(written - start);
    writes.push(performance.now() - written);
    jsonBytes = collected.documentJson.length;
    start = performance.now();
    await manager.deserializeDocument(new File([blob!], 'bench.tesk'));
    opens.push(performance.now() - start);
  }
  return {
    save: median(saves),
    // Nearest rank: of five runs, the slowest.
    saveP95: [...saves].sort((a, b) => a - b)[Math.ceil(saves.length * 0.95) - 1],
    collect: median(collects),
    write: median(writes),
    open: median(opens),
    jsonBytes,
    archive: await toBase64(blob!),
  };
}

// The archive write of one collected document through a single save worker and through the
// piece workers, each kept warm by its own manager, the runs interleaved; answers the medians.
let wayManagers: { single: SerializationManagerImpl; pieces: SerializationManagerImpl } | null = null;
async function writeBothWays(collected: CollectedDocument, runs: number) {
  if (wayManagers === null) {
    const make = (piecesFromBytes: number) =>
      new SerializationManagerImpl({
        logger: kernel.consume(LOGGER).getLogger('bench-document'),
        bus: kernel.consume(EVENTS),
        profile: () => kernel.consume(SYSTEM_PLATFORM_PROFILE).getProfile(),
        createSaveWorker: () => startModuleWorker('zip-save-worker'),
        createUnzipWorker: () => startModuleWorker('zip-unzip-worker'),
        reportLoadBytes: () => {},
        piecesFromBytes,
        // At least two, as the application has on three cores or more.
        pieceWorkers: Math.max(2, Math.min(4, navigator.hardwareConcurrency - 1)),
      });
    wayManagers = { single: make(Infinity), pieces: make(0) };
  }
  const times = { single: [] as number[], pieces: [] as number[] };
  // One unmeasured write each starts the workers.
  for (let run = -1; run < runs; run++) {
    for (const way of ['single', 'pieces'] as const) {
      const start = performance.now();
      await wayManagers[way].writeDocument(collected);
      if (run >= 0) times[way].push(performance.now() - start);
    }
  }
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
  return { single: median(times.single), pieces: median(times.pieces) };
}

async function benchWays(mib: number, runs: number) {
  const manager = kernel.consume(SERIALIZATION_MANAGER);
  if (mib > 0) await bench(mib, 1);
  else fillFullChart();
  await quietLifecycle();
  const collected = await manager.collectDocument();
  return { jsonBytes: collected.documentJson.length, ...(await writeBothWays(collected, runs)) };
}
(globalThis as any).__benchWays = benchWays;

// Watches the page thread while it runs: the long-task entries (the browser reports tasks of
// 50 ms and more) and the longest gap between two turns of a task heartbeat, which shows any
// block over a frame.
async function watchPageThread<T>(run: () => Promise<T>) {
  const longTasks: number[] = [];
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longTasks.push(entry.duration);
  });
  observer.observe({ type: 'longtask', buffered: false });
  const channel = new MessageChannel();
  let last = performance.now();
  let longestGap = 0;
  let blocks = 0;
  const gaps: Array<[number, number]> = [];
  let beating = true;
  channel.port1.onmessage = () => {
    const now = performance.now();
    const gap = now - last;
    longestGap = Math.max(longestGap, gap);
    if (gap > 16) {
      blocks += 1;
      gaps.push([last, now]);
    }
    last = now;
    if (beating) channel.port2.postMessage(null);
  };
  channel.port2.postMessage(null);
  try {
    const value = await run();
    return { value, longTasks, longestGap, blocks, gaps };
  } finally {
    beating = false;
    observer.disconnect();
    channel.port1.close();
  }
}

// The longest task of work that yields through the pipelines' yield helper. Where the page has
// scheduler.yield, a yielding job's next slice goes ahead of ordinary tasks, so the message
// heartbeat above sees its slices as one block; a heartbeat that yields the same way takes its
// turns between them.
async function watchYieldingWork<T>(run: () => Promise<T>) {
  let beating = true;
  let longestGap = 0;
  const beat = (async () => {
    let last = performance.now();
    while (beating) {
      await yieldToPage();
      const now = performance.now();
      longestGap = Math.max(longestGap, now - last);
      last = now;
    }
  })();
  try {
    const value = await run();
    beating = false;
    await beat;
    return { value, longestGap };
  } finally {
    beating = false;
  }
}

// When the autosave's steps ran (collect, archive write, store write), to tell in which of them
// the page thread's blocks fell: the manager's and the store's calls are timed while it runs.
async function timingSteps<T>(run: () => Promise<T>): Promise<{ value: T; steps: Array<[string, number, number]> }> {
  const manager = kernel.consume(SERIALIZATION_MANAGER);
  const store = kernel.consume(LOCAL_DB_SERVICE);
  const steps: Array<[string, number, number]> = [];
  const timed = <A extends unknown[], R>(name: string, call: (...args: A) => Promise<R>) => {
    return async (...args: A): Promise<R> => {
      const start = performance.now();
      try {
        return await call(...args);
      } finally {
        steps.push([name, start, performance.now()]);
      }
    };
  };
  const { prepareDocument, collectDocument, writeDocumentBytes } = manager;
  const { db_buffer_set } = store;
  manager.prepareDocument = timed('prepare', prepareDocument.bind(manager));
  manager.collectDocument = timed('collect', collectDocument.bind(manager));
  manager.writeDocumentBytes = timed('write', writeDocumentBytes.bind(manager));
  store.db_buffer_set = timed('store', db_buffer_set.bind(store));
  try {
    return { value: await run(), steps };
  } finally {
    Object.assign(manager, { prepareDocument, collectDocument, writeDocumentBytes });
    store.db_buffer_set = db_buffer_set;
  }
}

// How much of a block each step overlaps, and the rest ('other': none of them ran).
function stepsOf(gap: [number, number], steps: Array<[string, number, number]>): string {
  const parts: string[] = [];
  let inSteps = 0;
  for (const [name, start, end] of steps) {
    const overlap = Math.min(end, gap[1]) - Math.max(start, gap[0]);
    if (overlap <= 0) continue;
    inSteps += overlap;
    parts.push(`${name} ${overlap.toFixed(1)}`);
  }
  const other = gap[1] - gap[0] - inSteps;
  if (other > 0.05) parts.push(`other ${other.toFixed(1)}`);
  return parts.join(' + ');
}

// A full chart of 1000 x `rows` mixed stitches; the sized figures' sections stay registered
// but emptied, so the document is the application's own.
function fillFullChart(rows = 2000): void {
  (globalThis as any).__benchRows = [];
  fillMixedChart(kernel.consume(TESK_CHART_EDITOR), rows);
}

// The autosave (collect, compress, store write) and the open of a full chart of 1000 x `rows`
// through the document lifecycle; answers the median times, the page thread's blocks during
// the autosaves and the stored archive.
export async function benchLifecycle(runs: number, rows = 2000) {
  const chart = kernel.consume(TESK_CHART_EDITOR);
  const lifecycle = kernel.consume(TESK_DOCUMENT_LIFECYCLE);
  fillFullChart(rows);
  // The filled chart's own work (problems, canvas) and its autosave end before anything is
  // measured.
  await settled();
  await quietLifecycle();
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
  // The autosave's two parts once on their own: collecting the sections' text (page thread)
  // and writing the archive.
  const manager = kernel.consume(SERIALIZATION_MANAGER);
  let start = performance.now();
  const collected = await manager.collectDocument();
  const collect = performance.now() - start;
  start = performance.now();
  const written = await watchPageThread(() => manager.writeDocument(collected));
  const write = performance.now() - start;
  const writeLongest = written.longestGap;
  const jsonBytes = collected.documentJson.length;
  // The collect once more after a one-cell edit: the chart's cells are captured again.
  chart.setStitch(999, rows - 1, 'yo', chart.yarns[0]!.id);
  await settled(AUTOSAVE_DELAY_MS * 0.7);
  start = performance.now();
  const recollected = await watchYieldingWork(() => manager.collectDocument());
  const collectEdited = performance.now() - start;
  const collectEditedLongest = recollected.longestGap;
  const autosaves: number[] = [];
  const opens: number[] = [];
  const longTasks: number[] = [];
  let longestGap = 0;
  let blocks = 0;
  const blockSteps: string[] = [];
  const stepTimes = new Map<string, number[]>();
  // The autosaves first, each after a one-cell edit whose own work (problems, canvas) has
  // settled; the opens after them, since an open leaves undo work of its own behind.
  // The timed autosaves run unwatched: the watch's heartbeat keeps the page thread busy from
  // end to end, which on a machine of two cores takes the core the save worker would have. The
  // page thread's blocks are watched over as many autosaves after them.
  // The lifecycle's own timer saves a second after an edit: on a loaded machine the settling
  // may take longer, the timer's autosave comes first and the flush finds nothing to do. Such a
  // run is left out and retried (at most three times as many edits as runs).
  let timerSaves = 0;
  let watchedRuns = 0;
  for (let edit = 0, timed = 0; timed + watchedRuns < 2 * runs && edit < 6 * runs; edit++) {
    const watching = timed >= runs;
    chart.setStitch(edit % 1000, 0, edit % 2 === 0 ? 'purl' : 'knit', chart.yarns[0]!.id);
    await settled(AUTOSAVE_DELAY_MS * 0.7);
    start = performance.now();
    if (!watching) {
      const { steps } = await timingSteps(() => lifecycle.flushAutosave());
      const ms = performance.now() - start;
      if (ms < 1) {
        timerSaves += 1;
        continue;
      }
      timed += 1;
      autosaves.push(ms);
      for (const [name, from, to] of steps) stepTimes.set(name, [...(stepTimes.get(name) ?? []), to - from]);
      continue;
    }
    const { value: watched, steps } = await timingSteps(() => watchPageThread(() => lifecycle.flushAutosave()));
    if (performance.now() - start < 1) {
      timerSaves += 1;
      continue;
    }
    watchedRuns += 1;
    longTasks.push(...watched.longTasks);
    longestGap = Math.max(longestGap, watched.longestGap);
    blocks += watched.blocks;
    for (const gap of watched.gaps) blockSteps.push(`${(gap[1] - gap[0]).toFixed(1)} ms (${stepsOf(gap, steps)})`);
  }
  // The same watch over as long a time with no autosave: what the page does anyway.
  const quiet = await watchPageThread(
    () => new Promise<void>((resolve) => setTimeout(resolve, runs * median(autosaves))),
  );
  // An open that fails (on a machine loaded enough for the unzip worker's stall watch to give
  // up) is reported, and the autosave figures still are.
  let openError: string | null = null;
  let openLongest = 0;
  try {
    for (let run = 0; run < runs; run++) {
      const stored = await kernel.consume(LOCAL_DB_SERVICE).db_buffer_get('SERIALIZED_BLOB', 'tesk-document-autosave');
      if (stored === undefined) throw new Error(`The autosave of run ${run} stored nothing.`);
      start = performance.now();
      const watched = await watchPageThread(() => lifecycle.openFile(new File([stored!], 'full.tesk')));
      opens.push(performance.now() - start);
      openLongest = Math.max(openLongest, watched.longestGap);
    }
  } catch (error) {
    openError = error instanceof Error ? error.message : String(error);
  }
  const stored = await kernel.consume(LOCAL_DB_SERVICE).db_buffer_get('SERIALIZED_BLOB', 'tesk-document-autosave');
  return {
    autosave: autosaves.length > 0 ? median(autosaves) : NaN,
    autosaveRuns: watchedRuns,
    timerSaves,
    open: opens.length > 0 ? median(opens) : NaN,
    openError,
    openLongest,
    collect,
    collectEdited,
    collectEditedLongest,
    write,
    writeLongest,
    jsonBytes,
    longTasks,
    longestGap,
    blocks,
    blockSteps,
    autosaveSteps: [...stepTimes].map(([name, times]) => `${name} ${median(times).toFixed(1)} ms`).join(', '),
    quietBlocks: quiet.blocks,
    quietLongest: quiet.longestGap,
    archive: await toBase64(new Blob([stored!])),
  };
}

// The lifecycle's pending autosave written and the page's work after it settled.
async function quietLifecycle(): Promise<void> {
  await kernel.consume(TESK_DOCUMENT_LIFECYCLE).flushAutosave();
  await settled(2000);
}

// Resolves once the page has had two idle periods in a row (the work an edit sets off is over),
// or after `most` ms.
async function settled(most = 10_000): Promise<void> {
  const idle = (async () => {
    for (let i = 0; i < 2; i++) await idlePeriod(5000);
  })();
  await Promise.race([idle, new Promise((resolve) => setTimeout(resolve, most))]);
}

// An idle period of the page, or `timeout` ms. The desktop webview has no requestIdleCallback:
// there a 50 ms timer that fires on time stands for one, as nothing else ran meanwhile.
async function idlePeriod(timeout: number): Promise<void> {
  if (typeof requestIdleCallback === 'function') {
    await new Promise((resolve) => requestIdleCallback(resolve, { timeout }));
    return;
  }
  for (const ends = performance.now() + timeout; performance.now() < ends; ) {
    const due = performance.now() + 50;
    await new Promise((resolve) => setTimeout(resolve, 50));
    if (performance.now() - due < 5) return;
  }
}

// A one-cell edit, its work settled, for a profile of the autosave after it.
async function benchEditSettled(): Promise<void> {
  const chart = kernel.consume(TESK_CHART_EDITOR);
  const cell = chart.getCell(3, 0);
  const purl = cell.type === 'stitch' && cell.stitchId === 'purl';
  chart.setStitch(3, 0, purl ? 'knit' : 'purl', chart.yarns[0]!.id);
  await settled();
}

// The archive write of a document whose chart is `cols` x `rows` cells of random stitches (the
// sized figures' sections emptied): the rows go to the save worker as the chart's codes, below
// the size the piece workers take. Answers the median and p95 write and the text's size.
async function benchChartWrite(cols: number, rows: number, runs: number) {
  (globalThis as any).__benchRows = [];
  fillRandomChart(kernel.consume(TESK_CHART_EDITOR), cols, rows, sampleSequence());
  await settled();
  await quietLifecycle();
  const manager = kernel.consume(SERIALIZATION_MANAGER);
  const writes: number[] = [];
  let jsonBytes = 0;
  // One unmeasured write first.
  for (let run = -1; run < runs; run++) {
    const collected = await manager.collectDocument();
    const start = performance.now();
    await manager.writeDocument(collected);
    if (run >= 0) writes.push(performance.now() - start);
    jsonBytes = collected.documentJson.length;
  }
  const sorted = [...writes].sort((a, b) => a - b);
  return { write: sorted[Math.floor(runs / 2)]!, writeP95: sorted[Math.ceil(runs * 0.95) - 1]!, jsonBytes };
}

// One autosave, for profiles.
async function benchAutosaveOnce(): Promise<number> {
  const start = performance.now();
  await kernel.consume(TESK_DOCUMENT_LIFECYCLE).flushAutosave();
  return performance.now() - start;
}

// One autosave after a one-cell edit whose work settled, for traces (marked 'autosave' in the
// page's user timing). When the lifecycle's own timer saved first, the edit is made again.
async function benchAutosaveAfterEdit(): Promise<number> {
  const chart = kernel.consume(TESK_CHART_EDITOR);
  for (let edit = 0; edit < 5; edit++) {
    chart.setStitch(edit, 0, edit % 2 === 0 ? 'purl' : 'knit', chart.yarns[0]!.id);
    await settled(AUTOSAVE_DELAY_MS * 0.7);
    const start = performance.now();
    performance.mark('autosave-start');
    await kernel.consume(TESK_DOCUMENT_LIFECYCLE).flushAutosave();
    performance.measure('autosave', 'autosave-start');
    const ms = performance.now() - start;
    if (ms >= 1) return ms;
  }
  throw new Error("The lifecycle's own timer saved first after five edits.");
}

// One archive write of the current sections (after __bench(mib)), for traces: the collect, then
// the write marked 'write' in the page's user timing.
async function benchWriteOnce(): Promise<number> {
  await quietLifecycle();
  const manager = kernel.consume(SERIALIZATION_MANAGER);
  const collected = await manager.collectDocument();
  const start = performance.now();
  performance.mark('write-start');
  await manager.writeDocument(collected);
  performance.measure('write', 'write-start');
  return performance.now() - start;
}

// One save of the current sections (after __bench(mib)), for traces: the collect and the write,
// marked 'save' in the page's user timing.
async function benchSaveOnce(): Promise<number> {
  await quietLifecycle();
  const manager = kernel.consume(SERIALIZATION_MANAGER);
  const start = performance.now();
  performance.mark('save-start');
  await manager.writeDocument(await manager.collectDocument());
  performance.measure('save', 'save-start');
  return performance.now() - start;
}

// One open of the stored autosave through the lifecycle, the undo entry's making included.
async function benchOpenOnce(): Promise<number> {
  const stored = await kernel.consume(LOCAL_DB_SERVICE).db_buffer_get('SERIALIZED_BLOB', 'tesk-document-autosave');
  if (stored === undefined) throw new Error('No autosave is stored.');
  const start = performance.now();
  await kernel.consume(TESK_DOCUMENT_LIFECYCLE).openFile(new File([stored], 'full.tesk'));
  return performance.now() - start;
}

Object.assign(window, {
  __bench: bench,
  __benchChartWrite: benchChartWrite,
  __benchOpenOnce: benchOpenOnce,
  __benchLifecycle: benchLifecycle,
  __benchAutosaveOnce: benchAutosaveOnce,
  __benchWriteOnce: benchWriteOnce,
  __benchSaveOnce: benchSaveOnce,
  __benchAutosaveAfterEdit: benchAutosaveAfterEdit,
  __benchEditSettled: benchEditSettled,
});
