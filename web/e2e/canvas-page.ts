// The chart canvas in the built page, for tests that drive it with real input: page-side
// helpers, opening the page once the canvas has centred, cell positions on screen, and strokes.
import type { Page } from 'playwright-core';
import { waitForKernel } from './harness.ts';

// Page-side helpers, installed once per page load.
const HELPERS = `
  // The test runner's transform names inner functions through __name; the page has none.
  globalThis.__name = globalThis.__name || ((f) => f);
  globalThis.__canvas = () => document.querySelector('tesk-app').shadowRoot.querySelector('tesk-chart-canvas');
  globalThis.__service = (id) => globalThis.__kernel.consume({ id });
  globalThis.__chart = () => globalThis.__service('TESK_CHART_STATE@1');
  globalThis.__frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  globalThis.__run = (id, arg) => globalThis.__service('SYSTEM_COMMANDS@1').executeCommand(id, arg)
    .then(() => 'ok', (error) => error.message);
  // Client point of a cell's centre (rows past the chart's edges included).
  globalThis.__at = (col, row) => {
    const el = globalThis.__canvas();
    const rect = el.getBoundingClientRect();
    const rows = globalThis.__chart().numRows;
    return { x: rect.left + el.panX + el.zoom * (32 + 24 * col + 12), y: rect.top + el.panY + el.zoom * (32 + 24 * (rows - 1 - row) + 12) };
  };
  globalThis.__cells = (row, c0, c1) => {
    const chart = globalThis.__chart();
    const out = [];
    for (let c = c0; c < c1; c++) {
      const cell = chart.getCell(c, row);
      out.push(cell.type === 'stitch' ? cell.stitchId + ':' + cell.yarnId : cell.type);
    }
    return out;
  };
`;

/** Opens the built page and waits until the splash has gone and the canvas has centred. */
export async function openCanvas(page: Page, origin: string, query = ''): Promise<void> {
  await page.goto(`${origin}/index.html${query}`);
  await waitForKernel(page);
  await page.evaluate(HELPERS);
  await page.waitForSelector('[data-tesk-startup-modal]', { state: 'detached' });
  await dismissStartDialog(page);
  await page.waitForFunction(() => {
    const el = (globalThis as any).__canvas?.();
    return el && !el.needsInitialCenter && el.history !== null;
  });
  await frame(page);
}

/** Puts the welcome dialog away (it shows once the splash has gone) so gestures reach the
 *  editor; a page built without it has nothing to put away. */
export async function dismissStartDialog(page: Page): Promise<void> {
  await page.waitForFunction(() => {
    const registry = (document.querySelector('tesk-app') as any)?.registry;
    const start = registry?.tryConsume({ id: 'TESK_START_MODAL@1' });
    return registry !== undefined && (start === null || start.isVisible);
  });
  await page.evaluate(() =>
    (document.querySelector('tesk-app') as any).registry.tryConsume({ id: 'TESK_START_MODAL@1' })?.dismiss(),
  );
  await page.waitForSelector('tesk-start-modal', { state: 'detached' });
}

export const frame = (page: Page) => page.evaluate(() => (globalThis as any).__frame() as Promise<void>);

export const at = (page: Page, col: number, row: number) =>
  page.evaluate(([c, r]) => (globalThis as any).__at(c, r) as { x: number; y: number }, [col, row]);

/** Each cell of a row from c0 to c1 as "stitch:yarn", "no-stitch" or "continuation". */
export const cells = (page: Page, row: number, c0: number, c1: number) =>
  page.evaluate(([r, a, b]) => (globalThis as any).__cells(r, a, b) as string[], [row, c0, c1]);

/** Just the stitch ids (or cell kinds) of cells(). */
export const stitches = async (page: Page, row: number, c0: number, c1: number) =>
  (await cells(page, row, c0, c1)).map((c) => c.split(':')[0]!);

/** Executes a command through the registry; answers "ok" or the error's message. */
export const run = (page: Page, id: string, arg?: unknown) =>
  page.evaluate(([i, a]) => (globalThis as any).__run(i, a) as Promise<string>, [id, arg] as const);

/** A drag through the centres of the given cells, one pointer sample per cell. */
export async function stroke(
  page: Page,
  path: [number, number][],
  button: 'left' | 'right' | 'middle' = 'left',
): Promise<void> {
  const points = [];
  for (const [col, row] of path) points.push(await at(page, col, row));
  await page.mouse.move(points[0]!.x, points[0]!.y);
  await page.mouse.down({ button });
  for (const p of points.slice(1)) await page.mouse.move(p.x, p.y);
  await page.mouse.up({ button });
  await frame(page);
}

/** Ctrl+Z (or Ctrl+Shift+Z) through the toolbar; waits until the chart changes. */
export async function undo(page: Page, redo = false): Promise<void> {
  const revision = await page.evaluate(() => (globalThis as any).__chart().revision as number);
  await page.keyboard.press(redo ? 'Control+Shift+z' : 'Control+z');
  await page.waitForFunction((r) => (globalThis as any).__chart().revision !== r, revision);
  await frame(page);
}

/** The canvas's view: zoom and pan. */
export const view = (page: Page) =>
  page.evaluate(() => {
    const el = (globalThis as any).__canvas();
    return { zoom: el.zoom as number, panX: el.panX as number, panY: el.panY as number };
  });

/** A left drag from one cell's centre to another's, in a few samples. */
export async function drag(page: Page, from: [number, number], to: [number, number]): Promise<void> {
  const a = await at(page, ...from);
  const b = await at(page, ...to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  for (const t of [0.34, 0.67, 1]) await page.mouse.move(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
  await page.mouse.up();
  await frame(page);
}
