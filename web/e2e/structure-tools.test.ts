// The structure and repeat-bracket tools in the built page, driven by real mouse input: insert
// and delete drags of rows and columns, the repeat brackets' cell drags, edges and row buttons;
// each is one Ctrl+Z step, and a gesture that changes nothing leaves no undo entry.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { openCanvas } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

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

const CELL = 24;
const MARGIN = 32;

const HELPERS = `
  globalThis.__undoDepth = () => globalThis.__kernel.consume({ id: 'HISTORY_SERVICE@1' }).getUndoStack().length;
  globalThis.__client = (wx, wy) => {
    const el = globalThis.__canvas();
    const rect = el.getBoundingClientRect();
    return { x: rect.left + el.panX + el.zoom * wx, y: rect.top + el.panY + el.zoom * wy };
  };
  globalThis.__spans = () => globalThis.__chart().repeatGroups.flatMap((g) =>
    Object.entries(g.rows).map(([row, s]) => row + ':' + s.startCol + '-' + s.endCol));
`;

/** A fresh page with the chart open; any uncaught page error fails the test. */
async function withPage(body: (page: Page) => Promise<void>): Promise<void> {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    const lines = recordConsole(page);
    await open(page);
    await body(page);
    assert.deepEqual(
      lines.filter((line) => line.startsWith('pageerror')),
      [],
    );
  } finally {
    await page.close();
  }
}

async function open(page: Page): Promise<void> {
  await openCanvas(page, served.origin);
  await page.evaluate(HELPERS);
}

const evaluate = <T>(page: Page, script: string): Promise<T> => page.evaluate(script) as Promise<T>;
const client = (page: Page, wx: number, wy: number) =>
  page.evaluate(([x, y]) => (globalThis as any).__client(x, y) as { x: number; y: number }, [wx, wy]);
const numRows = (page: Page) => evaluate<number>(page, '__chart().numRows');
/** World y of a row's centre and x of a column's centre. */
const rowY = (rows: number, row: number) => MARGIN + CELL * (rows - 1 - row) + CELL / 2;
const colX = (col: number) => MARGIN + CELL * col + CELL / 2;

async function setTool(page: Page, tool: string): Promise<void> {
  await page.evaluate((t) => ((globalThis as any).__canvas().activeTool = t), tool);
}

/** A left-button drag through world points, one pointer sample each. */
async function drag(page: Page, points: [number, number][]): Promise<void> {
  const screen = [];
  for (const [wx, wy] of points) screen.push(await client(page, wx, wy));
  await page.mouse.move(screen[0]!.x, screen[0]!.y);
  await page.mouse.down();
  for (const p of screen.slice(1)) await page.mouse.move(p.x, p.y, { steps: 2 });
  await page.mouse.up();
  await page.evaluate(() => (globalThis as any).__frame());
}

/** Ctrl+Z through the toolbar; waits until the chart changes. */
async function undo(page: Page): Promise<void> {
  const revision = await evaluate<number>(page, '__chart().revision');
  await page.keyboard.press('Control+z');
  await page.waitForFunction((r) => (globalThis as any).__chart().revision !== r, revision);
  await page.evaluate(() => (globalThis as any).__frame());
}

/** The chart as text, to compare whole charts before and after. */
const chartText = (page: Page) => evaluate<string>(page, 'JSON.stringify(__chart().serialize().rows) + __spans()');

test('insert drags: rows dragged upward open above the gap with the rows below still; columns; each one undo step', () =>
  withPage(async (page) => {
    await page.evaluate(() => {
      const chart = (globalThis as any).__chart();
      chart.setStitch(0, 5, 'purl', chart.yarns[0].id);
      chart.setStitch(0, 6, 'purl', chart.yarns[0].id);
    });
    const marked = await chartText(page);
    const rows = await numRows(page);
    const row0Before = await client(page, colX(0), rowY(rows, 0));
    const depth = await evaluate<number>(page, '__undoDepth()');

    // From the gap between rows 5 and 6 upward by a little under three cells.
    await setTool(page, 'insert-row');
    const gapY = MARGIN + CELL * (rows - 6);
    await drag(page, [
      [colX(3), gapY],
      [colX(3), gapY - 30],
      [colX(3), gapY - 3 * CELL + 4],
    ]);
    assert.equal(await numRows(page), rows + 3);
    const after = await page.evaluate(() => {
      const chart = (globalThis as any).__chart();
      return [5, 6, 7, 8, 9].map((r) => (chart.getCell(0, r).stitchId ?? 'none') + '/' + chart.getRowWidth(r));
    });
    assert.deepEqual(after, ['purl/24', 'none/0', 'none/0', 'none/0', 'purl/24']);
    const row0After = await client(page, colX(0), rowY(rows + 3, 0));
    assert.ok(Math.abs(row0After.y - row0Before.y) < 1, 'the rows below the gap stay still on screen');
    assert.equal(await evaluate<number>(page, '__undoDepth()'), depth + 1);
    await undo(page);
    assert.equal(await chartText(page), marked);
    const row0Undone = await client(page, colX(0), rowY(rows, 0));
    assert.ok(Math.abs(row0Undone.y - row0Before.y) < 1, 'undo restores the view');

    // A click on a column gap inserts one blank column there.
    await setTool(page, 'insert-col');
    const gapX = MARGIN + CELL * 2;
    await drag(page, [[gapX + 3, rowY(rows, 4)]]);
    const cols = await page.evaluate(() => {
      const chart = (globalThis as any).__chart();
      return [chart.numStitches, chart.getCell(2, 0).type, chart.getCell(3, 0).type];
    });
    assert.deepEqual(cols, [25, 'no-stitch', 'stitch']);
    await undo(page);
    assert.equal(await chartText(page), marked);
  }));

test('delete drags: rows 7 down to 2 in one step, columns by a drag; a one-row chart keeps its row and logs nothing', () =>
  withPage(async (page) => {
    const start = await chartText(page);
    const rows = await numRows(page);
    await setTool(page, 'delete-row');
    await drag(page, [
      [colX(4), rowY(rows, 7)],
      [colX(4), rowY(rows, 5)],
      [colX(4), rowY(rows, 2)],
    ]);
    assert.equal(await numRows(page), rows - 6);
    await undo(page);
    assert.equal(await chartText(page), start);

    await setTool(page, 'delete-col');
    await drag(page, [
      [colX(3), rowY(rows, 4)],
      [colX(1), rowY(rows, 4)],
    ]);
    assert.equal(await evaluate<number>(page, '__chart().numStitches'), 21);
    await undo(page);
    assert.equal(await chartText(page), start);

    await page.evaluate(() => (globalThis as any).__chart().resizeRows(1));
    await page.evaluate(() => (globalThis as any).__frame());
    const depth = await evaluate<number>(page, '__undoDepth()');
    await setTool(page, 'delete-row');
    await drag(page, [[colX(2), rowY(1, 0)]]);
    assert.equal(await numRows(page), 1);
    assert.equal(await evaluate<number>(page, '__undoDepth()'), depth, 'nothing changed, nothing recorded');
  }));

test('repeat brackets: a cell drag makes a span, a click stretches it, its end edge dragged onto its start removes it, the row button toggles; each one undo step', () =>
  withPage(async (page) => {
    const rows = await numRows(page);
    await setTool(page, 'repeat-bracket');
    const y = rowY(rows, 10);

    await drag(page, [
      [colX(2), y],
      [colX(4), y],
      [colX(5), y],
    ]);
    const spans = () => evaluate<string[]>(page, '__spans()');
    assert.deepEqual(await spans(), ['10:2-6']);

    await drag(page, [[colX(9), y]]);
    assert.deepEqual(await spans(), ['10:2-10'], 'a click after the span stretches its end to the cell');
    await undo(page);
    assert.deepEqual(await spans(), ['10:2-6']);

    // The end edge onto the start: the span goes.
    const edge = await client(page, MARGIN + CELL * 6, y);
    await page.mouse.move(edge.x, edge.y);
    const cursor = await evaluate<string>(page, '__canvas().style.cursor');
    assert.equal(cursor, 'col-resize');
    await drag(page, [
      [MARGIN + CELL * 6 + 1, y],
      [MARGIN + CELL * 4, y],
      [MARGIN + CELL * 2, y],
    ]);
    assert.deepEqual(await spans(), []);
    await undo(page);
    assert.deepEqual(await spans(), ['10:2-6']);

    // The row buttons (right of the repeat furniture, which the ghost widens): a click on row
    // 10's removes its span; on row 3's spans the row.
    const buttonX = async () =>
      MARGIN + CELL * (await evaluate<number>(page, '__canvas().repeatFurnitureCols()')) + CELL + 10;
    await drag(page, [[await buttonX(), y]]);
    assert.deepEqual(await spans(), []);
    await drag(page, [[await buttonX(), rowY(rows, 3)]]);
    assert.deepEqual(await spans(), ['3:0-24']);
    await undo(page);
    assert.deepEqual(await spans(), []);
    await undo(page);
    assert.deepEqual(await spans(), ['10:2-6']);
    await undo(page);
    assert.deepEqual(await spans(), []);

    // A button of an empty row does nothing.
    await page.evaluate(() => (globalThis as any).__chart().setRowCells(3, []));
    const depth = await evaluate<number>(page, '__undoDepth()');
    await drag(page, [[await buttonX(), rowY(rows, 3)]]);
    assert.deepEqual(await spans(), []);
    assert.equal(await evaluate<number>(page, '__undoDepth()'), depth);
  }));

/** A toolbar button by its tool or action id. */
const toolbarButton = (page: Page, id: string) => page.locator(`tesk-toolbar tolva-icon-button[data-id="${id}"]`);
const foldOutOpen = (page: Page) =>
  evaluate<boolean>(
    page,
    `__service('UI_REGISTRY@1').getComponentInstance('tesk-toolbar').hasAttribute('data-subtoolbar-open')`,
  );

test('the structure fold-out closes when a tool is chosen from it or the user presses elsewhere; insert and delete keep the rulers readout', () =>
  withPage(async (page) => {
    await toolbarButton(page, 'structure').click();
    assert.equal(await foldOutOpen(page), true);
    assert.equal(await evaluate<string>(page, '__canvas().activeTool'), 'insert-row', 'opening it picks Insert Row');
    await toolbarButton(page, 'delete-col').click();
    assert.equal(await foldOutOpen(page), false, 'a choice closes it');
    assert.equal(await evaluate<string>(page, '__canvas().activeTool'), 'delete-col');

    await toolbarButton(page, 'structure').click();
    assert.equal(await foldOutOpen(page), true);
    const rows = await numRows(page);
    const away = await client(page, MARGIN + CELL * 40, rowY(rows, 2));
    const cols = await evaluate<number>(page, '__chart().numStitches');
    await page.mouse.click(away.x, away.y);
    assert.equal(await foldOutOpen(page), false, 'a press elsewhere closes it');
    assert.equal(
      await evaluate<number>(page, '__chart().numStitches'),
      cols,
      'the press off the chart deleted nothing',
    );

    // The readout follows the pointer's cell with either tool, during a drag too.
    await page.evaluate(() => (globalThis as any).__service('TESK_USER_PREFS@1').set('rulers', true));
    for (const tool of ['insert-row', 'delete-row']) {
      await setTool(page, tool);
      const point = await client(page, colX(5), rowY(rows, 3));
      await page.mouse.move(point.x, point.y);
      assert.deepEqual(await evaluate(page, '__canvas().tools.hover'), { col: 5, row: 3 }, tool);
    }
    const start = await client(page, colX(5), rowY(rows, 3));
    const end = await client(page, colX(5), rowY(rows, 5));
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(end.x, end.y, { steps: 3 });
    assert.deepEqual(await evaluate(page, '__canvas().tools.hover'), { col: 5, row: 5 }, 'during a delete drag');
    await page.keyboard.press('Escape');
    await page.mouse.up();
    assert.equal(await numRows(page), rows, 'Escape dropped the drag');
  }));

test('the row buttons stay put while a dragged span widens the repeat furniture, and move once it is set', () =>
  withPage(async (page) => {
    const rows = await numRows(page);
    await setTool(page, 'repeat-bracket');
    const furniture = () => evaluate<number>(page, '__canvas().repeatFurnitureCols()');
    const buttons = () => evaluate<number>(page, '__canvas().tools.structure.buttonCols()');
    const before = await furniture();
    assert.equal(await buttons(), before);
    const start = await client(page, colX(20), rowY(rows, 6));
    const end = await client(page, colX(before + 5), rowY(rows, 6));
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(end.x, end.y, { steps: 4 });
    await page.evaluate(() => (globalThis as any).__frame());
    assert.equal(await furniture(), before + 6, 'the dragged span widens the furniture');
    assert.equal(await buttons(), before, 'the buttons have not moved');
    await page.mouse.up();
    await page.evaluate(() => (globalThis as any).__frame());
    assert.deepEqual(await evaluate<string[]>(page, '__spans()'), [`6:20-${before + 6}`]);
    assert.equal(await buttons(), before + 6, 'released, the buttons stand right of the new span');
  }));

test('the delete preview stands out over every yarn colour', () =>
  withPage(async (page) => {
    const colours = ['#ffffff', '#000000', '#e53935', '#f44336', '#808080', '#4caf50', '#1e88e5', '#fdd835'];
    await page.evaluate((list) => {
      const chart = (globalThis as any).__chart();
      chart.batch(() =>
        list.forEach((color, row) => {
          const yarn = chart.addYarn({ name: `Yarn ${row}`, color });
          for (let col = 0; col < chart.numStitches; col++) chart.setStitch(col, row, 'knit', yarn);
        }),
      );
    }, colours);
    await page.evaluate(() => (globalThis as any).__frame());
    const rows = await numRows(page);
    /** The brightness of each pixel inside each yarn's cell of column 6, less a 3-unit rim. */
    const cellBrightness = () =>
      page.evaluate(
        ([count, rowCount]) => {
          const el = (globalThis as any).__canvas();
          const canvas = el.shadowRoot.querySelector('canvas') as HTMLCanvasElement;
          const box = canvas.getBoundingClientRect();
          const scale = canvas.width / box.width;
          const ctx = canvas.getContext('2d')!;
          const out: number[][] = [];
          for (let row = 0; row < count; row++) {
            const x = el.panX + el.zoom * (32 + 24 * 6 + 3);
            const y = el.panY + el.zoom * (32 + 24 * (rowCount - 1 - row) + 3);
            const side = Math.floor(el.zoom * 18 * scale);
            const { data } = ctx.getImageData(Math.round(x * scale), Math.round(y * scale), side, side);
            const lum: number[] = [];
            for (let i = 0; i < data.length; i += 4)
              lum.push(0.299 * data[i]! + 0.587 * data[i + 1]! + 0.114 * data[i + 2]!);
            out.push(lum);
          }
          return out;
        },
        [colours.length, rows] as const,
      );
    await setTool(page, 'delete-col');
    const away = await client(page, MARGIN + CELL * 40, rowY(rows, 2));
    await page.mouse.move(away.x, away.y);
    await page.evaluate(() => (globalThis as any).__frame());
    const plain = await cellBrightness();
    const over = await client(page, colX(6), rowY(rows, 0));
    await page.mouse.move(over.x, over.y);
    await page.evaluate(() => (globalThis as any).__frame());
    const marked = await cellBrightness();
    // In each yarn's cell, the strongest change of brightness the preview makes.
    const strongest = Object.fromEntries(
      colours.map((colour, row) => [
        colour,
        Math.round(Math.max(...marked[row]!.map((lum, i) => Math.abs(lum - plain[row]![i]!)))),
      ]),
    );
    for (const [colour, change] of Object.entries(strongest)) {
      assert.ok(
        change >= 60,
        `over ${colour} the preview changes brightness by ${change}: ${JSON.stringify(strongest)}`,
      );
    }
  }));
