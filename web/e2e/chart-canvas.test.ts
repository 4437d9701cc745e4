// The chart canvas in the built page, read back from the canvas's own pixels at cell positions
// computed from its view: home view, cell colours and inks, symbols of both styles, grid lines,
// labels, the repeat ghost, problem marks, the tracker veil, the themes, device pixel ratio 2,
// the view commands across a reload and their refusals.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';
import type { Page } from 'playwright-core';
import { dismissStartDialog } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { flushSettings, waitForKernel } from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

type Rgba = [number, number, number, number];

// Page-side helpers, installed once per page load.
const HELPERS = `
  // The test runner's transform names inner functions through __name; the page has none.
  globalThis.__name = globalThis.__name || ((f) => f);
  globalThis.__canvas = () => document.querySelector('tesk-app').shadowRoot.querySelector('tesk-chart-canvas');
  globalThis.__chart = () => globalThis.__kernel.consume({ id: 'TESK_CHART_STATE@1' });
  globalThis.__frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  // The device pixel under world point (wx, wy), read from the canvas.
  globalThis.__pixel = (wx, wy) => {
    const el = globalThis.__canvas();
    const dpr = window.devicePixelRatio || 1;
    const x = Math.floor(Math.round(dpr * el.panX) + dpr * el.zoom * wx);
    const y = Math.floor(Math.round(dpr * el.panY) + dpr * el.zoom * wy);
    const canvas = el.shadowRoot.querySelector('canvas');
    return [...canvas.getContext('2d').getImageData(x, y, 1, 1).data];
  };
  // World point of a cell's corner plus (dx, dy).
  globalThis.__cell = (col, row, dx = 12, dy = 12) => {
    const rows = globalThis.__chart().numRows;
    return globalThis.__pixel(32 + 24 * col + dx, 32 + 24 * (rows - 1 - row) + dy);
  };
  // Pixels of a world box that are not transparent.
  globalThis.__inked = (wx, wy, w, h) => {
    const el = globalThis.__canvas();
    const dpr = window.devicePixelRatio || 1;
    const x = Math.floor(Math.round(dpr * el.panX) + dpr * el.zoom * wx);
    const y = Math.floor(Math.round(dpr * el.panY) + dpr * el.zoom * wy);
    const data = el.shadowRoot.querySelector('canvas').getContext('2d')
      .getImageData(x, y, Math.ceil(dpr * el.zoom * w), Math.ceil(dpr * el.zoom * h)).data;
    let n = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 40) n++;
    return n;
  };
  globalThis.__run = (id, arg) => globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand(id, arg)
    .then(() => 'ok', (error) => error.message);
`;

// What each page printed, so that a canvas that never centres says why.
const consoles = new WeakMap<Page, string[]>();

async function open(page: Page): Promise<void> {
  if (!consoles.has(page)) consoles.set(page, recordConsole(page));
  await page.goto(`${served.origin}/index.html`);
  await waitForKernel(page);
  await page.evaluate(HELPERS);
  try {
    await page.waitForFunction(() => {
      const el = (globalThis as any).__canvas?.();
      return el && !el.needsInitialCenter;
    });
  } catch (error) {
    const state = await page.evaluate(() => {
      const el = (globalThis as any).__canvas?.();
      return el ? `canvas ${el.clientWidth}x${el.clientHeight}, chart ${el.chartState !== null}` : 'no canvas';
    });
    throw new Error(`The canvas never centred (${state}); the page printed:\n${consoles.get(page)!.join('\n')}`, {
      cause: error,
    });
  }
  await page.evaluate(() => (globalThis as any).__frame());
}

const near = (actual: number[], expected: number[], tolerance = 2) =>
  actual.length === expected.length && actual.every((v, i) => Math.abs(v - expected[i]!) <= tolerance);

function over(dst: Rgba, src: Rgba): Rgba {
  const sa = src[3] / 255;
  const da = dst[3] / 255;
  const a = sa + da * (1 - sa);
  if (a === 0) return [0, 0, 0, 0];
  const c = (i: number) => Math.round((src[i]! * sa + dst[i]! * da * (1 - sa)) / a);
  return [c(0), c(1), c(2), Math.round(a * 255)];
}

// The pixel of a 1 x 1 PNG of 8-bit RGB or RGBA: every filter leaves a lone pixel as it is.
function onePixelPng(png: Buffer): number[] {
  let at = 8;
  const idat: Uint8Array[] = [];
  let colorType = 0;
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') colorType = data[9]!;
    if (type === 'IDAT') idat.push(new Uint8Array(data));
    at += 12 + length;
  }
  const raw = inflateSync(new Uint8Array(Buffer.concat(idat)));
  return [...raw.subarray(1, colorType === 6 ? 5 : 4)];
}

const YARN: Rgba = [255, 132, 92, 255];
// The properties panel docks a 320 px column beside the canvas: this window leaves the canvas
// 1280 x 800, the size these figures were worked out for.
const CANVAS_VIEWPORT = { width: 1600, height: 800 };

test('a new chart opens centred at home zoom, drawn in its yarn colour, symbols in both styles, marks and tints', async () => {
  const page = await chrome.browser.newPage({ viewport: CANVAS_VIEWPORT });
  const lines = recordConsole(page);
  try {
    await open(page);
    // The room starts 8 px right of the toolbar, whose width follows its labels, and ends 8 px
    // left of the panel's tab strip, which reaches over the canvas's right edge.
    const { inset, railInset, ...view } = await page.evaluate(() => {
      const el = (globalThis as any).__canvas();
      const ui = (document.querySelector('tesk-app') as any).registry.consume({ id: 'UI_REGISTRY@1' });
      const toolbar = ui.getComponentInstance('tesk-toolbar');
      const box = el.getBoundingClientRect();
      const inset = Math.ceil(toolbar.getBoundingClientRect().right - box.left) + 8;
      const strip = ui.getComponentInstance('tesk-properties-panel').shadowRoot.querySelector('.strip');
      const railInset = Math.ceil(box.right - strip.getBoundingClientRect().left) + 8;
      return { inset, railInset, zoom: el.zoom, panX: el.panX, panY: el.panY, w: el.clientWidth, h: el.clientHeight };
    });
    const room = 1280 - inset - railInset;
    const home = Math.min(1, (room - 64) / 640, (800 - 64) / 832);
    assert.deepEqual(view, {
      zoom: home,
      panX: Math.round(inset + (room - 640 * home) / 2),
      panY: Math.round((800 - 832 * home) / 2),
      w: 1280,
      h: 800,
    });

    const cells = await page.evaluate(async () => {
      const g = globalThis as any;
      const chart = g.__chart();
      const yarn = chart.yarns[0].id;
      const dark = chart.addYarn({ name: 'Ink', color: '#101010' });
      chart.batch(() => {
        chart.setStitch(2, 2, 'purl', yarn);
        chart.clearCell(3, 2);
        chart.setStitch(4, 2, 'knit', dark);
        chart.setCellRaw(5, 2, { type: 'stitch', stitchId: 'knit', yarnId: 'id_missing' });
      });
      await g.__frame();
      await g.__frame();
      const v2 = {
        knit: g.__cell(1, 2),
        purl: g.__cell(2, 2),
        empty: g.__cell(3, 2),
        darkKnit: g.__cell(4, 2),
        missing: g.__cell(5, 2),
      };
      const result = await g.__run('tesk.view.setSymbolStyle', 'classic');
      await g.__frame();
      const classic = {
        knit: g.__cell(1, 2),
        purl: g.__cell(2, 2),
        darkKnit: g.__cell(4, 2),
        knitOff: g.__cell(1, 2, 4, 12),
      };
      const settings = (globalThis as unknown as Record<symbol, { get(key: string): string | null }>)[
        Symbol.for('tesk.app-settings')
      ]!;
      return { v2, classic, result, stored: settings.get('tesk-symbol-style') };
    });
    assert.equal(cells.result, 'ok');
    assert.equal(cells.stored, 'classic', 'the style is kept in the settings');
    assert.deepEqual(cells.v2.knit, YARN, 'v2 knit is the yarn colour only');
    assert.ok(near(cells.v2.purl, [34, 34, 34, 255], 30), `v2 purl dot in dark ink: ${cells.v2.purl}`);
    assert.deepEqual(cells.v2.empty, [128, 128, 128, 56], 'no-stitch tint');
    assert.deepEqual(cells.v2.darkKnit, [16, 16, 16, 255]);
    assert.deepEqual(cells.v2.missing, [255, 0, 255, 255], 'missing yarn');
    assert.ok(near(cells.classic.knit, [34, 34, 34, 255], 40), `classic knit bar: ${cells.classic.knit}`);
    assert.ok(near(cells.classic.purl, [34, 34, 34, 255], 40), `classic purl bar: ${cells.classic.purl}`);
    assert.ok(
      near(cells.classic.darkKnit, [255, 255, 255, 255], 40),
      `white ink on a dark yarn: ${cells.classic.darkKnit}`,
    );
    assert.deepEqual(cells.classic.knitOff, YARN, 'beside the bar');
    const errors = lines.filter((line) => line.includes('absent from the palette'));
    assert.deepEqual(errors, [
      'error: knit chart: cell references yarn "id_missing" absent from the palette — rendered as an error cell',
    ]);

    // A problem mark: the chart's first problem, filled over its cell (away from the cross).
    const mark = await page.evaluate(async () => {
      const g = globalThis as any;
      const chart = g.__chart();
      chart.setStitch(0, 10, 'k2tog', chart.yarns[0].id);
      await g.__frame();
      const problem = chart.chartProblems()[0];
      return {
        severity: problem.severity,
        pixel: g.__cell(problem.fromCol, problem.row, 12, 2),
        cell: chart.getCell(problem.fromCol, problem.row),
        outside: problem.fromCol >= chart.numStitches,
      };
    });
    const fills: Record<string, Rgba> = {
      over: [220, 50, 50, 77],
      under: [50, 180, 80, 51],
      placement: [230, 175, 40, 77],
    };
    // Past the chart's edge a mark is drawn over nothing.
    const base: Rgba = mark.outside ? [0, 0, 0, 0] : mark.cell.type === 'stitch' ? YARN : [128, 128, 128, 56];
    assert.ok(near(mark.pixel, over(base, fills[mark.severity]!), 3), `${mark.severity} mark: ${mark.pixel}`);
  } finally {
    await page.close();
  }
});

test('grid lines count from the first row worked; labels, ghost and the tracker veil are drawn where computed', async () => {
  const page = await chrome.browser.newPage({ viewport: CANVAS_VIEWPORT });
  try {
    await open(page);
    const seen = await page.evaluate(async () => {
      const g = globalThis as any;
      const chart = g.__chart();
      const prefs = g.__kernel.consume({ id: 'TESK_USER_PREFS@1' });
      chart.deleteColumn(0);
      chart.deleteColumn(0);
      await g.__run('tesk.view.setMajorGridLines', true);
      await g.__run('tesk.view.setMajorGridInterval', 4);
      await g.__run('tesk.canvas.resetView');
      const el = g.__canvas();
      await g.__frame();
      // Whole pixels per unit, so the lines land on known pixels.
      el.zoom = 2;
      // The bottom rows, their labels and the stitch numbers in view.
      el.panX = 100;
      el.panY = -840;
      el.renderCanvas();
      const C = chart.numStitches;
      const R = chart.numRows;
      const line = (s: number) => g.__pixel(32 + 24 * s - 0.1, 32 + 24 * (chart.numRows - 2) + 12);
      const result: any = {
        C,
        interval: prefs.majorGridInterval,
        majorLine: line(2),
        minorLine: line(4),
        rowLabelRS: g.__inked(32 + 24 * C + 4, 32 + 24 * (R - 1), 16, 24),
        rowLabelWS: g.__inked(8, 32 + 24 * (R - 2), 20, 24),
        besideLabels: g.__inked(32 + 24 * C + 30, 32 + 24 * (R - 1), 16, 24),
        stitchOne: g.__inked(32 + 24 * (C - 1), 32 + 24 * R + 4, 24, 12),
        stitchTwo: g.__inked(32 + 24 * (C - 2), 32 + 24 * R + 4, 24, 12),
        stitchFour: g.__inked(32 + 24 * (C - 4), 32 + 24 * R + 4, 24, 12),
      };
      // The ghost: row 0 repeats its first 4 cells twice; the tail moves 4 cells right.
      chart.addRepeatGroup({ rows: { 0: { startCol: 0, endCol: 4 } }, repeatCount: 2 });
      chart.setRepeatMultiplier(2);
      el.renderCanvas();
      result.ghost = g.__cell(C, 0);
      await g.__run('tesk.view.setRepeatGhost', { enabled: false });
      el.renderCanvas();
      result.ghostOff = g.__cell(C, 0);
      window.dispatchEvent(
        new CustomEvent('tesk-tracker-changed', {
          detail: {
            enabled: true,
            currentRow: 0,
            groupEnabled: false,
            groupSize: 8,
            groupPos: 0,
            stitchPos: -1,
            autoCamera: false,
            rowColor: '#4caf50',
            stitchColor: '#4285f4',
          },
        }),
      );
      el.renderCanvas();
      result.veiledFar = g.__cell(5, 8);
      result.veiledNear = g.__cell(5, 2);
      return result;
    });
    assert.equal(seen.C, 22);
    const sum = (p: number[]) => p[0]! + p[1]! + p[2]!;
    assert.ok(sum(seen.majorLine) < sum(seen.minorLine), `major ${seen.majorLine} darker than minor ${seen.minorLine}`);
    assert.ok(seen.rowLabelRS > 0 && seen.rowLabelWS > 0, 'row labels beside right-side and wrong-side rows');
    assert.equal(seen.besideLabels, 0);
    assert.ok(seen.stitchOne > 0 && seen.stitchFour > 0, 'stitch 1 and 4 numbered from the right');
    assert.equal(seen.stitchTwo, 0, 'stitch 2 is not numbered');
    assert.ok(near(seen.ghost, [255, 132, 92, 77], 2), `ghost at 0.3: ${seen.ghost}`);
    assert.deepEqual(seen.ghostOff, [0, 0, 0, 0]);
    assert.ok(near(seen.veiledFar, over(YARN, [245, 245, 245, 153]), 2), `far veil ${seen.veiledFar}`);
    assert.ok(near(seen.veiledNear, over(YARN, [245, 245, 245, 89]), 2), `near veil ${seen.veiledNear}`);
  } finally {
    await page.close();
  }
});

test('small cells come from the bitmap in the same colours; dark mode changes only the background around the chart', async () => {
  const page = await chrome.browser.newPage({ viewport: CANVAS_VIEWPORT });
  try {
    await open(page);
    const seen = await page.evaluate(async () => {
      const g = globalThis as any;
      const chart = g.__chart();
      chart.clearCell(3, 2);
      const el = g.__canvas();
      // 4 px cells: whole device pixels, below the detail threshold.
      el.zoom = 1 / 6;
      el.panX = 300;
      el.panY = 100;
      el.renderCanvas();
      const small = { knit: g.__cell(1, 2), empty: g.__cell(3, 2) };
      await g.__run('tesk.canvas.resetView');
      await g.__frame();
      // The boot splash stays over the page in this build; the screenshot looks past it.
      document.querySelector('[data-tesk-startup-modal]')?.remove();
      const background = () => getComputedStyle(el).backgroundColor;
      const light = { cell: g.__cell(1, 2), bg: background() };
      const refused = await g.__run('tesk.view.setTheme', 'blue');
      await g.__run('tesk.view.setTheme', 'dark');
      await g.__frame();
      const dark = { cell: g.__cell(1, 2), bg: background() };
      // The middle of an extension-grid cell left of the chart, in screen px.
      const spot = {
        x: Math.round(el.panX + (32 - 36) * el.zoom),
        y: Math.round(el.panY + (32 + 24 * 5 + 12) * el.zoom),
      };
      return { small, light, dark, refused, spot, home: el.zoom === el.getHomeZoom() };
    });
    assert.deepEqual(seen.small, { knit: YARN, empty: [128, 128, 128, 56] });
    assert.equal(seen.home, true, 'reset view goes home');
    assert.equal(seen.refused, 'tesk.view.setTheme expects "light" or "dark"; it was given "blue".');
    assert.deepEqual(seen.light.cell, YARN);
    assert.deepEqual(seen.dark.cell, YARN);
    assert.notEqual(seen.light.bg, seen.dark.bg);
    // The page around the chart shows the element's background in each mode, with the
    // welcome dialog put away.
    await dismissStartDialog(page);
    // The dialogs' blur probe draws a blurred layer over the page for a few frames.
    await page.waitForFunction(() => (window as any)[Symbol.for('tolva.backdrop-support')]?.settled !== false);
    const shot = await page.screenshot({ clip: { x: seen.spot.x, y: seen.spot.y, width: 1, height: 1 } });
    const [r, g, b] = onePixelPng(shot);
    const rgb = `rgb(${r}, ${g}, ${b})`;
    assert.equal(rgb, seen.dark.bg);
  } finally {
    await page.close();
  }
});

test('at device pixel ratio 2 the backing store doubles; view commands survive a reload; bad arguments store nothing', async () => {
  const context = await chrome.browser.newContext({ viewport: CANVAS_VIEWPORT, deviceScaleFactor: 2 });
  try {
    const page = await context.newPage();
    await open(page);
    const first = await page.evaluate(async () => {
      const g = globalThis as any;
      const el = g.__canvas();
      const canvas = el.shadowRoot.querySelector('canvas');
      const results = [
        await g.__run('tesk.view.setSymbolStyle', 'classic'),
        await g.__run('tesk.view.setTextMode', false),
        await g.__run('tesk.view.setRulers', true),
        await g.__run('tesk.view.setSymbolStyle', 'bars'),
        await g.__run('tesk.view.setTextMode', 'yes'),
        await g.__run('tesk.view.setMajorGridInterval', 51),
      ];
      await g.__frame();
      return { size: [canvas.width, canvas.height], cell: g.__cell(1, 2, 4, 12), results };
    });
    assert.deepEqual(first.size, [2560, 1600]);
    assert.deepEqual(first.cell, YARN);
    assert.deepEqual(first.results, [
      'ok',
      'ok',
      'ok',
      'tesk.view.setSymbolStyle expects "classic" or "v2"; it was given "bars".',
      'tesk.view.setTextMode expects true or false; it was given "yes".',
      'Invalid tesk-major-grid-interval value: 51',
    ]);
    await flushSettings(page);
    await open(page);
    const second = await page.evaluate(async () => {
      const g = globalThis as any;
      const el = g.__canvas();
      await g.__frame();
      const prefs = g.__kernel.consume({ id: 'TESK_USER_PREFS@1' });
      return {
        style: el.symbolStyle,
        textMode: el.textMode,
        rulers: prefs.rulers,
        knit: g.__cell(1, 2),
        band: el.shadowRoot.querySelector('canvas').getContext('2d').getImageData(10, 800, 1, 1).data[3],
      };
    });
    assert.equal(second.style, 'classic');
    assert.equal(second.textMode, false);
    assert.equal(second.rulers, true);
    assert.ok(near(second.knit, [34, 34, 34, 255], 40), `classic knit after the reload: ${second.knit}`);
    assert.ok(second.band > 200, 'the ruler band is drawn');
  } finally {
    await context.close();
  }
});
