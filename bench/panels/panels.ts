// Dialog frame times in headless Chromium at 1280 x 800 over a full 1000 x 2000 chart of mixed
// stitches: input event to the next painted frame (median and 95th percentile) for the save
// dialog opened by a click and closed by Escape, preset switches of the instructions dialog
// between presets already written (short texts, and the 2000 long lines of Raw), a key typed
// into the import area holding a pasted 2000-row text, and the properties panel: its first
// render, switching its tabs, a one-cell edit on the canvas with the charting tab open, and a
// picker drag recolouring a yarn used across the chart. The instructions dialog opened, and a
// preset switched to, on a chart it has not written yet give the page thread's longest task
// and the wall times to the next painted frame and to the filled preview, beside their goal
// (page-thread work within a 16 ms frame, or progress shown within 100 ms and the page
// answering). Printed beside: the bare generator and parser, and the instructions PDF's time
// and size. The key typed into the import area and an import of 2000 rows no two alike (Parse,
// then Import) also give the page thread's longest task (from a Chromium trace) beside their
// wall time. Goal elsewhere: 95th percentile under 16 ms.
// Run (after scripts/build): node --import tsx bench/panels/panels.ts
import { performance } from 'node:perf_hooks';
import type { Page } from 'playwright-core';
import { serveBuiltPage } from '../../web/e2e/harness.ts';
import { dismissStartDialog } from '../../web/e2e/canvas-page.ts';
import { parseInstructions } from '../../web/tesk/chart-instructions/api.ts';
import { BUILD_CHART } from './page-chart.ts';
import { launchBenchChromium } from './frame-latency.ts';
import { alikeRowsText, distinctRowsText } from './import-texts.ts';
import type { TraceEvent } from '../trace-event.ts';
import { RAW_STYLE } from '../../web/tesk/chart-instructions/instruction-style.ts';
import { instructionsPdf } from '../../web/tesk/ui-tesk-instructions-modal/instructions-pdf.ts';

const REPEATS = 20;
// Runs of the import whose rows all differ: each is a paste, a Parse and an Import.
const RUNS_DISTINCT = 5;
// TESK_BENCH_ONLY=dialogs,panel,drag runs those groups of rows only.
const ONLY = process.env.TESK_BENCH_ONLY?.split(',');
const runs = (group: string) => ONLY === undefined || ONLY.includes(group);

// Page side: a chart filler and a latency probe. The probe notes each input event's time and
// reads the clock in a task queued from the next animation frame, that is after its paint.
const PAGE_SCRIPT = `
globalThis.__name = globalThis.__name || ((f) => f);
globalThis.__bench = {
  latencies: [],
  watch() {
    for (const type of ['keydown', 'pointerdown']) {
      window.addEventListener(type, (event) => {
        const at = event.timeStamp;
        requestAnimationFrame(() => setTimeout(() => this.latencies.push(performance.now() - at)));
      }, { capture: true });
    }
  },
  take() { const out = this.latencies; this.latencies = []; return out; },
  // Pointer moves too, for drags; only the rows that drag turn this on.
  watchMoves() {
    window.addEventListener('pointermove', (event) => {
      if (event.buttons === 0) return;
      const at = event.timeStamp;
      requestAnimationFrame(() => setTimeout(() => this.latencies.push(performance.now() - at)));
    }, { capture: true });
  },
  // A fresh panel element in place of the current one: its first render with the chart as it is.
  remountPanel() {
    const old = document.querySelector('tesk-app').shadowRoot.querySelector('tesk-properties-panel');
    const fresh = document.createElement('tesk-properties-panel');
    const start = performance.now();
    old.replaceWith(fresh);
    return new Promise((resolve) =>
      requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)))),
    );
  },
  ${BUILD_CHART}
  modal: (tag) => document.querySelector('tesk-app').shadowRoot.querySelector(tag),
};
`;

const stats = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
  return `median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms (${values.length} events)`;
};

/** The page thread's tasks in a Chromium trace, and the times of the inputs of one type. */
function pageThread(events: readonly TraceEvent<{ data?: { type?: string } }>[], input: string) {
  const main = events.find(
    (e) => e.ph === 'M' && e.name === 'thread_name' && (e.args as any)?.name === 'CrRendererMain',
  );
  const onMain = events.filter((e) => main !== undefined && e.pid === main.pid && e.tid === main.tid);
  const tasks = onMain.filter((e) => e.ph === 'X' && e.name === 'RunTask' && e.dur !== undefined);
  const inputs = onMain.filter((e) => e.name === 'EventDispatch' && e.args?.data?.type === input).map((e) => e.ts);
  return { tasks, inputs };
}

/** Per input: the longest page-thread task from it to the next input (or the trace's end). */
function longestTaskPerInput(events: readonly TraceEvent<{ data?: { type?: string } }>[], input: string): number[] {
  const { tasks, inputs } = pageThread(events, input);
  return inputs.map((at, i) => {
    const until = inputs[i + 1] ?? Infinity;
    let longest = 0;
    for (const task of tasks)
      if (task.ts + task.dur! >= at && task.ts < until) longest = Math.max(longest, task.dur! / 1000);
    return longest;
  });
}

/** The longest page-thread task between two moments of the trace clock (microseconds). */
function longestTaskBetween(events: readonly TraceEvent[], from: number, to: number): number {
  let longest = 0;
  for (const e of events)
    if (e.ph === 'X' && e.name === 'RunTask' && e.dur !== undefined && e.ts + e.dur >= from && e.ts <= to)
      longest = Math.max(longest, e.dur / 1000);
  return longest;
}

async function traced<T>(page: Page, act: () => Promise<T>): Promise<{ value: T; events: TraceEvent<any>[] }> {
  await page
    .context()
    .browser()!
    .startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'toplevel'] });
  const value = await act();
  const buffer = await page.context().browser()!.stopTracing();
  return { value, events: JSON.parse(buffer.toString()).traceEvents };
}

async function frames(page: Page, label: string, act: () => Promise<void>): Promise<void> {
  await page.evaluate(() => (globalThis as any).__bench.take());
  for (let i = 0; i < REPEATS; i++) await act();
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
  const latencies: number[] = await page.evaluate(() => (globalThis as any).__bench.take());
  const p95 = [...latencies].sort((a, b) => a - b)[Math.floor(0.95 * latencies.length)] ?? Infinity;
  console.log(`${label}: ${stats(latencies)}${p95 < 16 ? '' : ' (over the 16 ms goal)'}`);
}

const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
const browser = await launchBenchChromium();
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: served.origin });
  const page = await context.newPage();
  await page.goto(`${served.origin}/index.html`);
  await page.waitForFunction(() => (globalThis as any).__kernel);
  await page.evaluate(PAGE_SCRIPT);
  await dismissStartDialog(page);
  const built = performance.now();
  await page.evaluate(() => (globalThis as any).__bench.build(1000, 2000));
  console.log(`chart 1000 x 2000 built in ${(performance.now() - built).toFixed(0)} ms`);
  await page.evaluate(() => (globalThis as any).__bench.watch());
  const save = page.locator('tesk-toolbar [data-id="save"]');
  if (runs('dialogs')) await dialogRows(page, save);
  // The import rows leave the imported chart, in one yarn: the later rows paint with two.
  await twoYarnChart(page);
  if (runs('panel')) await panelRows(page);
  if (runs('drag')) await dragRow(page);
} finally {
  await browser.close();
  await served.stop();
}

async function dialogRows(page: Page, save: ReturnType<Page['locator']>): Promise<void> {
  await frames(page, 'save dialog opened by a click', async () => {
    await save.click();
    await page.locator('tesk-save-modal tolva-modal').waitFor();
    await page.keyboard.press('Escape');
    await page.locator('tesk-save-modal').waitFor({ state: 'detached' });
  });

  // The bare generator on this chart from a cold cache (a style the dialog does not open on).
  const bare = await page.evaluate((style) => {
    const chart = (globalThis as any).__kernel.consume({ id: 'TESK_CHART_STATE@1' });
    const start = performance.now();
    const lines = chart.generateInstructions(style);
    return { ms: performance.now() - start, lines: lines.length };
  }, RAW_STYLE);
  console.log(`bare generator on the page: ${bare.ms.toFixed(0)} ms (${bare.lines} lines)`);
  await instructionsRows(page, save);
  await save.click();
  await page.locator('tesk-save-modal tolva-button[label="Export as Text"]').click();
  await instructionsFilled(page);

  const presets = ['compact', 'standard'];
  let turn = 0;
  await frames(page, 'preset switch between two presets already written', async () => {
    await page.locator(`tesk-instructions-modal tolva-button[data-preset="${presets[turn++ % 2]}"]`).click();
  });

  // Raw writes every row out: 2000 lines of some 3000 characters. Both presets written first,
  // so the switches measure what the page does with the text.
  for (const preset of ['raw', 'standard']) {
    const before = await previewOf(page);
    await page.locator(`tesk-instructions-modal tolva-button[data-preset="${preset}"]`).click();
    await instructionsFilled(page, before);
  }
  const long = ['raw', 'standard'];
  turn = 0;
  await frames(page, 'preset switch between Standard and Raw, both already written', async () => {
    await page.locator(`tesk-instructions-modal tolva-button[data-preset="${long[turn++ % 2]}"]`).click();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r))));
  });

  const lines: string[] = await page.evaluate(() =>
    (globalThis as any).__kernel
      .consume({ id: 'TESK_CHART_STATE@1' })
      .generateInstructions()
      .map((l: { text: string }) => l.text),
  );
  const pdfStart = performance.now();
  const pdf = instructionsPdf(lines);
  console.log(
    `instructions PDF: ${lines.length} lines in ${(performance.now() - pdfStart).toFixed(0)} ms, ${(pdf.length / 1024).toFixed(0)} KiB`,
  );
  await page.keyboard.press('Escape');

  const text = alikeRowsText();
  const parsed = performance.now();
  parseInstructions(text);
  const bareParse = performance.now() - parsed;
  await save.click();
  await page.locator('tesk-save-modal tolva-button[label="Import Written Instructions"]').click();
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await page.locator('tesk-import-modal textarea').click();
  await page.keyboard.press('Control+v');
  await page.keyboard.press('Control+End');
  // Wall time (key to the next painted frame) and the page thread's longest task per key.
  const typed = await traced(page, async () => {
    await page.evaluate(() => (globalThis as any).__bench.take());
    for (let i = 0; i < REPEATS; i++) await page.keyboard.type('k');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
    return page.evaluate(() => (globalThis as any).__bench.take() as number[]);
  });
  const keyTasks = longestTaskPerInput(typed.events, 'keydown');
  const over = (values: number[]) => {
    const sorted = [...values].sort((a, b) => a - b);
    return (sorted[Math.floor(0.95 * sorted.length)] ?? Infinity) < 16 ? '' : ' (over the 16 ms goal)';
  };
  console.log(`a key typed into the import area holding 2000 rows, wall: ${stats(typed.value)}${over(typed.value)}`);
  console.log(`  the same, page-thread longest task: ${stats(keyTasks)}${over(keyTasks)}`);
  for (let i = 0; i < REPEATS; i++) await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  const parseStart = performance.now();
  await page.locator('tesk-import-modal tolva-button[label="Parse"]').click();
  await page.locator('tesk-import-modal .results').waitFor();
  console.log(
    `Parse: ${(performance.now() - parseStart).toFixed(0)} ms from the click to the results; bare parser ${bareParse.toFixed(0)} ms (in Node)`,
  );
  await page.keyboard.press('Escape');
  await page.locator('tesk-import-modal').waitFor({ state: 'detached' });
  await distinctImportRows(page, save);
}

/** 2000 rows of which no two are alike, read and imported through the dialog: Parse and Import
 *  each from the click to what it shows, with the page thread's longest task, over RUNS_DISTINCT
 *  runs. */
async function distinctImportRows(page: Page, save: ReturnType<Page['locator']>): Promise<void> {
  const text = distinctRowsText();
  const start = performance.now();
  parseInstructions(text);
  const bare = performance.now() - start;
  const parseWall: number[] = [];
  const parseTask: number[] = [];
  const importWall: number[] = [];
  const importTask: number[] = [];
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  for (let run = 0; run < RUNS_DISTINCT; run++) {
    await save.click();
    await page.locator('tesk-save-modal tolva-button[label="Import Written Instructions"]').click();
    await page.locator('tesk-import-modal textarea').click();
    await page.keyboard.press('Control+v');
    await page.waitForFunction(() => {
      const area = (globalThis as any).__bench.modal('tesk-import-modal')?.shadowRoot?.querySelector('textarea');
      return area?.value.length > 0;
    });
    const parsed = await traced(page, async () => {
      const t0 = await page.evaluate(() => performance.now());
      await page.locator('tesk-import-modal tolva-button[label="Parse"]').click();
      await page.locator('tesk-import-modal .results').waitFor();
      return (await page.evaluate(() => performance.now())) - t0;
    });
    parseWall.push(parsed.value);
    parseTask.push(Math.max(0, ...longestTaskPerInput(parsed.events, 'click')));
    const imported = await traced(page, async () => {
      const t0 = await page.evaluate(() => performance.now());
      await page.locator('tesk-import-modal tolva-button[label="Import"]').click();
      await page.locator('tesk-import-modal').waitFor({ state: 'detached' });
      return (await page.evaluate(() => performance.now())) - t0;
    });
    importWall.push(imported.value);
    importTask.push(Math.max(0, ...longestTaskPerInput(imported.events, 'click')));
    // Warnings of the import come in the design system's alert.
    const alert = page.locator('tolva-alert-dialog tolva-button');
    if ((await alert.count()) > 0) await alert.click();
    await page.locator('tolva-alert-dialog').waitFor({ state: 'detached' });
  }
  const goal = (values: number[]) => {
    const sorted = [...values].sort((a, b) => a - b);
    return (sorted[Math.floor(0.95 * sorted.length)] ?? Infinity) < 16 ? '' : ' (over the 16 ms goal)';
  };
  console.log(
    `import of 2000 rows no two alike (${(text.length / 1024).toFixed(0)} KiB; bare parser ${bare.toFixed(0)} ms in Node):`,
  );
  console.log(`  Parse, wall: ${stats(parseWall)}; page-thread longest task: ${stats(parseTask)}${goal(parseTask)}`);
  console.log(
    `  Import, wall: ${stats(importWall)}; page-thread longest task: ${stats(importTask)}${goal(importTask)}`,
  );
}

function previewOf(page: Page): Promise<string> {
  return page.evaluate(
    () =>
      (globalThis as any).__bench.modal('tesk-instructions-modal')?.shadowRoot?.querySelector('pre')?.textContent ?? '',
  );
}

/** Until the instructions dialog's preview holds text other than `previous` and no fill is
 *  under way. */
async function instructionsFilled(page: Page, previous = ''): Promise<void> {
  await page.waitForFunction((before) => {
    const root = (globalThis as any).__bench.modal('tesk-instructions-modal')?.shadowRoot;
    const text = root?.querySelector('pre')?.textContent ?? '';
    return text.length > 0 && text !== before && root.querySelector('.writing') === null;
  }, previous);
}

/** One cell changed and back: the chart's revision moves on, so nothing written before is
 *  reused. */
async function freshRevision(page: Page): Promise<void> {
  await page.evaluate(() => {
    const chart = (globalThis as any).__kernel.consume({ id: 'TESK_CHART_STATE@1' });
    const { stitchId, yarnId } = chart.getCell(0, 0);
    chart.setStitch(0, 0, stitchId === 'knit' ? 'purl' : 'knit', yarnId);
    chart.setStitch(0, 0, stitchId, yarnId);
  });
}

/** The instructions dialog on a chart it has not written yet: opened from the save dialog, and
 *  a preset switched to. Per round: the wall time from the click to the next painted frame and
 *  to the filled preview, and the page thread's longest task from the click until filled. */
async function instructionsRows(page: Page, save: ReturnType<Page['locator']>): Promise<void> {
  const rounds = 10;
  const measure = async (click: () => Promise<void>, previous = '') => {
    await page.evaluate(() => (globalThis as any).__bench.take());
    const run = await traced(page, async () => {
      const t0 = performance.now();
      await click();
      await instructionsFilled(page, previous);
      return performance.now() - t0;
    });
    const [frame] = await page.evaluate(() => (globalThis as any).__bench.take() as number[]);
    const { inputs } = pageThread(run.events, 'pointerdown');
    const last = run.events.reduce((end, e) => Math.max(end, e.ts + (e.dur ?? 0)), 0);
    return { frame: frame ?? NaN, filled: run.value, task: longestTaskBetween(run.events, inputs[0] ?? 0, last) };
  };
  const print = (label: string, runs: { frame: number; filled: number; task: number }[]) => {
    const p95 = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(0.95 * values.length)] ?? Infinity;
    const frames = runs.map((r) => r.frame);
    const tasks = runs.map((r) => r.task);
    const met = p95(tasks) < 16 || p95(frames) < 100;
    console.log(`${label}:`);
    console.log(`  page-thread longest task: ${stats(tasks)}`);
    console.log(`  wall, click to the next painted frame: ${stats(frames)}`);
    console.log(`  wall, click to the filled preview: ${stats(runs.map((r) => r.filled))}`);
    console.log(
      `  goal: page-thread work within a 16 ms frame, or progress shown within 100 ms and the page answering: ` +
        (p95(tasks) < 16 ? 'met' : met ? 'progress shown in time, but the page does not answer meanwhile' : 'not met'),
    );
  };

  const opened = [];
  for (let i = 0; i < rounds; i++) {
    await freshRevision(page);
    await save.click();
    await page.locator('tesk-save-modal tolva-modal').waitFor();
    opened.push(await measure(() => page.locator('tesk-save-modal tolva-button[label="Export as Text"]').click()));
    await page.keyboard.press('Escape');
    await page.locator('tesk-instructions-modal').waitFor({ state: 'detached' });
  }
  print('instructions dialog first frame (full chart, nothing written yet)', opened);

  await save.click();
  await page.locator('tesk-save-modal tolva-button[label="Export as Text"]').click();
  await instructionsFilled(page);
  const presets = ['compact', 'standard'];
  const switched = [];
  for (let i = 0; i < rounds; i++) {
    // The dialog writes the changed chart under the current preset; the switch is then to
    // a preset not yet written for this revision.
    await freshRevision(page);
    await page.evaluate(
      () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0)))),
    );
    await instructionsFilled(page);
    const before = await previewOf(page);
    const preset = presets[i % 2];
    switched.push(
      await measure(
        () => page.locator(`tesk-instructions-modal tolva-button[data-preset="${preset}"]`).click(),
        before,
      ),
    );
  }
  print('instructions preset switch (full chart, preset not yet written)', switched);
  await page.keyboard.press('Escape');
  await page.locator('tesk-instructions-modal').waitFor({ state: 'detached' });
}

/** The full two-yarn chart built again when fewer than two yarns are left. */
async function twoYarnChart(page: Page): Promise<void> {
  const yarns: number = await page.evaluate(
    () => (globalThis as any).__kernel.consume({ id: 'TESK_CHART_STATE@1' }).yarns.length,
  );
  if (yarns < 2) await page.evaluate(() => (globalThis as any).__bench.build(1000, 2000));
}

async function panelRows(page: Page): Promise<void> {
  // The properties panel. Its first render: a fresh element over the full chart, until the
  // frame after the one that shows the charting tab's yarns.
  const mounts: number[] = [];
  for (let i = 0; i < REPEATS; i++) mounts.push(await page.evaluate(() => (globalThis as any).__bench.remountPanel()));
  console.log(`panel first render (mount to painted charting tab): ${stats(mounts)}`);
  const tabs = ['operations', 'charting'];
  let turn = 0;
  await frames(page, 'panel tab switch (charting and operations)', async () => {
    await page.locator(`tesk-properties-panel .strip button[data-tab="${tabs[turn++ % 2]}"]`).click();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r))));
  });
  const cell = await page.evaluate(() => {
    const canvas = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-chart-canvas')!;
    const box = canvas.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  });
  // The two yarns' own colours, so a click paints with a palette yarn and adds none.
  const colours: string[] = await page.evaluate(() =>
    (globalThis as any).__kernel
      .consume({ id: 'TESK_CHART_STATE@1' })
      .yarns.slice(0, 2)
      .map((yarn: { color: string }) => yarn.color),
  );
  turn = 0;
  await frames(page, 'one-cell canvas edit with the charting tab open', async () => {
    // Each click paints the cell in the other colour, so every click changes the chart.
    await page.evaluate(
      (colour) =>
        (globalThis as any).__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('tesk.yarn.setActive', colour),
      colours[turn++ % 2]!,
    );
    await page.mouse.click(cell.x, cell.y);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r))));
  });
  await page.keyboard.press('Escape');
}

async function dragRow(page: Page): Promise<void> {
  const yarnB = await page.evaluate(
    () => (globalThis as any).__kernel.consume({ id: 'TESK_CHART_STATE@1' }).yarns[1].id as string,
  );
  await page.locator(`tesk-properties-panel .yarn[data-yarn="${yarnB}"] button.recolor`).click();
  const square = (await page.locator('tesk-color-picker .square').boundingBox())!;
  await page.evaluate(() => (globalThis as any).__bench.watchMoves());
  await page.evaluate(() => (globalThis as any).__bench.take());
  await page.mouse.move(square.x + 20, square.y + 20);
  await page.mouse.down();
  for (let i = 0; i < REPEATS * 2; i++) {
    await page.mouse.move(square.x + 20 + ((i * 7) % 160), square.y + 20 + ((i * 13) % 160));
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r))));
  }
  await page.mouse.up();
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
  const drag: number[] = await page.evaluate(() => (globalThis as any).__bench.take());
  console.log(`picker drag recolouring a yarn used across the chart: ${stats(drag)}`);
}
