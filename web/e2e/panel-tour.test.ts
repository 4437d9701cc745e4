// A scripted tour through the properties panel (chart set-up, a stitch and a custom cable painted,
// a yarn recoloured and edited, a selection saved as a pattern, an operation's popover, rows
// followed by keyboard on the tracker, the yarn simulation started where the machine allows, the
// display settings) in both themes and in a narrow window, writing screenshots to build/tour/ for a
// person to look at. It asserts only that each step is reached; each behaviour has its own tests.
import { after, before, test } from 'node:test';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { at, frame, openCanvas, run } from './canvas-page.ts';
import {
  launchBrowser,
  recordConsole,
  repoRoot,
  serveBuiltPage,
  type LaunchedBrowser,
  type ServedPage,
} from './harness.ts';
import { showPanelTab } from './panel-tabs-page.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
const folder = join(repoRoot, 'build', 'tour');
const PANEL = 'tesk-properties-panel';

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
  mkdirSync(folder, { recursive: true });
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const field = (page: Page, name: string) => page.locator(`${PANEL} [data-field="${name}"]`);
const palette = (page: Page) => page.locator('tesk-stitch-palette');
const ops = (page: Page) => page.locator('tesk-panel-operations');

/** Types into a field as a user does and commits with Enter. */
async function typeInto(page: Page, input: ReturnType<Page['locator']>, text: string): Promise<void> {
  await input.click({ clickCount: 3 });
  await page.keyboard.press('Control+a');
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  await frame(page);
}

async function clickCell(page: Page, col: number, row: number): Promise<void> {
  const point = await at(page, col, row);
  await page.mouse.click(point.x, point.y);
  await frame(page);
}

/** A marquee drag with the select tool from one cell to another. */
async function select(page: Page, from: [number, number], to: [number, number]): Promise<void> {
  await run(page, 'tesk.canvas.setTool', 'select');
  const a = await at(page, ...from);
  const b = await at(page, ...to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
  await frame(page);
}

async function tour(page: Page, prefix: string): Promise<void> {
  let step = 0;
  const shoot = async (name: string) => {
    await frame(page);
    step += 1;
    await page.screenshot({ path: join(folder, `${prefix}-${String(step).padStart(2, '0')}-${name}.png`) });
  };
  // Chart set-up: a small flat chart typed into the charting tab.
  await showPanelTab(page, 'charting');
  await typeInto(page, field(page, 'cast-on'), '16');
  await typeInto(page, field(page, 'rows'), '12');
  await typeInto(page, field(page, 'gauge-stitches'), '22');
  await page.waitForFunction(() => (globalThis as any).__chart().numRows === 12);
  await shoot('chart-setup');

  // A stitch from its category, painted.
  await palette(page).locator('[data-group="decrease"]').click();
  await palette(page).locator('[data-grid="decrease"] [data-stitch="ssk"]').click();
  await run(page, 'tesk.canvas.setTool', 'stitch-pen');
  await clickCell(page, 9, 0);
  await clickCell(page, 12, 0);
  await shoot('stitch-painted');

  // A custom cable from the builder, painted.
  await palette(page).locator('[data-group="cable"]').click();
  await palette(page).locator('[data-grid="cable"] [data-stitch="2/1 RPC"]').click();
  await typeInto(page, palette(page).locator('[data-field="cable-left"]'), '3');
  await typeInto(page, palette(page).locator('[data-field="cable-right"]'), '2');
  await palette(page).locator('[data-field="hand"]').click();
  await palette(page).locator('[data-field="use-custom"]').click();
  await page.waitForFunction(() => /^3\/2 /.test((globalThis as any).__canvas().activeStitchId ?? ''));
  await shoot('cable-builder');
  await clickCell(page, 10, 2);
  await shoot('cable-painted');

  // Recolour the yarn in use by dragging on the picker's square and hue bar.
  const yarnId = await page.evaluate(() => (globalThis as any).__chart().yarns[0].id as string);
  const yarn = page.locator(`${PANEL} .yarn[data-yarn="${yarnId}"]`);
  await yarn.locator('button.recolor').click();
  const square = (await page.locator('tesk-color-picker .square').boundingBox())!;
  await page.mouse.move(square.x + square.width * 0.8, square.y + square.height * 0.3);
  await page.mouse.down();
  await page.mouse.move(square.x + square.width * 0.6, square.y + square.height * 0.4, { steps: 4 });
  await page.mouse.up();
  const hue = (await page.locator('tesk-color-picker .hue').boundingBox())!;
  await page.mouse.click(hue.x + hue.width * 0.55, hue.y + hue.height / 2);
  await shoot('yarn-picker');
  await page.locator('tesk-color-picker button.close').click();
  await page.locator('tesk-color-picker').waitFor({ state: 'detached' });

  // Rename the yarn and edit its physical model.
  await typeInto(page, yarn.locator('input.name'), 'Sea wool');
  await yarn.locator('button.edit').click();
  const editor = page.locator('morvale-yarn-edit-popover');
  await editor.waitFor();
  await editor.locator('#fiber').selectOption('cotton');
  await shoot('yarn-editor');
  await page.keyboard.press('Escape');
  await editor.waitFor({ state: 'detached' });

  // A selection saved as a pattern, and an operation on it through its popover.
  await showPanelTab(page, 'operations');
  const patterns = ops(page).locator('tesk-section[section-id="ops-patterns"]');
  await patterns.locator('.section-header').click();
  await select(page, [9, 5], [15, 8]);
  await patterns.locator('tolva-button[data-action="new-pattern"]').click();
  await patterns.locator('.pattern-tile[data-selected]').waitFor();
  await shoot('pattern-saved');
  await ops(page).locator('tolva-button[data-op="tesk.selection.fillColor"]').click();
  const fill = page.locator('tesk-ops-popover-body[data-popover="fill-colour"]');
  await fill.waitFor();
  await shoot('operation-popover');
  await page.keyboard.press('Escape');
  await fill.waitFor({ state: 'detached' });

  // Follow rows by keyboard on the tracker tab.
  await showPanelTab(page, 'tracker');
  await page.locator('tesk-panel-tracker #tracker-toggle').click();
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowRight', 'ArrowRight']) await page.keyboard.press(key);
  await shoot('tracker');
  await page.locator('tesk-panel-tracker #tracker-toggle').click();

  // The simulation tab: start the yarn simulation and settle as far as this machine allows.
  await showPanelTab(page, 'simulation');
  await shoot('simulation');
  const sim = (selector: string) => page.locator(`tesk-panel-simulation ${selector}`);
  if (await sim('#sim-start').evaluate((el: any) => el.disabled !== true)) {
    await sim('#sim-start').click();
    await sim('#sim-exit').waitFor();
    await shoot('simulation-started');
    await sim('#sim-exit').click();
    await sim('#sim-start').waitFor();
  }

  // The info tab's display settings.
  await showPanelTab(page, 'info');
  const display = page.locator('tesk-panel-info tesk-section[section-id="display"]');
  if ((await display.getAttribute('collapsed')) !== null) await display.locator('.section-header').click();
  await page.locator('tesk-panel-info #display-rulers').click();
  await shoot('info-display');
}

const runs = [
  { theme: 'light', width: 1280, height: 800 },
  { theme: 'dark', width: 1280, height: 800 },
  { theme: 'light', width: 800, height: 600 },
] as const;

for (const { theme, width, height } of runs) {
  test(`tour of the properties panel, ${theme}, ${width} × ${height}`, async () => {
    const context = await chrome.browser.newContext({ viewport: { width, height } });
    const page = await context.newPage();
    const lines = recordConsole(page);
    try {
      await openCanvas(page, served.origin);
      await page.evaluate(
        (t) => (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand('tesk.view.setTheme', t),
        theme,
      );
      await tour(page, `panel-${theme}-${width}`);
    } catch (error) {
      (error as Error).message += `\npage said:\n${lines.join('\n')}`;
      throw error;
    } finally {
      await context.close();
    }
  });
}
