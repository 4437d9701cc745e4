// Whole-chart edits in headless Chromium at 1280 x 800 over a full 1000 x 2000 chart of mixed
// stitches, each through the command registry as the menus and keys run it: Select All then
// Fill (and its undo) at the page's zoom and with the whole chart in view, and over the bench
// chart's rows no two alike put back (and its undo, which hands them back), a row deleted and
// one inserted in the middle, undo and redo of a yarn recoloured across the chart and of a
// colour dragged over 20 shades (one coalesced entry), and the frame after an import's
// whole-chart write, and imports of a parsed 2000-row text as the import dialog runs them (the
// command, then the new chart's problems awaited). Per row: the wall time from the command to
// the frame that finished painting it, the page thread's longest task, and the longest task
// that ran an animation frame (the canvas's paint), from a Chromium trace, median and 95th
// percentile, beside the goal: the work within a 16 ms frame.
// Run (after scripts/build): node --import tsx bench/panels/large-edits.ts
// TESK_BENCH_ONLY=undo,rows,fill,import runs those groups of rows only (the import comes last).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { openCanvas } from '../../web/e2e/canvas-page.ts';
import { serveBuiltPage } from '../../web/e2e/harness.ts';
import { buildBenchChart, latencyStats, launchBenchChromium } from './frame-latency.ts';
import type { TraceEvent } from '../trace-event.ts';
import { parseInstructions } from '../../web/tesk/chart-instructions/api.ts';
import { alikeRowsText, distinctRowsText } from './import-texts.ts';

const ONLY = process.env.TESK_BENCH_ONLY?.split(',');
const runs = (group: string) => ONLY === undefined || ONLY.includes(group);
const FRAME_GOAL_MS = 16;

/** The page thread's longest task in a trace, and the longest of those that ran an animation
 *  frame (the canvas's paint). */
function longestPageTasks(events: readonly TraceEvent[]): { task: number; paint: number } {
  const main = events.find(
    (e) => e.ph === 'M' && e.name === 'thread_name' && (e.args as { name?: string })?.name === 'CrRendererMain',
  );
  const onMain = (e: TraceEvent) => main !== undefined && e.pid === main.pid && e.tid === main.tid && e.ph === 'X';
  const frames = events.filter((e) => onMain(e) && e.name === 'FireAnimationFrame');
  let task = 0;
  let paint = 0;
  for (const e of events) {
    if (!onMain(e) || e.name !== 'RunTask') continue;
    const end = e.ts + (e.dur ?? 0);
    task = Math.max(task, (e.dur ?? 0) / 1000);
    if (frames.some((f) => f.ts >= e.ts && f.ts < end)) paint = Math.max(paint, (e.dur ?? 0) / 1000);
  }
  return { task, paint };
}

/** Runs a command in the page and answers the time from its start to the next painted frame
 *  and the page thread's longest task meanwhile. */
async function timedCommand(page: Page, id: string, arg?: unknown): Promise<Timing> {
  return traced(page, () =>
    page.evaluate(
      async ([i, a]) => {
        const start = performance.now();
        const answer = await (globalThis as any).__run(i, a);
        if (answer !== 'ok') throw new Error(`${i}: ${answer}`);
        // The frames that paint what one frame could not, then one more.
        const canvas = (globalThis as any).__canvas();
        for (let n = 0; n < 60 && (canvas.painter.bitmap?.stale?.length ?? 0) > 0; n++)
          await new Promise((r) => requestAnimationFrame(r));
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
        return performance.now() - start;
      },
      [id, arg] as const,
    ),
  );
}

interface Timing {
  readonly wall: number;
  readonly task: number;
  readonly paint: number;
}

/** Traces what `act` makes the page do; its answer is the wall time. Under the CPU profiler
 *  the page is not traced (a trace leaves the profile without samples): the task figures are 0. */
async function traced(page: Page, act: () => Promise<number>): Promise<Timing> {
  if (PROFILE) return { wall: await profiled(page, act), task: 0, paint: 0 };
  const browser = page.context().browser()!;
  await browser.startTracing(page, {
    categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'toplevel'],
  });
  const wall = await act();
  const events: TraceEvent[] = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
  return { wall, ...longestPageTasks(events) };
}

/** TESK_BENCH_PROFILE=1: a CPU profile of the page over each measured command, whose
 *  functions by self time and by total time are printed with the row. */
const PROFILE = process.env.TESK_BENCH_PROFILE === '1';
/** TESK_BENCH_PROFILE_DIR: each profile is also written there whole (.cpuprofile, with the
 *  lines its samples fell on), to be opened in the browser's tools. */
const PROFILE_DIR = process.env.TESK_BENCH_PROFILE_DIR;
let profilesWritten = 0;
interface ProfileNode {
  id: number;
  callFrame: { functionName: string; url: string; lineNumber: number };
  children?: number[];
}
const selfTimes = new Map<string, number>();
const totalTimes = new Map<string, number>();
/** TESK_BENCH_PROFILE_STACKS=name,...: the callers (four frames up) the functions of those
 *  names were sampled under, by self time, to tell which task a shared function ran in. */
const STACKS_OF = process.env.TESK_BENCH_PROFILE_STACKS?.split(',') ?? [];
const stackTimes = new Map<string, number>();

async function profiled<T>(page: Page, act: () => Promise<T>): Promise<T> {
  if (!PROFILE) return act();
  const session = await page.context().newCDPSession(page);
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 200 });
  await session.send('Profiler.start');
  const value = await act();
  const { profile } = (await session.send('Profiler.stop')) as any;
  await session.detach();
  if (PROFILE_DIR !== undefined) {
    mkdirSync(PROFILE_DIR, { recursive: true });
    writeFileSync(join(PROFILE_DIR, `profile-${++profilesWritten}.cpuprofile`), JSON.stringify(profile));
  }
  const nodes = new Map<number, ProfileNode>(profile.nodes.map((n: ProfileNode) => [n.id, n]));
  const parent = new Map<number, number>();
  for (const n of nodes.values()) for (const c of n.children ?? []) parent.set(c, n.id);
  const name = (n: ProfileNode) =>
    `${n.callFrame.functionName || '(anonymous)'} ${n.callFrame.url.split('/').pop()}:${n.callFrame.lineNumber + 1}`;
  const deltas: number[] = profile.timeDeltas;
  profile.samples.forEach((id: number, i: number) => {
    const ms = (deltas[i + 1] ?? 0) / 1000;
    const node = nodes.get(id)!;
    selfTimes.set(name(node), (selfTimes.get(name(node)) ?? 0) + ms);
    if (STACKS_OF.includes(node.callFrame.functionName)) {
      const frames: string[] = [];
      for (let at = parent.get(id); at !== undefined && frames.length < 4; at = parent.get(at))
        frames.push(name(nodes.get(at)!));
      const key = `${name(node)} < ${frames.join(' < ')}`;
      stackTimes.set(key, (stackTimes.get(key) ?? 0) + ms);
    }
    const seen = new Set<string>();
    for (let at: number | undefined = id; at !== undefined; at = parent.get(at)) {
      const key = name(nodes.get(at)!);
      if (seen.has(key)) continue;
      seen.add(key);
      totalTimes.set(key, (totalTimes.get(key) ?? 0) + ms);
    }
  });
  return value;
}

function printProfile(): void {
  if (!PROFILE) return;
  const top = (times: Map<string, number>) =>
    [...times]
      .sort((a, b) => b[1] - a[1])
      .slice(0, Number(process.env.TESK_BENCH_PROFILE_TOP ?? 25))
      .map(([k, v]) => `    ${v.toFixed(1).padStart(8)} ms  ${k}`)
      .join('\n');
  console.log(`  self time:\n${top(selfTimes)}\n  total time:\n${top(totalTimes)}`);
  if (stackTimes.size > 0) console.log(`  sampled under:\n${top(stackTimes)}`);
  selfTimes.clear();
  totalTimes.clear();
  stackTimes.clear();
}

class Row {
  readonly walls: number[] = [];
  readonly tasks: number[] = [];
  readonly paints: number[] = [];
  constructor(readonly label: string) {}
  add({ wall, task, paint }: Timing): void {
    this.walls.push(wall);
    this.tasks.push(task);
    this.paints.push(paint);
  }
  print(): void {
    const task = latencyStats(this.tasks);
    const goal = task.p95 < FRAME_GOAL_MS ? 'within the frame' : `over the ${FRAME_GOAL_MS} ms frame`;
    console.log(`${this.label}:`);
    console.log(`  wall to the painted frame: ${latencyStats(this.walls).text}`);
    console.log(`  page-thread longest task:  ${task.text} (goal ${FRAME_GOAL_MS} ms: ${goal})`);
    const paint = latencyStats(this.paints);
    const paintGoal = paint.p95 < FRAME_GOAL_MS ? 'within the frame' : `over the ${FRAME_GOAL_MS} ms frame`;
    console.log(`  its paint's longest task:  ${paint.text} (goal ${FRAME_GOAL_MS} ms: ${paintGoal})`);
    printProfile();
  }
}

const run = (page: Page, id: string, arg?: unknown) =>
  page.evaluate(([i, a]) => (globalThis as any).__run(i, a) as Promise<string>, [id, arg] as const);

async function undoRows(page: Page): Promise<void> {
  const yarnId: string = await page.evaluate(() => (globalThis as any).__chart().yarns[1].id);
  const undo = new Row('undo of a recolour of a yarn used across the chart');
  const redo = new Row('redo of the same recolour');
  const dragUndo = new Row('undo of a colour dragged over 20 shades (one entry)');
  for (let i = 0; i < 8; i++) {
    await run(page, 'tesk.yarn.recolor', { yarnId, color: i % 2 === 0 ? '#8a3b2e' : '#2e8a3b' });
    undo.add(await timedCommand(page, 'tesk.history.undo'));
    redo.add(await timedCommand(page, 'tesk.history.redo'));
    await run(page, 'tesk.history.undo');
  }
  for (let i = 0; i < 8; i++) {
    for (let shade = 0; shade < 20; shade++) {
      const color = `#${(40 + shade * 8).toString(16)}4c${(126 - i).toString(16)}`;
      await run(page, 'tesk.yarn.recolor', { yarnId, color });
    }
    dragUndo.add(await timedCommand(page, 'tesk.history.undo'));
  }
  for (const row of [undo, redo, dragUndo]) row.print();
}

async function rowRows(page: Page): Promise<void> {
  const deleted = new Row('delete row 1000');
  const inserted = new Row('insert a row at 1000 right after');
  for (let i = 0; i < 10; i++) {
    deleted.add(await timedCommand(page, 'tesk.chart.deleteRows', { startIndex: 1000, endIndex: 1000 }));
    inserted.add(await timedCommand(page, 'tesk.chart.insertRow', { gapIndex: 1000, count: 1 }));
  }
  deleted.print();
  inserted.print();
}

async function fillRows(page: Page): Promise<void> {
  const fill = new Row('Select All, then Fill with one stitch');
  // The bench chart's rows, to be put back (each row a list of its own) before a fill over
  // rows no two alike.
  await page.evaluate(() => {
    const g = globalThis as any;
    g.__benchRows = g.__chart().cells.map((row: unknown[]) => row.slice());
  });
  if ((await run(page, 'tesk.selection.all')) !== 'ok') throw new Error('Select All failed');
  for (let i = 0; i < 5; i++)
    fill.add(await timedCommand(page, 'tesk.selection.fillStitch', { stitchId: i % 2 === 0 ? 'purl' : 'knit' }));
  fill.print();
  const undo = new Row('undo of that fill');
  for (let i = 0; i < 3; i++) {
    undo.add(await timedCommand(page, 'tesk.history.undo'));
    await run(page, 'tesk.history.redo');
  }
  undo.print();
  // The whole chart in view: its cells from the one-pixel-a-cell bitmap.
  await page.evaluate(() => (globalThis as any).__canvas().resetView());
  const whole = new Row('Select All, then Fill, the whole chart in view');
  const wholeUndo = new Row('undo of that fill, the whole chart in view');
  for (let i = 0; i < 5; i++) {
    whole.add(await timedCommand(page, 'tesk.selection.fillStitch', { stitchId: i % 2 === 0 ? 'purl' : 'knit' }));
    wholeUndo.add(await timedCommand(page, 'tesk.history.undo'));
    await run(page, 'tesk.history.redo');
  }
  whole.print();
  wholeUndo.print();
  // A fill of the chart's own rows, and its undo handing them all back.
  const distinct = new Row('Select All, then Fill over the bench chart anew, the whole chart in view');
  const distinctUndo = new Row('undo of that fill (2000 rows no two alike put back)');
  for (let i = 0; i < 5; i++) {
    await page.evaluate(async () => {
      const g = globalThis as any;
      const chart = g.__chart();
      chart.batch(() => g.__benchRows.forEach((row: unknown[], r: number) => chart.setRowCells(r, row.slice(), true)));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 200)));
    });
    distinct.add(await timedCommand(page, 'tesk.selection.fillStitch', { stitchId: 'purl' }));
    distinctUndo.add(await timedCommand(page, 'tesk.history.undo'));
  }
  distinct.print();
  distinctUndo.print();
}

/** The frame after an import's chart write: the chart reset, then 2000 rows of 100 mixed
 *  stitches no two alike, each row stored in one call as the importer stores it; at the
 *  view's zoom, then with the whole chart in view (the one-pixel-a-cell bitmap, painted over
 *  as many frames as it takes: the wall runs to the last of them). */
async function importWriteRows(page: Page, view: string): Promise<void> {
  const paint = new Row(`paint after an import of 2000 rows (100 stitches each), ${view}`);
  for (let i = 0; i < 5; i++) {
    const timing = await traced(page, () =>
      page.evaluate(async (seed) => {
        const chart = (globalThis as any).__kernel.consume({ id: 'TESK_CHART_STATE@1' });
        const ids = ['knit', 'purl', 'k2tog', 'ssk', 'yo', 'ktbl', 'p2tog'];
        const start = performance.now();
        chart.batch(() => {
          chart.resetChart();
          chart.resize({ castOnWidth: 100, numRows: 2000 });
          const yarnId = chart.yarns[0].id;
          const cell = (id: string) => chart.shareCell({ type: 'stitch', stitchId: id, yarnId });
          for (let row = 0; row < 2000; row++) {
            const cells = [];
            for (let col = 0; col < 100; col++)
              cells.push(cell(ids[(row * 31 + col * (col + seed + 3)) % ids.length]!));
            chart.setRowCells(row, cells, true);
          }
        });
        const canvas = (globalThis as any).__canvas();
        for (let n = 0; n < 60 && (canvas.painter.bitmap?.stale?.length ?? 0) > 0; n++)
          await new Promise((r) => requestAnimationFrame(r));
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
        return performance.now() - start;
      }, i),
    );
    paint.add(timing);
  }
  paint.print();
}

/** 2000 rows alike (a rib with a repeat) and 2000 rows no two alike, each imported 10 times;
 *  the rows are handed to the page before the clock starts. */
async function importRows(page: Page): Promise<void> {
  for (const [label, text] of [
    ['import of the 2000-row text', alikeRowsText()],
    ['import of 2000 distinct rows', distinctRowsText()],
  ] as const) {
    const { rows, repeatAnalysis } = parseInstructions(text);
    await page.evaluate((a) => ((globalThis as any).__importArgument = a), {
      rows,
      stitchCount: repeatAnalysis.suggestedCount,
      knittingMode: 'flat-rs-start',
    });
    const row = new Row(`${label} (command, then its problems)`);
    const commandTimes: number[] = [];
    for (let i = 0; i < 10; i++) {
      row.add(
        await traced(page, async () => {
          const { wall, command } = await page.evaluate(async () => {
            const g = globalThis as any;
            const start = performance.now();
            await g.__service('SYSTEM_COMMANDS@1').executeCommand('tesk.chart.importInstructions', g.__importArgument);
            // The handler runs in one task: its answer comes before any frame or timer.
            const command = performance.now() - start;
            await g.__chart().upToDateProblems();
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
            return { wall: performance.now() - start, command };
          });
          commandTimes.push(command);
          return wall;
        }),
      );
    }
    row.print();
    console.log(`  the command's own task:   ${latencyStats(commandTimes).text}`);
  }
}

const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
const browser = await launchBenchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await openCanvas(page, served.origin);
  await buildBenchChart(page, 1000, 2000);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 200))));
  console.log('whole-chart edits on a 1000 x 2000 chart in Chromium');
  if (runs('undo')) await undoRows(page);
  if (runs('rows')) await rowRows(page);
  if (runs('fill')) await fillRows(page);
  // Last: the imports leave a chart of their own width.
  if (runs('import')) {
    await importRows(page);
    await importWriteRows(page, "at the view's zoom");
    await page.evaluate(() => (globalThis as any).__canvas().resetView());
    await importWriteRows(page, 'the whole chart in view');
  }
} finally {
  await browser.close();
  await served.stop();
}
