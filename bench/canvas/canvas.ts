// Chart canvas frame times in headless Chromium at 1280 x 800: a full 1000 x 2000 chart of
// mixed stitches (cables, several yarns, problem marks, a repeat group) and a 200 x 200 chart,
// classic symbols, at device pixel ratio 1 and 2. A scripted gesture drives the element's view
// operations one step per animation frame: zoom from home to 10 and back about an anchor (every
// frame a new cell size, drawn whole), then pans at low, middle and high zoom (printed apart);
// a Stitch Pen stroke, a marquee and its marching ants; and a yarn's colour dragged as the
// properties panel's picker does it. A frame is the view operation, the render and a one-pixel
// read-back that waits for the canvas to be rasterised.
// Run (after scripts/build): node --import tsx bench/canvas/canvas.ts
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium, type Page } from 'playwright-core';
import { serveBuiltPage } from '../../web/e2e/harness.ts';

const ALL_CHARTS = [
  { cols: 1000, rows: 2000 },
  { cols: 200, rows: 200 },
];

const PAGE_SCRIPT = `
globalThis.__name = globalThis.__name || ((f) => f);
globalThis.__bench = {
  canvas: () => document.querySelector('tesk-app').shadowRoot.querySelector('tesk-chart-canvas'),
  frame: () => new Promise((resolve) => requestAnimationFrame(resolve)),
  async build(cols, rows) {
    const kernel = globalThis.__kernel;
    const chart = kernel.consume({ id: 'TESK_CHART_STATE@1' });
    await kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('tesk.view.setSymbolStyle', 'classic');
    const started = performance.now();
    const yarns = [chart.yarns[0].id, chart.addYarn({ name: 'B', color: '#2b4c7e' }), chart.addYarn({ name: 'C', color: '#f2e8cf' })];
    const plain = ['knit', 'knit', 'purl', 'knit', 'k2tog', 'yo', 'knit', 'ssk', 'purl', 'knit'];
    chart.batch(() => {
      chart.resize({ castOnWidth: cols, numRows: rows });
      for (let row = 0; row < rows; row++) {
        for (let col = 0; col < cols; ) {
          const yarn = yarns[(Math.floor(col / 7) + Math.floor(row / 5)) % 3];
          if (row % 6 === 3 && col % 12 === 4 && col + 4 <= cols) {
            chart.placeCable(col, row, row % 12 === 3 ? '2/2 LC' : '2/2 RC', yarn);
            col += 4;
          } else {
            chart.setStitch(col, row, plain[(col + row) % plain.length], yarn);
            col += 1;
          }
        }
      }
      const spans = {};
      for (let row = 0; row < Math.min(rows, 40); row++) spans[row] = { startCol: 0, endCol: 10 };
      chart.addRepeatGroup({ rows: spans, repeatCount: 2 });
    });
    const built = performance.now() - started;
    const problems = chart.chartProblems().length;
    return { built, problems, size: [chart.numStitches, chart.numRows] };
  },
  async gesture() {
    const el = this.canvas();
    const canvas = el.shadowRoot.querySelector('canvas');
    const ctx = canvas.getContext('2d');
    el.resetView();
    const times = [];
    const zooms = [];
    const pans = [];
    const step = async (op, into = times) => {
      await this.frame();
      const start = performance.now();
      performance.mark(into === pans ? 'frame:pans' : 'frame:zoom');
      op();
      if (el.rafId) {
        cancelAnimationFrame(el.rafId);
        el.rafId = 0;
      }
      el.renderCanvas();
      ctx.getImageData(0, 0, 1, 1);
      performance.mark('frame-end');
      into.push(performance.now() - start);
      if (into === times) zooms.push(el.zoom);
    };
    // The first render builds the cached bitmap and marks once per chart change; time it apart.
    const first = performance.now();
    el.renderCanvas();
    ctx.getImageData(0, 0, 1, 1);
    const warm = performance.now() - first;
    const ax = 640, ay = 400;
    while (el.zoom < 10) await step(() => el.applyZoom(1.12, ax, ay));
    const home = el.getHomeZoom();
    while (el.zoom > home * 1.0001) await step(() => el.applyZoom(1 / 1.12, ax, ay));
    for (const zoom of [home, 1, 10]) {
      el.resetView();
      el.applyZoom(zoom / el.zoom, ax, ay);
      for (let i = 0; i < 40; i++) await step(() => el.panBy(-25, -12), pans);
      for (let i = 0; i < 40; i++) await step(() => el.panBy(25, 12), pans);
    }
    return { warm, times, zooms, pans };
  },
  // A colour drag on a yarn used across the chart, as the properties panel's picker drives it:
  // one coalesced recolour command a frame, then the draw, at home zoom and at zoom 1.
  async recolor() {
    const kernel = globalThis.__kernel;
    const chart = kernel.consume({ id: 'TESK_CHART_STATE@1' });
    const commands = kernel.consume({ id: 'SYSTEM_COMMANDS@1' });
    const { el, draw } = this.pointerRig();
    const yarnId = chart.yarns[1].id;
    const out = {};
    for (const [name, zoom] of [['home', null], ['one', 1]]) {
      el.resetView();
      if (zoom !== null) el.applyZoom(zoom / el.zoom, 640, 400);
      draw();
      const times = [];
      for (let i = 0; i < 40; i++) {
        await this.frame();
        const t = performance.now();
        performance.mark('frame:drag ' + name);
        const level = (40 + i * 4).toString(16).padStart(2, '0');
        await commands.executeCommand('tesk.yarn.recolor', { yarnId, color: '#' + level + '4c7e' });
        draw();
        performance.mark('frame-end');
        times.push(performance.now() - t);
      }
      commands.endCoalesce('tesk.yarn.recolor', { yarnId, color: '' });
      out[name] = times;
    }
    return out;
  },
  // A Stitch Pen stroke at zoom 1 through the canvas's own pointer handlers: each frame paints
  // the next cell of a diagonal run and draws; the release commits the one undo entry.
  // The canvas's pointer handlers driven directly: capture stubbed out, a mouse event at a
  // cell's centre in the current view, and a draw that renders now and waits for the pixels.
  pointerRig() {
    const el = this.canvas();
    const canvas = el.shadowRoot.querySelector('canvas');
    const ctx = canvas.getContext('2d');
    canvas.setPointerCapture = () => {};
    canvas.releasePointerCapture = () => {};
    const rect = canvas.getBoundingClientRect();
    const chart = globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
    const event = (type, col, row, buttons) => {
      const wx = 32 + 24 * col + 12;
      const wy = 32 + 24 * (chart.numRows - 1 - row) + 12;
      return new PointerEvent(type, {
        pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0, buttons,
        clientX: rect.left + el.panX + wx * el.zoom, clientY: rect.top + el.panY + wy * el.zoom,
      });
    };
    const draw = () => {
      if (el.rafId) {
        cancelAnimationFrame(el.rafId);
        el.rafId = 0;
      }
      el.renderCanvas();
      ctx.getImageData(0, 0, 1, 1);
    };
    return { el, chart, event, draw };
  },
  async stroke() {
    const { el, event, draw } = this.pointerRig();
    el.resetView();
    el.applyZoom(1 / el.zoom, 640, 400);
    el.setActiveStitch('purl');
    const start = el.screenToChart(640, 400) ?? { col: 0, row: 0 };
    const times = [];
    el.tools.toolDown(event('pointerdown', start.col, start.row, 1));
    draw();
    for (let i = 1; i < 120; i++) {
      await this.frame();
      const t = performance.now();
      performance.mark('frame:pen');
      el.tools.toolMove(event('pointermove', start.col + (i % 40), start.row + Math.floor(i / 40), 1));
      draw();
      performance.mark('frame-end');
      times.push(performance.now() - t);
    }
    const t = performance.now();
    el.tools.toolUp(event('pointerup', start.col, start.row, 0));
    draw();
    return { times, release: performance.now() - t };
  },
  // A marquee at home zoom (the whole chart in view) through the select tool's handlers: each
  // frame grows the rectangle by one step and draws; then the released selection's marching
  // ants, one offset step a frame.
  async marquee() {
    const { el, chart, event, draw } = this.pointerRig();
    el.resetView();
    el.activeTool = 'select';
    const rows = chart.numRows;
    const cols = chart.numStitches;
    const drag = [];
    el.tools.toolDown(event('pointerdown', 0, 0, 1));
    for (let i = 1; i <= 60; i++) {
      await this.frame();
      const t = performance.now();
      performance.mark('frame:marquee');
      el.tools.toolMove(event('pointermove', Math.floor(((cols - 1) * i) / 60), Math.floor(((rows - 1) * i) / 60), 1));
      draw();
      performance.mark('frame-end');
      drag.push(performance.now() - t);
    }
    el.tools.toolUp(event('pointerup', cols - 1, rows - 1, 0));
    el.selection.stopAnts();
    const ants = [];
    for (let i = 0; i < 60; i++) {
      await this.frame();
      const t = performance.now();
      performance.mark('frame:ants');
      el.selection.marchOffset = (el.selection.marchOffset + 1) % 12;
      draw();
      performance.mark('frame-end');
      ants.push(performance.now() - t);
    }
    el.deselect();
    return { drag, ants };
  },
};
`;

// TESK_BENCH_SMALL=1 runs the 200 x 200 chart only; TESK_BENCH_PROFILE=<folder> writes a CPU
// profile of each measured run there (open it in the browser's developer tools).
const CHARTS = process.env.TESK_BENCH_SMALL === '1' ? ALL_CHARTS.slice(1) : ALL_CHARTS;
// TESK_BENCH_RATIO=2 runs one device pixel ratio only.
const RATIOS = process.env.TESK_BENCH_RATIO === undefined ? [1, 2] : [Number(process.env.TESK_BENCH_RATIO)];
const PROFILES = process.env.TESK_BENCH_PROFILE;
// TESK_BENCH_TRACE=1 also prints, from a Chromium trace, each row's page-thread time per frame
// (the CPU time of the animation frame that ran the step): on a loaded machine a frame's wall
// time is mostly waiting for a core, and this tells that apart from the work.
const TRACE = process.env.TESK_BENCH_TRACE === '1';
// TESK_BENCH_ONLY=pans,pen,marquee,recolor runs those rows only.
const ONLY = process.env.TESK_BENCH_ONLY?.split(',');
// TESK_BENCH_SLOWEST=1 also prints the zoom gesture's slowest frames with their cell size.
const SLOWEST = process.env.TESK_BENCH_SLOWEST === '1';
const runs = (row: string) => ONLY === undefined || ONLY.includes(row);

/** Runs a measurement, under the page's CPU profiler when profiles are asked for, or traced. */
async function measured<T>(page: Page, name: string, run: () => Promise<T>): Promise<T> {
  if (TRACE) return traced(page, name, run);
  if (PROFILES === undefined) return run();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.start');
  const result = await run();
  const { profile } = await cdp.send('Profiler.stop');
  mkdirSync(PROFILES, { recursive: true });
  writeFileSync(join(PROFILES, `${name}.cpuprofile`), JSON.stringify(profile));
  await cdp.detach();
  return result;
}

interface TraceEvent {
  name: string;
  ph: string;
  ts: number;
  tid: number;
  dur?: number;
  tdur?: number;
}

/**
 * Runs a measurement under a trace and prints, per series of frames the page marked
 * (`frame:<series>` ... `frame-end`), the thread time of the animation frame task that ran each.
 */
async function traced<T>(page: Page, name: string, run: () => Promise<T>): Promise<T> {
  const cdp = await page.context().newCDPSession(page);
  const events: TraceEvent[] = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...(value as unknown as TraceEvent[])));
  const complete = new Promise<void>((resolve) => cdp.once('Tracing.tracingComplete', () => resolve()));
  await cdp.send('Tracing.start', {
    transferMode: 'ReportEvents',
    traceConfig: { includedCategories: ['devtools.timeline', 'blink.user_timing'] },
  });
  const result = await run();
  await cdp.send('Tracing.end');
  await complete;
  await cdp.detach();
  const frames = events.filter((e) => e.name === 'FireAnimationFrame' && e.ph === 'X' && e.tdur !== undefined);
  const marks = events.filter((e) => e.name.startsWith('frame') && e.ph !== 'X').sort((a, b) => a.ts - b.ts);
  const series = new Map<string, { cpu: number[]; wall: number[] }>();
  for (let i = 0; i + 1 < marks.length; i++) {
    const [open, close] = [marks[i]!, marks[i + 1]!];
    if (!open.name.startsWith('frame:') || close.name !== 'frame-end') continue;
    const task = frames.find((f) => f.tid === open.tid && f.ts <= open.ts && f.ts + f.dur! >= close.ts);
    if (task === undefined) continue;
    const row = series.get(open.name.slice(6)) ?? { cpu: [], wall: [] };
    row.cpu.push(task.tdur! / 1000);
    row.wall.push(task.dur! / 1000);
    series.set(open.name.slice(6), row);
  }
  for (const [label, { cpu, wall }] of series) {
    const c = stats(cpu);
    const w = stats(wall);
    console.log(
      `  ${name} ${label}: page-thread time per frame median ${c.median.toFixed(2)} ms, 95th percentile ` +
        `${c.p95.toFixed(2)} ms (the frame's task: wall median ${w.median.toFixed(2)}, p95 ${w.p95.toFixed(2)} ms; ${cpu.length} frames)`,
    );
  }
  return result;
}

function stats(times: number[]): { median: number; p95: number } {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
  return { median: at(0.5), p95: at(0.95) };
}

async function gestureRows(
  page: Page,
  cols: number,
  rows: number,
  dpr: number,
  made: { built: number; problems: number },
) {
  const run = await measured(page, `gesture-${cols}x${rows}-ratio${dpr}`, () =>
    page.evaluate(() => (globalThis as any).__bench.gesture()),
  );
  const { median, p95 } = stats(run.times);
  const pans = stats(run.pans);
  console.log(
    `canvas ${cols} x ${rows} at ratio ${dpr}: zoom, ${run.times.length} frames, median ${median.toFixed(2)} ms, ` +
      `95th percentile ${p95.toFixed(2)} ms (first render with bitmap and marks ${run.warm.toFixed(0)} ms; ` +
      `chart built in ${made.built.toFixed(0)} ms, ${made.problems} problems)`,
  );
  if (SLOWEST) {
    const dpx = (zoom: number) => (24 * zoom * dpr).toFixed(1);
    const slow = run.times
      .map((t: number, i: number) => [t, run.zooms[i]] as const)
      .sort((a: any, b: any) => b[0] - a[0]);
    console.log(
      `  slowest zoom frames (ms @ device px per cell): ${slow
        .slice(0, 12)
        .map(([t, z]: any) => `${t.toFixed(1)}@${dpx(z)}`)
        .join(' ')}`,
    );
  }
  console.log(
    `canvas ${cols} x ${rows} at ratio ${dpr}: pans at home, 1 and 10, ${run.pans.length} frames, median ` +
      `${pans.median.toFixed(2)} ms, 95th percentile ${pans.p95.toFixed(2)} ms, goal 16 ms`,
  );
}

async function penRow(page: Page, cols: number, rows: number, dpr: number) {
  const stroke = await measured(page, `stroke-${cols}x${rows}-ratio${dpr}`, () =>
    page.evaluate(() => (globalThis as any).__bench.stroke()),
  );
  const pen = stats(stroke.times);
  console.log(
    `canvas ${cols} x ${rows} at ratio ${dpr}: Stitch Pen stroke, ${stroke.times.length} frames, median ` +
      `${pen.median.toFixed(2)} ms, 95th percentile ${pen.p95.toFixed(2)} ms, goal 16 ms (release ${stroke.release.toFixed(0)} ms)`,
  );
}

async function recolorRow(page: Page, cols: number, rows: number, dpr: number) {
  const recolor = await measured(page, `recolor-${cols}x${rows}-ratio${dpr}`, () =>
    page.evaluate(() => (globalThis as any).__bench.recolor()),
  );
  for (const [zoom, times] of Object.entries(recolor as Record<string, number[]>)) {
    const step = stats(times);
    console.log(
      `canvas ${cols} x ${rows} at ratio ${dpr}: yarn colour drag at zoom ${zoom === 'one' ? 1 : zoom}, ${times.length} frames, median ` +
        `${step.median.toFixed(2)} ms, 95th percentile ${step.p95.toFixed(2)} ms, goal 16 ms`,
    );
  }
}

async function marqueeRow(page: Page, cols: number, rows: number, dpr: number) {
  const run = await measured(page, `marquee-${cols}x${rows}-ratio${dpr}`, () =>
    page.evaluate(() => (globalThis as any).__bench.marquee()),
  );
  const drag = stats(run.drag);
  const ants = stats(run.ants);
  console.log(
    `canvas ${cols} x ${rows} at ratio ${dpr}: marquee drag, ${run.drag.length} frames, median ` +
      `${drag.median.toFixed(2)} ms, 95th percentile ${drag.p95.toFixed(2)} ms; marching ants, ${run.ants.length} ` +
      `frames, median ${ants.median.toFixed(2)} ms, 95th percentile ${ants.p95.toFixed(2)} ms (goal 16 ms)`,
  );
}

const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
// Software rasterisation: the test browser's emulated GPU (SwiftShader) would measure the
// emulator, not the canvas.
const browser = await chromium.launch({
  executablePath: process.env.TESK_CHROMIUM ?? '/usr/bin/chromium',
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--no-first-run',
  ],
});
const chrome = { browser, close: () => browser.close() };
try {
  for (const { cols, rows } of CHARTS) {
    for (const dpr of RATIOS) {
      const context = await chrome.browser.newContext({
        viewport: { width: 1280, height: 800 },
        deviceScaleFactor: dpr,
      });
      const page = await context.newPage();
      await page.goto(`${served.origin}/index.html`);
      await page.waitForFunction(() => (globalThis as { __kernel?: unknown }).__kernel);
      await page.evaluate(PAGE_SCRIPT);
      const made = await page.evaluate(([c, r]) => (globalThis as any).__bench.build(c, r), [cols, rows] as const);
      if (runs('pans')) await gestureRows(page, cols, rows, dpr, made);
      if (runs('pen')) await penRow(page, cols, rows, dpr);
      if (runs('marquee')) await marqueeRow(page, cols, rows, dpr);
      if (runs('recolor')) await recolorRow(page, cols, rows, dpr);
      await context.close();
    }
  }
} finally {
  await chrome.close();
  await served.stop();
}
