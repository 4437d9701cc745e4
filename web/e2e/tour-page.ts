// Steps shared by the screenshot tours: numbered screenshots into build/tour/, fields typed and
// committed as a user does, clicks on cells and marquee selections on the canvas, and the
// page opened in a theme.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { at, frame, openCanvas, run } from './canvas-page.ts';
import { repoRoot, writePicture } from './harness.ts';

export const TOUR_FOLDER = join(repoRoot, 'build', 'tour');

/** A camera for one tour: each call writes `<prefix>-<nn>-<name>.png` after the next frame. */
export function tourCamera(page: Page, prefix: string): (name: string) => Promise<void> {
  mkdirSync(TOUR_FOLDER, { recursive: true });
  let step = 0;
  return async (name: string) => {
    await frame(page);
    step += 1;
    await writePicture(page, join(TOUR_FOLDER, `${prefix}-${String(step).padStart(2, '0')}-${name}.png`));
  };
}

/** Opens the built page on the canvas in the given theme. */
export async function openTour(page: Page, origin: string, theme: 'light' | 'dark'): Promise<void> {
  await openCanvas(page, origin);
  await page.evaluate(
    (t) => (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand('tesk.view.setTheme', t),
    theme,
  );
}

/** Types into a field as a user does and commits with Enter. */
export async function typeInto(page: Page, input: Locator, text: string): Promise<void> {
  await input.click({ clickCount: 3 });
  await page.keyboard.press('Control+a');
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  await frame(page);
}

export async function clickCell(page: Page, col: number, row: number): Promise<void> {
  const point = await at(page, col, row);
  await page.mouse.click(point.x, point.y);
  await frame(page);
}

/** A marquee drag with the select tool from one cell to another. */
export async function select(page: Page, from: [number, number], to: [number, number]): Promise<void> {
  await run(page, 'tesk.canvas.setTool', 'select');
  const a = await at(page, ...from);
  const b = await at(page, ...to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
  await frame(page);
}

/** The chart's problems as their texts, for a tour step that needs a chart without any. */
export const problemTexts = (page: Page) =>
  page.evaluate(() =>
    ((globalThis as any).__chart().chartProblems() as { text: unknown }[]).map((p) => JSON.stringify(p.text)),
  );
