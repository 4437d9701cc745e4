// The yarn viewer in the built page, for its page tests: page-side helpers over the viewer
// element, a small swatch entered into the simulation and settled, and pixel counts of a
// captured picture.
import type { Page } from 'playwright-core';
import { frame, openCanvas, run } from './canvas-page.ts';

const HELPERS = `
  globalThis.__viewer = () => document.querySelector('tesk-app').shadowRoot.querySelector('tesk-yarn-viewer');
  globalThis.__sim = () => globalThis.__service('TESK_SIM_STATE@1');
  globalThis.__status = () => globalThis.__viewer()?.shadowRoot?.querySelector('.status')?.textContent ?? null;
  globalThis.__capture = async (scale) => {
    const image = await globalThis.__viewer().captureImage(scale);
    let text = '';
    for (let i = 0; i < image.data.length; i += 0x8000) text += String.fromCharCode(...image.data.subarray(i, i + 0x8000));
    return { width: image.width, height: image.height, data: btoa(text) };
  };
`;

export async function openViewerPage(page: Page, origin: string, query = ''): Promise<void> {
  await openCanvas(page, origin, query);
  await page.evaluate(HELPERS);
  await page.waitForFunction(() => (globalThis as any).__sim().webgpuProbed, undefined, { timeout: 60_000 });
}

/** Opens a tab of the properties panel as a user would: through its drawer on a narrow page,
 *  which is closed again so the view is uncovered. */
export async function openPanelTab(page: Page, tab: string): Promise<void> {
  const panel = page.locator('tesk-properties-panel');
  const menu = panel.locator('button.menu');
  const narrow = await menu.isVisible();
  if (narrow) await menu.click();
  await panel.locator(`[data-tab=${tab}]`).click();
  // The backdrop beside the drawer closes it.
  if (narrow) await panel.locator('.backdrop').click({ position: { x: 20, y: 200 } });
}

/** A plain knitted swatch of width x rows, entered into the simulation and shown. */
export async function enterSwatch(page: Page, width = 6, rows = 6): Promise<void> {
  await page.evaluate(
    ([w, n]: readonly [number, number]) => {
      const chart = (globalThis as any).__chart();
      chart.resize({ castOnWidth: w, numRows: n });
      const row0 = Array.from({ length: w }, (_, c) => chart.getCell(c, 0));
      for (let r = 0; r < n; r++) chart.setRowCells(r, row0);
    },
    [width, rows] as const,
  );
  await enterSimulation(page);
}

/** A chart of the given cells (row 0 first, every stitch in the chart's first yarn), entered
 *  into the simulation and shown. */
export async function enterChart(page: Page, rows: readonly (readonly object[])[]): Promise<void> {
  await page.evaluate((rows) => {
    const chart = (globalThis as any).__chart();
    const yarnId = chart.yarns[0].id as string;
    chart.resize({ castOnWidth: rows[0]!.length, numRows: rows.length });
    rows.forEach((cells, r) =>
      chart.setRowCells(
        r,
        cells.map((cell: any) => (cell.type === 'stitch' ? { ...cell, yarnId } : cell)),
      ),
    );
  }, rows as object[][]);
  await enterSimulation(page);
}

async function enterSimulation(page: Page): Promise<void> {
  const started = await run(page, 'tesk.sim.start');
  if (started !== 'ok') throw new Error(`tesk.sim.start: ${started}`);
  // The view is shown while the properties panel's simulation tab is open.
  await openPanelTab(page, 'simulation');
  await page.waitForFunction(() => /nodes, .* verts, .* tris/.test((globalThis as any).__status() ?? ''));
}

export async function settle(page: Page): Promise<void> {
  const settled = await run(page, 'tesk.sim.relax.run');
  if (settled !== 'ok') throw new Error(`tesk.sim.relax.run: ${settled}`);
  await page.waitForFunction(() => (globalThis as any).__sim().yarnView, undefined, { timeout: 60_000 });
  await frame(page);
}

export interface Capture {
  width: number;
  height: number;
  data: Uint8Array;
}

export async function capture(page: Page, scale = 1): Promise<Capture> {
  const image = await page.evaluate(
    (s) => (globalThis as any).__capture(s) as Promise<{ width: number; height: number; data: string }>,
    scale,
  );
  return { width: image.width, height: image.height, data: new Uint8Array(Buffer.from(image.data, 'base64')) };
}

export const captureError = (page: Page, scale: number) =>
  page.evaluate(
    (s) =>
      (globalThis as any).__capture(s).then(
        () => 'ok',
        (e: Error) => e.message,
      ),
    scale,
  );

export const viewerCamera = (page: Page) =>
  page.evaluate(() => {
    const c = (globalThis as any).__viewer().view.camera;
    return {
      theta: c.theta as number,
      phi: c.phi as number,
      dist: c.dist as number,
      target: [...c.target] as number[],
    };
  });

function hue(r: number, g: number, b: number): { hue: number; saturation: number } {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const d = max - min;
  if (d === 0) return { hue: 0, saturation: 0 };
  let h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  h *= 60;
  return { hue: h < 0 ? h + 360 : h, saturation: d / max };
}

/** Pixels of a colour's hue (shaded lighter or darker), ink pixels and white pixels, with the
 *  yarn's box and its mean brightness. */
export function pixelCounts(image: Capture, hex: string) {
  const n = Number.parseInt(hex.slice(1), 16);
  const want = hue((n >> 16) & 255, (n >> 8) & 255, n & 255);
  let yarn = 0;
  let ink = 0;
  let white = 0;
  let brightness = 0;
  let left = Infinity;
  let right = -Infinity;
  for (let i = 0; i < image.data.length; i += 4) {
    const [r, g, b] = [image.data[i]!, image.data[i + 1]!, image.data[i + 2]!];
    if (r > 248 && g > 248 && b > 248) white++;
    else if (Math.max(r, g, b) < 90 && Math.max(r, g, b) - Math.min(r, g, b) < 20) ink++;
    const h = hue(r, g, b);
    const dh = Math.min(Math.abs(h.hue - want.hue), 360 - Math.abs(h.hue - want.hue));
    if (h.saturation > 0.25 && dh < 20) {
      yarn++;
      brightness += r + g + b;
      const x = (i / 4) % image.width;
      left = Math.min(left, x);
      right = Math.max(right, x);
    }
  }
  return { yarn, ink, white, left, right, brightness: yarn > 0 ? brightness / yarn : 0 };
}

export function cornersWhite(image: Capture): boolean {
  const at = (x: number, y: number) => image.data.slice((y * image.width + x) * 4, (y * image.width + x) * 4 + 3);
  const w = image.width - 1;
  const h = image.height - 1;
  return [at(0, 0), at(w, 0), at(0, h), at(w, h)].every((p) => p.every((v) => v > 245));
}
