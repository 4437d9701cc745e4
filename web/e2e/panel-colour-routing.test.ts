// Where a colour picked in the colour catalogue goes, by real mouse input in the built page:
// opened from the fill-colour or replace popover it becomes that popover's colour (the active
// colour stays) and the popover comes back; opened from the charting tab's Catalog button it
// becomes the active colour. Closed without a pick, it gives the popover back.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { at, frame, openCanvas, run } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { openPanelTab, settled } from './panel-ops-page.ts';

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

const CATALOG = 'tesk-color-catalog-modal';
const popover = (page: Page, id: string) => page.locator(`tesk-ops-popover-body[data-popover="${id}"]`);
const activeColour = (page: Page) =>
  page.locator('tesk-properties-panel').evaluate((panel) => (panel as unknown as { activeColor: string }).activeColor);
/** The yarn colours of row `r`, columns 0 to 3. */
const colours = (page: Page, r: number) =>
  page.evaluate((rowIndex) => {
    const chart = (globalThis as any).__chart();
    const out: string[] = [];
    for (let c = 0; c < 4; c++) {
      const cell = chart.getCell(c, rowIndex);
      out.push(cell.type === 'stitch' ? chart.yarns.find((y: { id: string }) => y.id === cell.yarnId).color : '-');
    }
    return out.join(' ');
  }, r);

/** Picks the Blue family's colour at `index` in the open catalogue and answers it. */
async function pickFromCatalog(page: Page, index = 3): Promise<string> {
  await page.locator(`${CATALOG} .swatch`).first().waitFor();
  await page.locator(`${CATALOG} .family[data-family="Blue"]`).click();
  // The family list scrolls the colours smoothly: the swatch is clicked once they stand still,
  // or a slow machine's click lands on whatever colour scrolls under the pointer.
  await page.locator(`${CATALOG} .colors`).evaluate(async (area) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    let still = 0;
    for (let last = area.scrollTop; still < 3; ) {
      await frame();
      still = area.scrollTop === last ? still + 1 : 0;
      last = area.scrollTop;
    }
  });
  const swatch = page.locator(`${CATALOG} .group[data-family="Blue"] .swatch`).nth(index);
  const colour = (await swatch.getAttribute('title'))!;
  assert.match(colour, /^#[0-9a-f]{6}$/);
  await swatch.click();
  await page.locator(`${CATALOG} .swatch`).first().waitFor({ state: 'hidden' });
  await frame(page);
  return colour;
}

async function selectRows(page: Page): Promise<void> {
  assert.equal(await run(page, 'tesk.canvas.setTool', 'select'), 'ok');
  const a = await at(page, 0, 0);
  const b = await at(page, 3, 1);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
  await frame(page);
}

test('a catalogue pick goes to the popover that opened it, or to the active colour from the charting tab', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 900 } });
  const lines = recordConsole(page);
  try {
    await openCanvas(page, served.origin);
    await page.evaluate(() => {
      const chart = (globalThis as any).__chart();
      const yarn = chart.yarns[0].id;
      chart.batch(() => {
        for (let r = 0; r < 2; r++) for (let c = 0; c < 4; c++) chart.setStitch(c, r, 'knit', yarn);
      });
    });
    const before = await colours(page, 0);
    await openPanelTab(page, 'operations');
    await selectRows(page);
    const active = await activeColour(page);

    // Fill colour: the catalogue replaces the popover, its pick comes back as the fill colour.
    const ops = page.locator('tesk-panel-operations');
    await ops.locator('tolva-button[data-op="tesk.selection.fillColor"]').click();
    await popover(page, 'fill-colour').locator('[data-field="fill-catalog"]').click();
    await popover(page, 'fill-colour').waitFor({ state: 'detached' });
    // Closed without a pick, the catalogue gives the popover back.
    await page.locator(`${CATALOG} .swatch`).first().waitFor();
    await page.keyboard.press('Escape');
    await page.locator(`${CATALOG} .swatch`).first().waitFor({ state: 'hidden' });
    await popover(page, 'fill-colour').waitFor();
    await popover(page, 'fill-colour').locator('[data-field="fill-catalog"]').click();
    await popover(page, 'fill-colour').waitFor({ state: 'detached' });
    const fill = await pickFromCatalog(page);
    await popover(page, 'fill-colour').waitFor();
    assert.equal(await activeColour(page), active, 'the active colour stays');
    await popover(page, 'fill-colour').locator('[data-submit="fill-colour"]').click();
    await popover(page, 'fill-colour').waitFor({ state: 'detached' });
    const filled = `${fill} ${fill} ${fill} ${fill}`;
    assert.equal(
      await settled(
        () => colours(page, 0),
        (v) => v === filled,
      ),
      filled,
    );
    assert.notEqual(before, await colours(page, 0));

    // Replace: the pick becomes the colour the filled one is replaced with.
    await ops.locator('tolva-button[data-op="tesk.selection.replace"]').click();
    await popover(page, 'replace').locator('[data-mode="colour"]').click();
    await popover(page, 'replace').locator(`[data-field="replace-yarns"] [data-color="${fill}"]`).waitFor();
    await popover(page, 'replace').locator('[data-field="replace-catalog"]').click();
    await popover(page, 'replace').waitFor({ state: 'detached' });
    // The same family's first colour, so the replacement differs from the fill.
    const replacement = await pickFromCatalog(page, 0);
    assert.notEqual(replacement, fill);
    await popover(page, 'replace').waitFor();
    assert.equal(await activeColour(page), active, 'the active colour stays');
    await popover(page, 'replace').locator('[data-submit="replace-colour"]').click();
    await popover(page, 'replace').waitFor({ state: 'detached' });
    const replaced = `${replacement} ${replacement} ${replacement} ${replacement}`;
    assert.equal(
      await settled(
        () => colours(page, 1),
        (v) => v === replaced,
      ),
      replaced,
    );

    // From the charting tab the pick is the active colour, and no popover opens.
    await openPanelTab(page, 'charting');
    await page.locator('tesk-properties-panel .active-color .catalog').click();
    const picked = await pickFromCatalog(page);
    for (let turn = 0; turn < 50 && (await activeColour(page)) !== picked; turn++) await frame(page);
    assert.equal(await activeColour(page), picked);
    assert.equal(await page.locator('tesk-ops-popover-body').count(), 0);
    assert.equal(await colours(page, 1), `${replacement} ${replacement} ${replacement} ${replacement}`);
    assert.deepEqual(
      lines.filter((line) => line.startsWith('pageerror')),
      [],
    );
  } catch (error) {
    throw new Error(`${(error as Error).message}\npage said:\n${lines.join('\n')}`, { cause: error });
  } finally {
    await page.close();
  }
});
