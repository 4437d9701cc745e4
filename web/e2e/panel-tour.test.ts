// A scripted tour through the properties panel (chart set-up with the extra columns cleared as a
// knitter does, a stitch and a custom cable painted, a yarn recoloured and edited, a selection
// saved as a pattern and filled in elsewhere, each operation run through its button or popover,
// the pattern library opened, the yarn simulation started) in both themes and in a narrow
// window, writing screenshots to build/tour/ for a person to look at. It asserts only that each
// step is reached; each behaviour has its own tests.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { frame, run } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { showPanelTab } from './panel-tabs-page.ts';
import { clickCell, openTour, problemTexts, select, tourCamera, typeInto } from './tour-page.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
const PANEL = 'tesk-properties-panel';

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const field = (page: Page, name: string) => page.locator(`${PANEL} [data-field="${name}"]`);
const palette = (page: Page) => page.locator('tesk-stitch-palette');
const ops = (page: Page) => page.locator('tesk-panel-operations');
const popover = (page: Page, id: string) => page.locator(`tesk-ops-popover-body[data-popover="${id}"]`);

async function submit(page: Page, id: string, submitId: string): Promise<void> {
  await popover(page, id).locator(`[data-submit="${submitId}"]`).click();
  await popover(page, id).waitFor({ state: 'detached' });
  await frame(page);
}

/** Runs an action and waits until the chart has changed. */
async function changes(page: Page, act: () => Promise<void>): Promise<void> {
  const before = await page.evaluate(() => (globalThis as any).__chart().revision as number);
  await act();
  await page.waitForFunction((r) => (globalThis as any).__chart().revision !== r, before);
}

async function tour(page: Page, shoot: (name: string) => Promise<void>): Promise<void> {
  // Chart set-up typed into the charting tab. A smaller Cast On leaves the columns beyond it
  // above the first row; the knitter selects them and presses Delete.
  await showPanelTab(page, 'charting');
  await typeInto(page, field(page, 'cast-on'), '16');
  await typeInto(page, field(page, 'rows'), '16');
  await typeInto(page, field(page, 'gauge-stitches'), '22');
  await page.waitForFunction(() => (globalThis as any).__chart().numRows === 16);
  const wide = await page.evaluate(() => (globalThis as any).__chart().numStitches as number);
  await select(page, [16, 1], [wide - 1, 15]);
  await page.keyboard.press('Delete');
  await page.keyboard.press('d');
  await frame(page);
  assert.deepEqual(await problemTexts(page), [], 'the cleared columns leave no problem');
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
  await clickCell(page, 6, 2);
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

  // The cable's rows saved as a pattern, then filled into a selection elsewhere.
  await showPanelTab(page, 'operations');
  const patterns = ops(page).locator('tesk-section[section-id="ops-patterns"]');
  if ((await patterns.getAttribute('collapsed')) !== null) await patterns.locator('.section-header').click();
  await select(page, [0, 1], [15, 3]);
  await patterns.locator('tolva-button[data-action="new-pattern"]').click();
  await patterns.locator('.pattern-tile[data-selected]').waitFor();
  await shoot('pattern-saved');
  await select(page, [0, 5], [15, 10]);
  await changes(page, () => patterns.locator('tolva-button[data-action="fill-pattern"]').click());
  await shoot('pattern-filled');

  // Each operation on a plain square of the chart: the four buttons, then the four popovers.
  const opButton = (command: string) => ops(page).locator(`tolva-button[data-op="tesk.selection.${command}"]`);
  await select(page, [0, 15], [4, 11]);
  await changes(page, () => opButton('flipSide').click());
  // On a square of one stitch these change nothing to see; they run all the same.
  for (const op of ['flipRows', 'reverseColumns', 'rotate']) {
    await opButton(op).click();
    await frame(page);
  }
  await opButton('shift').click();
  await popover(page, 'shift').locator('[data-axis="cols"]').click();
  await typeInto(page, popover(page, 'shift').locator('[data-field="shift-amount"]'), '2');
  await popover(page, 'shift').waitFor();
  await shoot('operation-shift');
  await submit(page, 'shift', 'shift');
  await opButton('fillStitch').click();
  await popover(page, 'fill-stitch').locator('[data-stitch="purl"]').click();
  await shoot('operation-fill-stitch');
  await submit(page, 'fill-stitch', 'fill-stitch');
  await opButton('fillColor').click();
  await popover(page, 'fill-colour').locator('[data-field="fill-palette"] [data-color="#1e88e5"]').click();
  await shoot('operation-fill-colour');
  await submit(page, 'fill-colour', 'fill-colour');
  await opButton('replace').click();
  await popover(page, 'replace').locator('[data-mode="stitch"]').click();
  await popover(page, 'replace').locator('[data-field="replace-to"] [data-stitch="ktbl"]').click();
  await shoot('operation-replace');
  await submit(page, 'replace', 'replace-stitch');
  await shoot('operations-done');

  // The pattern library, opened on the saved pattern from the operations tab.
  await patterns.locator('tolva-button[data-action="manage-patterns"]').click();
  await page.locator('tesk-pattern-library-modal .pattern-tile[data-selected]').waitFor();
  await shoot('pattern-library');
  await page.keyboard.press('Escape');
  await page.locator('tesk-pattern-library-modal').waitFor({ state: 'detached' });

  // The yarn simulation started on the chart, where this machine's graphics allow.
  await run(page, 'tesk.selection.deselect');
  await showPanelTab(page, 'simulation');
  await page.waitForFunction(() => (globalThis as any).__service('TESK_SIM_STATE@1').webgpuProbed);
  assert.deepEqual(await problemTexts(page), [], 'the chart can be simulated');
  const sim = (selector: string) => page.locator(`tesk-panel-simulation ${selector}`);
  await shoot('simulation');
  if (await sim('#sim-start').evaluate((el: any) => el.disabled !== true)) {
    await sim('#sim-start').click();
    await sim('#sim-exit').waitFor();
    await shoot('simulation-started');
    await sim('#sim-exit').click();
    await sim('#sim-start').waitFor();
  }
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
    page.setDefaultTimeout(Number(process.env.TOUR_TIMEOUT ?? 90_000));
    const lines = recordConsole(page);
    try {
      await openTour(page, served.origin, theme);
      await tour(page, tourCamera(page, `panel-${theme}-${width}`));
    } catch (error) {
      (error as Error).message += `\npage said:\n${lines.join('\n')}`;
      throw error;
    } finally {
      await context.close();
    }
  });
}
