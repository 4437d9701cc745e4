// More of the chart canvas's input in the built page, with real mouse, wheel, keys and touch
// points: growth at the top undone and redone with the view, Escape in a stroke, fast drags and
// auto-scroll, the Repeat Pen
// lattice, erase in remove mode and the pen in insert mode, presses the canvas refuses while
// an undo runs or the tracker is on, touch taps, drags and pinches, and the toolbar's keys
// where they belong to a field or a dialog.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { at, cells, frame, openCanvas, run, stitches, stroke, undo, view } from './canvas-page.ts';
import { launchBrowser, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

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

async function withPage(body: (page: Page) => Promise<void>, options: { hasTouch?: boolean } = {}): Promise<void> {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 }, ...options });
  try {
    await openCanvas(page, served.origin);
    await body(page);
  } finally {
    await page.close();
  }
}

const size = (page: Page) =>
  page.evaluate(() => {
    const chart = (globalThis as any).__chart();
    return { cols: chart.numStitches as number, rows: chart.numRows as number };
  });

/** The chart cell under a client point, as the canvas hit-tests it. */
const cellAt = (page: Page, p: { x: number; y: number }) =>
  page.evaluate(([x, y]) => (globalThis as any).__canvas().screenToChart(x, y), [p.x, p.y]);

const toolModes = (page: Page, call: string, value: unknown) =>
  page.evaluate(([c, v]) => (globalThis as any).__service('TESK_TOOL_MODES@1')[c](v), [call, value] as const);

test('a stroke past the top grows rows in one step with the drawing kept under the pointer; undo and redo move size and view together', async () => {
  await withPage(async (page) => {
    const start = { ...(await size(page)), ...(await view(page)) };
    const top = start.rows - 1;
    assert.equal(await run(page, 'tesk.canvas.setActiveStitch', 'purl'), 'ok');
    const first = await at(page, 5, top - 1);
    const last = await at(page, 5, top + 2);
    await stroke(page, [
      [5, top - 1],
      [5, top],
      [5, top + 1],
      [5, top + 2],
    ]);
    const grown = { ...(await size(page)), ...(await view(page)) };
    assert.equal(grown.rows, start.rows + 2);
    assert.ok(Math.abs(grown.panY - (start.panY - 2 * 24 * start.zoom)) < 1, `panY ${grown.panY}`);
    assert.deepEqual(await cellAt(page, first), { col: 5, row: top - 1 }, 'the first cell stays on screen');
    assert.deepEqual(await cellAt(page, last), { col: 5, row: top + 2 }, 'the last cell is under the pointer');
    for (let row = top - 1; row <= top + 2; row++)
      assert.deepEqual(await stitches(page, row, 5, 6), ['purl'], `${row}`);

    await undo(page);
    assert.deepEqual({ ...(await size(page)), ...(await view(page)) }, start);
    assert.deepEqual(await stitches(page, top - 1, 5, 6), ['knit']);
    await undo(page, true);
    assert.deepEqual({ ...(await size(page)), ...(await view(page)) }, grown);
    assert.deepEqual(await cellAt(page, last), { col: 5, row: top + 2 });

    // Escape in a stroke ends it: what it painted stays as one step, its cells outside are
    // dropped, and later moves paint nothing.
    const before = await stitches(page, 2, 0, 6);
    const points = [await at(page, 1, 2), await at(page, 0, 2), await at(page, -1, 2), await at(page, 2, 2)];
    await page.mouse.move(points[0]!.x, points[0]!.y);
    await page.mouse.down();
    await page.mouse.move(points[1]!.x, points[1]!.y);
    await page.mouse.move(points[2]!.x, points[2]!.y);
    await page.keyboard.press('Escape');
    await page.mouse.move(points[3]!.x, points[3]!.y);
    await page.mouse.up();
    await frame(page);
    assert.equal((await size(page)).cols, start.cols, 'no growth from an aborted stroke');
    assert.deepEqual(await stitches(page, 2, 0, 6), ['purl', 'purl', 'knit', 'knit', 'knit', 'knit']);
    await undo(page);
    assert.deepEqual(await stitches(page, 2, 0, 6), before);
    assert.equal((await size(page)).rows, start.rows + 2, 'the grown rows are an earlier step');
  });
});

test('a fast drag paints only the sampled cells, a dragged cable lays cables side by side; a stroke held at the right edge scrolls the view and keeps painting, as one step', async () => {
  await withPage(async (page) => {
    assert.equal(await run(page, 'tesk.canvas.setActiveStitch', 'purl'), 'ok');
    await stroke(page, [
      [2, 20],
      [8, 20],
    ]);
    assert.deepEqual(await stitches(page, 20, 1, 10), ['knit', 'purl', ...Array(5).fill('knit'), 'purl', 'knit']);

    // A four-cell cable dragged along a row, one sample a cell, either way: cables side by
    // side, none dissolved into empty cells by the next sample.
    assert.equal(await run(page, 'tesk.canvas.setActiveStitch', '2/2 LC'), 'ok');
    const cable = ['2/2 LC', 'continuation', 'continuation', 'continuation'];
    for (const [row, from, to] of [
      [22, 4, 12],
      [23, 12, 4],
    ] as const) {
      const cols = Array.from({ length: Math.abs(to - from) + 1 }, (_, i) => (from < to ? from + i : from - i));
      await stroke(
        page,
        cols.map((col) => [col, row]),
      );
      assert.deepEqual(await stitches(page, row, 4, 16), [...cable, ...cable, ...cable], `row ${row}`);
    }
    assert.equal(await run(page, 'tesk.canvas.setActiveStitch', 'purl'), 'ok');

    // Zoomed in with columns 16 on hidden to the right of the view.
    const width = await page.evaluate(() => {
      const el = (globalThis as any).__canvas();
      el.zoom = 3;
      el.panX = 120 - 3 * 32;
      el.panY = 400 - 3 * (32 + 24 * ((globalThis as any).__chart().numRows - 1 - 16) + 12);
      el.scheduleRender();
      return el.getBoundingClientRect().width as number;
    });
    await frame(page);
    const before = await view(page);
    const path: [number, number][] = [];
    for (let col = 2; col <= 15; col++) path.push([col, 16]);
    const points = [];
    for (const [col, row] of path) points.push(await at(page, col, row));
    await page.mouse.move(points[0]!.x, points[0]!.y);
    await page.mouse.down();
    for (const p of points.slice(1)) await page.mouse.move(p.x, p.y);
    await page.mouse.move(width - 6, points[0]!.y);
    await page.waitForFunction(() => {
      const cell = (globalThis as any).__chart().getCell(20, 16);
      return cell.type === 'stitch' && cell.stitchId === 'purl';
    });
    await page.mouse.up();
    await frame(page);
    assert.ok((await view(page)).panX < before.panX - 300, 'the view scrolled');
    assert.deepEqual(await stitches(page, 16, 1, 21), ['knit', ...Array(19).fill('purl')]);
    await undo(page);
    assert.ok((await stitches(page, 16, 0, 24)).every((id) => id === 'knit'));
  });
});

test('a pen colour missing from the palette adds its yarn as its own undo step before the stroke', async () => {
  await withPage(async (page) => {
    const palette = () =>
      page.evaluate(() => (globalThis as any).__chart().yarns.map((y: { color: string }) => y.color) as string[]);
    const start = await palette();
    await page.evaluate(() => (globalThis as any).__service('TESK_USER_PREFS@1').set('activeColor', '#2a7f3c'));
    assert.equal(await run(page, 'tesk.canvas.setTool', 'color-pen'), 'ok');
    await stroke(page, [
      [1, 1],
      [2, 1],
    ]);
    const [yarn] = await page.evaluate(
      () =>
        (globalThis as any)
          .__chart()
          .yarns.filter((y: { color: string }) => y.color === '#2a7f3c')
          .map((y: { id: string }) => y.id) as string[],
    );
    assert.ok(yarn);
    assert.deepEqual(
      (await cells(page, 1, 1, 3)).map((c) => c.split(':')[1]),
      [yarn, yarn],
    );
    await undo(page);
    assert.deepEqual(await stitches(page, 1, 1, 3), ['knit', 'knit']);
    assert.notEqual((await cells(page, 1, 1, 2))[0], `knit:${yarn}`);
    assert.deepEqual(await palette(), [...start, '#2a7f3c'], 'the yarn is an earlier step');
    await undo(page);
    assert.deepEqual(await palette(), start);
  });
});

test('the Repeat Pen paints and erases its lattice in one step each and skips a wide stitch that would pass the edge', async () => {
  await withPage(async (page) => {
    const { cols, rows } = await size(page);
    assert.equal(cols, 24);
    const lattice = (col: number, row: number) => {
      const out: string[] = [];
      for (let r = row % 8; r < rows; r += 8) for (let c = col % 8; c < cols; c += 8) out.push(`${c},${r}`);
      return out;
    };
    const painted = (stitch: string) =>
      page.evaluate((id) => {
        const chart = (globalThis as any).__chart();
        const out: string[] = [];
        for (let r = 0; r < chart.numRows; r++) {
          for (let c = 0; c < chart.numStitches; c++) {
            const cell = chart.getCell(c, r);
            if ((cell.type === 'stitch' ? cell.stitchId : cell.type) === id) out.push(`${c},${r}`);
          }
        }
        return out;
      }, stitch);

    assert.equal(await run(page, 'tesk.canvas.setTool', 'repeat-pen'), 'ok');
    assert.equal(await run(page, 'tesk.canvas.setActiveStitch', 'purl'), 'ok');
    await stroke(page, [[11, 10]]);
    assert.deepEqual(await painted('purl'), lattice(3, 2));
    await stroke(page, [[19, 26]], 'right');
    assert.deepEqual(await painted('no-stitch'), lattice(3, 2), 'the right button erases the lattice');
    assert.deepEqual(await painted('purl'), []);
    await undo(page);
    await undo(page);
    assert.deepEqual(await painted('purl'), []);
    assert.deepEqual(await painted('no-stitch'), []);

    // A two-cell cable from column 7: 7 and 15 fit, 23 would pass the chart's width.
    assert.equal(await run(page, 'tesk.canvas.setActiveStitch', '1/1 RC'), 'ok');
    await stroke(page, [[15, 1]]);
    const expected = lattice(7, 1).filter((cell) => !cell.startsWith('23,'));
    assert.deepEqual(await painted('1/1 RC'), expected);
    assert.deepEqual(await stitches(page, 1, 23, 24), ['knit']);

    // repeatX 5 moves the lattice.
    await undo(page);
    await toolModes(page, 'setRepeatX', 5);
    assert.equal(await run(page, 'tesk.canvas.setActiveStitch', 'purl'), 'ok');
    await stroke(page, [[2, 0]]);
    assert.deepEqual(
      await painted('purl'),
      [0, 8, 16, 24].filter((r) => r < rows).flatMap((r) => [2, 7, 12, 17, 22].map((c) => `${c},${r}`)),
    );
  });
});

test('erase in remove mode takes one stitch per press even when dragged; the pen in insert mode puts one into the gap', async () => {
  await withPage(async (page) => {
    const rowWidth = (row: number) => page.evaluate((r) => (globalThis as any).__chart().getRowWidth(r) as number, row);
    await page.evaluate(() => {
      const chart = (globalThis as any).__chart();
      chart.setStitch(3, 4, 'purl', chart.yarns[0].id);
    });
    await toolModes(page, 'setEraseMode', 'remove');
    assert.equal(await run(page, 'tesk.canvas.setTool', 'erase'), 'ok');
    await stroke(page, [
      [2, 4],
      [3, 4],
      [4, 4],
    ]);
    await page.waitForFunction(() => (globalThis as any).__chart().getRowWidth(4) === 23);
    assert.deepEqual(await stitches(page, 4, 1, 4), ['knit', 'purl', 'knit'], 'the gap closed once');
    await undo(page);
    assert.equal(await rowWidth(4), 24);
    assert.deepEqual(await stitches(page, 4, 2, 4), ['knit', 'purl']);

    // Insert mode aims at the column boundary nearest the pointer: a press just right of the
    // line between columns 5 and 6 inserts at 6.
    await toolModes(page, 'setPenMode', 'insert');
    assert.equal(await run(page, 'tesk.canvas.setTool', 'stitch-pen'), 'ok');
    assert.equal(await run(page, 'tesk.canvas.setActiveStitch', 'purl'), 'ok');
    const centre = await at(page, 6, 6);
    const zoom = (await view(page)).zoom;
    await page.mouse.click(centre.x - 9 * zoom, centre.y);
    await page.waitForFunction(() => (globalThis as any).__chart().getRowWidth(6) === 25);
    assert.deepEqual(await stitches(page, 6, 5, 8), ['knit', 'purl', 'knit']);
    assert.equal(await rowWidth(5), 24, 'other rows keep their width');
    await undo(page);
    assert.equal(await rowWidth(6), 24);
    assert.deepEqual(await stitches(page, 6, 5, 8), ['knit', 'knit', 'knit']);

    // Within half a cell outside the grid's left edge the boundary is the row's start.
    const first = await at(page, 0, 7);
    await page.mouse.click(first.x - 18 * zoom, first.y);
    await page.waitForFunction(() => (globalThis as any).__chart().getRowWidth(7) === 25);
    assert.deepEqual(await stitches(page, 7, 0, 2), ['purl', 'knit']);
  });
});

test('while an undo runs or the tracker is on, the pens paint nothing; the wheel, the middle button and the zoom tool still work', async () => {
  await withPage(async (page) => {
    assert.equal(await run(page, 'tesk.canvas.setActiveStitch', 'purl'), 'ok');
    // An undo step that finishes when the test says so.
    await page.evaluate(() => {
      (globalThis as any).__slowStep = {
        label: 'tesk-edit',
        coordinatorNeeds: { activity: { type: 'history_operation', exclusive: true } },
        undo: () => new Promise<void>((resolve) => ((globalThis as any).__finishUndo = resolve)),
        redo: async () => {},
        estimateMemoryBytes: () => 0,
      };
      (globalThis as any).__service('HISTORY_SERVICE@1').addCommandToHistory((globalThis as any).__slowStep);
    });
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => typeof (globalThis as any).__finishUndo === 'function');

    const row = await stitches(page, 4, 0, 8);
    await stroke(page, [
      [3, 4],
      [4, 4],
    ]);
    assert.deepEqual(await stitches(page, 4, 0, 8), row, 'no stroke during an undo');
    const start = await view(page);
    const p = await at(page, 6, 6);
    await page.mouse.move(p.x, p.y);
    await page.mouse.wheel(0, -100);
    await frame(page);
    const zoomed = await view(page);
    assert.ok(Math.abs(zoomed.zoom - start.zoom * 1.025) < 1e-6, `zoom ${zoomed.zoom}`);
    await page.mouse.down({ button: 'middle' });
    await page.mouse.move(p.x + 30, p.y + 10);
    await page.mouse.up({ button: 'middle' });
    const panned = await view(page);
    assert.ok(Math.abs(panned.panX - zoomed.panX - 30) < 1 && Math.abs(panned.panY - zoomed.panY - 10) < 1);

    await page.evaluate(() => (globalThis as any).__finishUndo());
    await page.waitForFunction(() =>
      (globalThis as any)
        .__service('HISTORY_SERVICE@1')
        .getRedoStack()
        .includes((globalThis as any).__slowStep),
    );
    await stroke(page, [[3, 4]]);
    assert.deepEqual(await stitches(page, 4, 3, 4), ['purl'], 'the pen paints again');

    // The tracker locks the pens; the zoom tool still clicks.
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('tesk-tracker-changed', { detail: { enabled: true } })),
    );
    const locked = await stitches(page, 5, 0, 8);
    await stroke(page, [
      [2, 5],
      [3, 5],
    ]);
    assert.deepEqual(await stitches(page, 5, 0, 8), locked, 'no stroke with the tracker on');
    assert.equal(await run(page, 'tesk.canvas.setTool', 'zoom'), 'ok');
    const before = (await view(page)).zoom;
    await stroke(page, [[4, 4]]);
    assert.ok(Math.abs((await view(page)).zoom - before * 1.25) < 1e-6);
  });
});

test('touch: a tap paints one cell, a drag paints a stroke, a second finger turns it into a pinch that zooms', async () => {
  await withPage(
    async (page) => {
      const cdp = await page.context().newCDPSession(page);
      type Point = { x: number; y: number; id: number };
      const touch = (type: string, touchPoints: Point[]) =>
        cdp.send('Input.dispatchTouchEvent', { type, touchPoints } as never);
      const point = async (col: number, row: number, id: number) => ({ ...(await at(page, col, row)), id });
      const undoDepth = () =>
        page.evaluate(() => (globalThis as any).__service('HISTORY_SERVICE@1').getUndoStack().length as number);
      assert.equal(await run(page, 'tesk.canvas.setActiveStitch', 'purl'), 'ok');

      // A tap: the press and the release reach the pen.
      await touch('touchStart', [await point(3, 3, 1)]);
      await touch('touchEnd', []);
      await frame(page);
      assert.deepEqual(await stitches(page, 3, 2, 5), ['knit', 'purl', 'knit']);

      // A drag: held until it passes the slop, then from the press point on.
      await touch('touchStart', [await point(3, 5, 1)]);
      for (const col of [4, 5, 6]) await touch('touchMove', [await point(col, 5, 1)]);
      await touch('touchEnd', []);
      await frame(page);
      assert.deepEqual(await stitches(page, 5, 2, 8), ['knit', 'purl', 'purl', 'purl', 'purl', 'knit']);
      const depth = await undoDepth();

      // One finger paints, a second one ends that stroke (its cells stay, one step) and
      // pinches: spreading the fingers zooms in at their middle and paints nothing.
      const zoom = (await view(page)).zoom;
      const a0 = await point(10, 10, 1);
      const a1 = await point(11, 10, 1);
      await touch('touchStart', [a0]);
      await touch('touchMove', [a1]);
      const b0 = await point(14, 10, 2);
      await touch('touchStart', [a1, b0]);
      for (const dx of [20, 40, 60]) await touch('touchMove', [a1, { ...b0, x: b0.x + dx }]);
      await touch('touchEnd', []);
      await frame(page);
      const after = (await view(page)).zoom;
      assert.ok(after > zoom * 1.2, `zoom ${zoom} -> ${after}`);
      assert.deepEqual(await stitches(page, 10, 9, 16), ['knit', 'purl', 'purl', 'knit', 'knit', 'knit', 'knit']);
      assert.equal(await undoDepth(), depth + 1, 'the cut stroke is one step');
      await undo(page);
      assert.deepEqual(await stitches(page, 10, 9, 13), ['knit', 'knit', 'knit', 'knit']);
    },
    { hasTouch: true },
  );
});

test('toolbar keys typed into a tolva-input or inside an open dialog stay there; with the tracker on the buttons take no clicks', async () => {
  await withPage(async (page) => {
    const tool = () => page.evaluate(() => (globalThis as any).__canvas().activeTool as string);
    await page.evaluate(() => {
      const field = document.createElement('tolva-input');
      field.id = 'probe-field';
      field.setAttribute('data-pv-overlay-root', '');
      document.body.append(field);
    });
    await page.locator('#probe-field input').click();
    await page.keyboard.type('ezh');
    assert.equal(await tool(), 'stitch-pen');
    assert.equal(await page.locator('#probe-field input').inputValue(), 'ezh');
    await page.evaluate(() => document.getElementById('probe-field')!.remove());

    await page.evaluate(() => {
      const modal = document.createElement('tolva-modal');
      modal.id = 'probe-modal';
      const button = document.createElement('button');
      button.textContent = 'OK';
      modal.append(button);
      document.body.append(modal);
      (modal as any).open = true;
    });
    await page.locator('#probe-modal button').focus();
    await page.keyboard.press('e');
    assert.equal(await tool(), 'stitch-pen', 'a key inside the dialog is the dialog’s');
    await page.evaluate(() => ((document.getElementById('probe-modal') as any).open = false));
    await page.waitForFunction(() => !document.getElementById('probe-modal')!.hasAttribute('open'));
    await page.evaluate(() => document.getElementById('probe-modal')!.remove());
    await page.keyboard.press('e');
    assert.equal(await tool(), 'erase', 'outside the dialog the key is the toolbar’s again');

    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('tesk-tracker-changed', { detail: { enabled: true } })),
    );
    const zoomButton = page.locator('tesk-app >> tesk-toolbar >> tolva-icon-button[data-id="zoom"]');
    await page.waitForFunction(() =>
      document
        .querySelector('tesk-app')!
        .shadowRoot!.querySelector('tesk-toolbar')!
        .hasAttribute('data-tracker-active'),
    );
    const box = (await zoomButton.boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    assert.equal(await tool(), 'erase', 'the greyed-out button takes no click');
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('tesk-tracker-changed', { detail: { enabled: false } })),
    );
    await page.waitForFunction(
      () =>
        !document
          .querySelector('tesk-app')!
          .shadowRoot!.querySelector('tesk-toolbar')!
          .hasAttribute('data-tracker-active'),
    );
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    assert.equal(await tool(), 'zoom');
  });
});
