// Page helpers of the stitch-palette and operations tests: reaching a tab of the properties
// panel, waiting for an operation's write, and screenshots of the panel for a person to look at (build/panel-ops/).
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { repoRoot, writePicture } from './harness.ts';

const frame = (page: Page) =>
  page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));

/** Opens a tab of the properties panel by its strip button. */
export async function openPanelTab(page: Page, tab: 'charting' | 'operations'): Promise<void> {
  await page.locator(`tesk-properties-panel [data-tab="${tab}"]`).click();
  await page.waitForSelector(tab === 'charting' ? 'tesk-stitch-palette .groups' : 'tesk-panel-operations .ops');
  await frame(page);
}

/** A screenshot of the whole window, named after what it shows. */
export async function panelShot(page: Page, name: string): Promise<void> {
  const folder = join(repoRoot, 'build', 'panel-ops');
  mkdirSync(folder, { recursive: true });
  await frame(page);
  await writePicture(page, join(folder, `${name}.png`));
}

/**
 * An operation runs after its button or popover has answered, so what it writes reaches the
 * chart a moment later: read until the reading passes, then hand back the last reading.
 */
export async function settled(read: () => Promise<string>, passes: (value: string) => boolean): Promise<string> {
  const deadline = Date.now() + 5_000;
  let value = await read();
  while (!passes(value) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 25));
    value = await read();
  }
  return value;
}
