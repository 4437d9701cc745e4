// The chart canvas keeps its drawn chart between frames: a pan moves the kept pixels and draws
// the strips it uncovers, an edit redraws the boxes it touched, and the selection and the
// previews over the chart put back only the boxes where they changed. At device pixel ratio 2
// the built page pans, strokes with the pen, drags a marquee and marches its ants at several
// zooms, and after each run the canvas must be what a drawing of everything gives.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { at, frame, openCanvas, view } from './canvas-page.ts';
import { launchBrowser, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  // Software rasterisation, as the desktop webview's canvas.
  chrome = await launchBrowser(['--disable-gpu']);
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const HELPERS = `
  // Draws now (the pending frame taken over) so that each step is one frame.
  globalThis.__draw = () => {
    const el = globalThis.__canvas();
    if (el.rafId) {
      cancelAnimationFrame(el.rafId);
      el.rafId = 0;
    }
    el.renderCanvas();
  };
  // The canvas as drawn frame by frame against a drawing of everything: how many pixels differ.
  // fresh: the full drawing also starts without the cell bitmap and sprites kept so far.
  globalThis.__compare = (fresh = false) => {
    const el = globalThis.__canvas();
    el.selection.stopAnts();
    const canvas = el.shadowRoot.querySelector('canvas');
    const ctx = canvas.getContext('2d');
    globalThis.__draw();
    const kept = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    el.retainLayer = false;
    if (fresh) {
      el.painter.bitmap = null;
      el.painter.sprites.clear();
    }
    globalThis.__draw();
    el.retainLayer = true;
    const full = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    let differ = 0;
    let worst = 0;
    let first = null;
    for (let i = 0; i < full.length; i += 4) {
      // Compared as stored, colours weighed by their alpha: a nearly clear pixel's colour is noise.
      let most = Math.abs(kept[i + 3] - full[i + 3]);
      for (let k = i; k < i + 3; k++) most = Math.max(most, Math.abs(kept[k] * kept[i + 3] - full[k] * full[i + 3]) / 255);
      if (most === 0) continue;
      differ++;
      if (most > worst) {
        worst = most;
        first = { x: (i / 4) % canvas.width, y: Math.floor(i / 4 / canvas.width), kept: [...kept.slice(i, i + 4)], full: [...full.slice(i, i + 4)] };
      }
    }
    let inked = 0;
    for (let i = 3; i < full.length; i += 4) if (full[i] > 0) inked++;
    return { differ, worst, first, inked, ratio: [canvas.width / el.clientWidth, canvas.height / el.clientHeight] };
  };
`;

/** Builds a chart of mixed stitches, yarns, cables, a repeat, a problem and the rulers. */
async function setUp(page: Page): Promise<void> {
  await page.evaluate(HELPERS);
  await page.evaluate(async () => {
    const g = globalThis as any;
    const chart = g.__chart();
    await g.__run('tesk.view.setSymbolStyle', 'classic');
    await g.__run('tesk.view.setRulers', true);
    await g.__run('tesk.view.setMajorGridLines', true);
    const yarns = [chart.yarns[0].id, chart.addYarn({ name: 'B', color: '#2b4c7e' })];
    const plain = ['knit', 'purl', 'k2tog', 'yo', 'ssk', 'knit'];
    chart.batch(() => {
      chart.resize({ castOnWidth: 60, numRows: 90 });
      for (let row = 0; row < 90; row++) {
        for (let col = 0; col < 60; ) {
          if (row % 6 === 3 && col % 12 === 4) {
            chart.placeCable(col, row, '2/2 LC', yarns[1]);
            col += 4;
          } else {
            chart.setStitch(col, row, plain[(col + row) % plain.length], yarns[(col >> 3) % 2]);
            col++;
          }
        }
      }
      chart.addRepeatGroup({ rows: { 2: { startCol: 0, endCol: 6 }, 3: { startCol: 0, endCol: 6 } }, repeatCount: 2 });
    });
    await g.__run('tesk.canvas.resetView');
    g.__draw();
  });
}

/** Runs `act` on a page of its own at device pixel ratio 2, its chart set up. */
async function onChartPage(act: (page: Page) => Promise<void>): Promise<void> {
  const context = await chrome.browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2 });
  try {
    const page = await context.newPage();
    await openCanvas(page, served.origin);
    await setUp(page);
    await act(page);
  } finally {
    await context.close();
  }
}

const compare = (page: Page, fresh = false) =>
  page.evaluate(
    (afresh) =>
      (globalThis as any).__compare(afresh) as {
        differ: number;
        worst: number;
        first: unknown;
        inked: number;
        ratio: number[];
      },
    fresh,
  );

type Compared = Awaited<ReturnType<typeof compare>>;

async function assertSame(page: Page, what: string, fresh = false): Promise<void> {
  assertSeen(await compare(page, fresh), what);
}

function assertSeen(seen: Compared, what: string): void {
  assert.deepEqual(seen.ratio, [2, 2], 'the backing store is at device pixels');
  assert.ok(seen.inked > 100_000, `${what}: the chart is drawn (${seen.inked} pixels)`);
  // A thin grid line whose edges fall on half pixels is smoothed by the rasteriser a few levels
  // differently at another pan (its device coordinates round apart in the last bit); anything
  // left behind or missing differs by far more.
  const what2 = `${what}: ${seen.differ} pixels differ from a full drawing, the worst ${JSON.stringify(seen.first)}`;
  assert.ok(seen.worst <= 16, what2);
  assert.ok(seen.differ < seen.inked / 50, what2);
}

/** Pans one frame at a time, each step a different move (odd and even device pixels). */
const pan = (page: Page, steps: [number, number][]) =>
  page.evaluate((moves) => {
    const g = globalThis as any;
    for (const [dx, dy] of moves) {
      g.__canvas().panBy(dx, dy);
      g.__draw();
    }
  }, steps);

const zoomTo = (page: Page, zoom: number) =>
  page.evaluate((z) => {
    const g = globalThis as any;
    const el = g.__canvas();
    el.applyZoom(z / el.zoom, 640, 400);
    g.__draw();
  }, zoom);

const PANS: [number, number][] = [
  [-25, -12],
  [-25, -12],
  [7, 0],
  [0, 9.5],
  [-13.5, 3],
  [40, -31],
  [0.5, 0.5],
];

test('at device pixel ratio 2, pans, pen strokes, a marquee and its ants leave the pixels of a full drawing', () =>
  onChartPage(async (page) => {
    // Detailed cells drawn from sprites, grid lines between them, labels and rulers.
    for (const zoom of [1, 0.37, 2.5]) {
      await zoomTo(page, zoom);
      await pan(page, PANS);
      await assertSame(page, `pans at zoom ${zoom}`);
    }
    // The whole chart in view (small cells from the bitmap), panned about.
    await page.evaluate(() => (globalThis as any).__run('tesk.canvas.resetView'));
    await pan(page, PANS);
    await assertSame(page, 'pans at home zoom');

    // A pen stroke through the pointer, frames between its moves, with pans in between.
    await zoomTo(page, 1);
    await page.evaluate(() => (globalThis as any).__canvas().setActiveStitch('purl'));
    const path: [number, number][] = [];
    for (let i = 0; i < 8; i++) path.push([10 + i, 40 + (i >> 1)]);
    const points = [];
    for (const [col, row] of path) points.push(await at(page, col, row));
    await page.mouse.move(points[0]!.x, points[0]!.y);
    await page.mouse.down();
    for (const p of points.slice(1)) {
      await page.mouse.move(p.x, p.y);
      await frame(page);
    }
    await assertSame(page, 'during a pen stroke');
    await page.mouse.up();
    await frame(page);
    await pan(page, PANS);
    await page.mouse.move(points[2]!.x + 30, points[2]!.y + 20);
    await frame(page);
    await assertSame(page, 'after a pen stroke, panned, the hover moved');

    // A stroke held at the view's right edge: the view scrolls under it frame by frame, so
    // each frame moves the kept pixels and also draws the cells the stroke paints there.
    const edge = await page.evaluate(() => (globalThis as any).__canvas().getBoundingClientRect().right as number);
    const start = await at(page, 20, 50);
    const before = await view(page);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    for (let i = 0; i < 8; i++) {
      await page.mouse.move(edge - 8, start.y - 24 * (i >> 1));
      await frame(page);
    }
    assert.ok((await view(page)).panX < before.panX - 20, 'the view scrolled with the stroke');
    // The pen paints at the pointer, inside the strip a scroll uncovers; a frame may also move
    // the view and change cells away from that strip (the stroke's marks are held meanwhile).
    await page.evaluate((moves) => {
      const g = globalThis as any;
      const chart = g.__chart();
      const el = g.__canvas();
      const box = el.getBoundingClientRect();
      const mid = el.screenToChart(box.left + box.width / 2, box.top + box.height / 2);
      moves.forEach(([dx, dy], i) => {
        el.panBy(dx, dy);
        chart.setStitch(mid.col + i, mid.row + (i % 3), i % 2 === 0 ? 'purl' : 'knit', chart.yarns[0].id);
        g.__draw();
      });
    }, PANS);
    await assertSame(page, 'during a pen stroke scrolling the view, cells edited in the frames that pan');
    await page.mouse.up();
    await frame(page);

    // A marquee grown frame by frame, then its ants marching, then panned.
    await page.evaluate(() => ((globalThis as any).__canvas().activeTool = 'select'));
    const from = await at(page, 5, 30);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    for (let i = 1; i <= 12; i++) {
      const to = await at(page, 5 + 2 * i, 30 + (i % 5) * 3);
      await page.mouse.move(to.x, to.y);
      await frame(page);
    }
    await assertSame(page, 'during a marquee');
    await page.mouse.up();
    await page.evaluate(() => {
      const g = globalThis as any;
      const selection = g.__canvas().selection;
      selection.stopAnts();
      for (let i = 0; i < 7; i++) {
        selection.marchOffset = (selection.marchOffset + 1) % 12;
        g.__draw();
      }
    });
    await assertSame(page, 'marching ants');
    await pan(page, PANS);
    await page.evaluate(() => {
      const g = globalThis as any;
      g.__chart().setStitch(12, 33, 'yo', g.__chart().yarns[0].id);
      g.__draw();
    });
    await assertSame(page, 'a selection panned, a cell under it edited');
    await page.evaluate(() => {
      const g = globalThis as any;
      g.__canvas().deselect();
      g.__draw();
    });
    await assertSame(page, 'the selection dropped');
  }));

test('a yarn recoloured step by step, as the picker drags, draws what a drawing from nothing gives', () =>
  onChartPage(async (page) => {
    const drag = (page: Page) =>
      page.evaluate(async () => {
        const g = globalThis as any;
        const yarnId = g.__chart().yarns[1].id;
        for (const color of ['#aa3300', '#33aa00', '#f0f0f0']) {
          await g.__run('tesk.yarn.recolor', { yarnId, color });
          g.__draw();
        }
      });
    // The whole chart in view: the cell bitmap, problem marks and the repeat's ghost over it.
    await page.evaluate(() => (globalThis as any).__run('tesk.canvas.resetView'));
    await page.evaluate(() => (globalThis as any).__draw());
    await drag(page);
    await assertSame(page, 'recoloured at home zoom', true);
    await page.evaluate(() => {
      const g = globalThis as any;
      g.__chart().setStitch(12, 33, 'yo', g.__chart().yarns[1].id);
      g.__draw();
    });
    await assertSame(page, 'then a cell of that yarn edited', true);
    // Sprites of each stitch in each colour.
    await zoomTo(page, 1);
    await drag(page);
    await assertSame(page, 'recoloured at zoom 1', true);
  }));

test('a fill across a chart too large to paint in one frame is painted over the next frames into the pixels of a full drawing', () =>
  onChartPage(async (page) => {
    // 400,000 cells of mixed stitches in two yarns and empty cells, the whole chart in view (the
    // cell bitmap).
    await page.evaluate(async () => {
      const g = globalThis as any;
      const chart = g.__chart();
      const yarns = chart.yarns.map((y: { id: string }) => y.id);
      const plain = ['knit', 'purl', 'k2tog', 'yo', 'ssk'];
      chart.batch(() => {
        chart.resize({ castOnWidth: 1000, numRows: 400 });
        for (let row = 0; row < 400; row++)
          for (let col = 0; col < 1000; col++)
            chart.setStitch(col, row, plain[(col * 3 + row) % plain.length], yarns[(col >> 3) % 2]);
        // Cells without a stitch, which the fill gives one in the pen's yarn: every row's pixels change.
        for (let row = 0; row < 400; row++) for (let col = row % 7; col < 1000; col += 7) chart.clearCell(col, row);
      });
      await g.__run('tesk.canvas.resetView');
      g.__draw();
      await g.__run('tesk.selection.all');
      g.__draw();
    });
    /** Runs a command, draws one frame and answers how many rows it left to later frames, then
     *  draws frames until none are left. */
    const spread = (id: string, arg?: unknown) =>
      page.evaluate(
        async ([i, a]) => {
          const g = globalThis as any;
          const el = g.__canvas();
          if ((await g.__run(i, a)) !== 'ok') throw new Error(`${i} failed`);
          g.__draw();
          const left = el.painter.bitmap.stale.length;
          for (let n = 0; n < 20 && el.painter.bitmap.stale.length > 0; n++) g.__draw();
          // Compared in the same task, before the problems that follow the edit change the marks
          // (and the chart is drawn whole).
          return { left, after: el.painter.bitmap.stale.length, seen: g.__compare(true) };
        },
        [id, arg] as const,
      );
    for (const [id, arg] of [
      ['tesk.selection.fillStitch', { stitchId: 'purl' }],
      ['tesk.history.undo', undefined],
      ['tesk.history.redo', undefined],
    ] as const) {
      const { left, after, seen } = await spread(id, arg);
      assert.ok(left > 0, `${id}: the first frame paints a part of the rows`);
      assert.equal(after, 0, `${id}: the next frames paint the rest`);
      assertSeen(seen, `after ${id}`);
    }
    // A change while rows are still waiting: both end up painted.
    const interleaved: Compared = await page.evaluate(async () => {
      const g = globalThis as any;
      await g.__run('tesk.history.undo');
      g.__draw();
      await g.__run('tesk.history.redo');
      for (let n = 0; n < 20; n++) g.__draw();
      return g.__compare(true);
    });
    assertSeen(interleaved, 'after an undo and a redo one frame apart');
  }));

test('a chart written anew at another width, the whole chart in view, is painted over the next frames, top rows first, into the pixels of a full drawing', () =>
  onChartPage(async (page) => {
    const painted = await page.evaluate(async () => {
      const g = globalThis as any;
      const el = g.__canvas();
      const chart = g.__chart();
      // A chart of 900 columns in view: its cell bitmap is drawn.
      chart.resize({ castOnWidth: 900, numRows: 500 });
      await g.__run('tesk.canvas.resetView');
      g.__draw();
      const ids = ['knit', 'purl', 'k2tog', 'yo', 'ssk', 'ktbl'];
      // As an import writes it: the chart reset and sized, each row stored in one call; 500,000
      // cells, more than one frame paints.
      chart.batch(() => {
        chart.resetChart();
        chart.resize({ castOnWidth: 1000, numRows: 500 });
        const yarn = chart.yarns[0].id;
        const cell = (id: string) => chart.shareCell({ type: 'stitch', stitchId: id, yarnId: yarn });
        for (let row = 0; row < 500; row++)
          chart.setRowCells(
            row,
            Array.from({ length: 1000 }, (_, col) => cell(ids[(row * 7 + col * (col + 3)) % ids.length]!)),
          );
      });
      g.__draw();
      const stale: number[] = el.painter.bitmap.stale;
      const left = stale.length;
      const topFirst = left > 0 && Math.max(...stale) < 499;
      for (let n = 0; n < 60 && el.painter.bitmap.stale.length > 0; n++) g.__draw();
      return { left, topFirst, after: el.painter.bitmap.stale.length, seen: g.__compare(true) };
    });
    assert.ok(painted.left > 0, 'the first frame paints a part of the rows');
    assert.ok(painted.topFirst, 'the top row is among the first painted');
    assert.equal(painted.after, 0, 'the next frames paint the rest');
    assertSeen(painted.seen, 'after the chart was written anew');
  }));
