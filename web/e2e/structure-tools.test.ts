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
