// A scripted tour of the row tracker, the simulation tab, the display settings and the pattern
// library in both themes: rows and stitch groups followed by keyboard, the yarn simulation
// started and settling as far as this machine's graphics allow, display settings switched, and
// a pattern saved, renamed, exported, deleted and recovered from the exported file. Screenshots
// go to build/tour/ for a person to look at; it asserts only that each step is reached.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { frame, run } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { showPanelTab } from './panel-tabs-page.ts';
import { openTour, select, tourCamera, typeInto } from './tour-page.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
const LIBRARY = 'tesk-pattern-library-modal';

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const tracker = (page: Page, selector: string) => page.locator(`tesk-panel-tracker ${selector}`);
const sim = (page: Page, selector: string) => page.locator(`tesk-panel-simulation ${selector}`);
const libraryButton = (page: Page, label: string) => page.locator(`${LIBRARY} tolva-button[label="${label}"]`);

async function openSection(page: Page, tab: string, id: string): Promise<void> {
  const section = page.locator(`${tab} tesk-section[section-id="${id}"]`);
  if ((await section.getAttribute('collapsed')) !== null) await section.locator('.section-header').click();
}

async function followRows(page: Page, shoot: (name: string) => Promise<void>): Promise<void> {
  await showPanelTab(page, 'tracker');
  await tracker(page, '#tracker-toggle').click();
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowRight', 'ArrowRight']) await page.keyboard.press(key);
  await shoot('tracker-rows');
  await openSection(page, 'tesk-panel-tracker', 'tracker-settings');
  await tracker(page, '#tracker-groups').click();
  await typeInto(page, tracker(page, '#tracker-group-size input'), '4');
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.press('Enter');
  await frame(page);
  assert.match((await tracker(page, '#tracker-position').textContent()) ?? '', /^Row 5 of /);
  await shoot('tracker-groups');
  await tracker(page, '#tracker-toggle').click();
  // The auto camera zoomed in on the row; the toolbar's Home brings the whole chart back.
  await page.locator('tesk-toolbar').getByRole('button', { name: 'Home' }).click();
  await page.waitForFunction(
    () => (globalThis as any).__canvas().zoom === (globalThis as any).__canvas().getHomeZoom(),
  );
}

async function simulate(page: Page, shoot: (name: string) => Promise<void>): Promise<void> {
  await showPanelTab(page, 'simulation');
  await page.waitForFunction(() => (globalThis as any).__service('TESK_SIM_STATE@1').webgpuProbed);
  await shoot('simulation');
  // Without usable graphics the notice says why and Start stays off: the tour ends there.
  if (await sim(page, '#sim-start').evaluate((el: any) => el.disabled === true)) return;
  await sim(page, '#sim-start').click();
  await sim(page, '#sim-exit').waitFor();
  await shoot('simulation-mesh');
  // The settle runs as long as the machine needs; the picture shows how far it got.
  await sim(page, '#sim-settle').click();
  await page.waitForFunction(() => (globalThis as any).__service('TESK_SIM_STATE@1').stage !== 'engaged');
  await shoot('simulation-settling');
  await sim(page, '#sim-exit').click();
  await sim(page, '#sim-start').waitFor();
}

async function displaySettings(page: Page, shoot: (name: string) => Promise<void>): Promise<void> {
  await showPanelTab(page, 'info');
  await openSection(page, 'tesk-panel-info', 'display');
  await page.locator('tesk-panel-info #display-rulers').click();
  await page.locator('tesk-panel-info #display-major-grid').click();
  await shoot('display-settings');
}

async function patternLifecycle(page: Page, shoot: (name: string) => Promise<void>): Promise<void> {
  // Saved from a selection on the operations tab, then the library opened on it.
  await showPanelTab(page, 'operations');
  await openSection(page, 'tesk-panel-operations', 'ops-patterns');
  const patterns = page.locator('tesk-panel-operations tesk-section[section-id="ops-patterns"]');
  await run(page, 'tesk.canvas.setTool', 'stitch-pen');
  await run(page, 'tesk.canvas.setActiveStitch', 'purl');
  for (const [col, row] of [
    [1, 1],
    [2, 2],
    [3, 3],
  ] as const) {
    await page.mouse.click(...(await cellPoint(page, col, row)));
  }
  await select(page, [0, 0], [3, 3]);
  await patterns.locator('tolva-button[data-action="new-pattern"]').click();
  await patterns.locator('.pattern-tile[data-selected]').waitFor();
  await run(page, 'tesk.selection.deselect');
  await patterns.locator('tolva-button[data-action="manage-patterns"]').click();
  const selected = page.locator(`${LIBRARY} .pattern-tile[data-selected]`);
  await selected.waitFor();
  await shoot('library-saved');

  // Renamed by keyboard.
  await libraryButton(page, 'Rename').click();
  const name = page.locator(`${LIBRARY} .rename-field input`);
  await name.click();
  await page.keyboard.press('Control+a');
  await page.keyboard.type('Diagonal purls');
  await page.keyboard.press('Enter');
  await name.waitFor({ state: 'detached' });
  await page.locator(`${LIBRARY} .info-title`, { hasText: 'Diagonal purls' }).waitFor();
  await shoot('library-renamed');

  // Exported as a set file, then deleted after the confirmation.
  const download = page.waitForEvent('download');
  await libraryButton(page, 'Export Custom Set').click();
  const saved = await download;
  const exported = { name: saved.suggestedFilename(), text: readFileSync((await saved.path())!, 'utf8') };
  await libraryButton(page, 'Delete').click();
  const confirm = page.locator('tolva-confirm-dialog');
  await confirm.getByText('Delete "Diagonal purls"? This cannot be undone.').waitFor();
  await shoot('library-delete-confirm');
  await confirm.getByRole('button', { name: 'Delete' }).click();
  await confirm.waitFor({ state: 'detached' });
  await page.locator(`${LIBRARY} .info-empty`).waitFor();

  // Recovered from the exported file: the list shows it missing and checked.
  const chooser = page.waitForEvent('filechooser');
  await libraryButton(page, 'Recover from Past Project').click();
  await (
    await chooser
  ).setFiles({ name: exported.name, mimeType: 'application/octet-stream', buffer: Buffer.from(exported.text) });
  await page.locator(`${LIBRARY} .recovery-row`).first().waitFor();
  await shoot('library-recovery');
  await libraryButton(page, 'Import 1').click();
  await page.locator(`${LIBRARY} .recovery-row`).first().waitFor({ state: 'detached' });
  await page.locator(`${LIBRARY} .pattern-tile-label`, { hasText: 'Diagonal purls' }).waitFor();
  await shoot('library-recovered');
  await page.keyboard.press('Escape');
  await page.locator(LIBRARY).waitFor({ state: 'detached' });
}

async function cellPoint(page: Page, col: number, row: number): Promise<[number, number]> {
  const point = await page.evaluate(([c, r]) => (globalThis as any).__at(c, r) as { x: number; y: number }, [col, row]);
  return [point.x, point.y];
}

for (const theme of ['light', 'dark'] as const) {
  test(`tour of the tracker, simulation, display settings and pattern library, ${theme}`, async () => {
    const context = await chrome.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    page.setDefaultTimeout(Number(process.env.TOUR_TIMEOUT ?? 90_000));
    const lines = recordConsole(page);
    try {
      await openTour(page, served.origin, theme);
      await page.evaluate(() => (globalThis as any).__chart().resize({ castOnWidth: 24, numRows: 16 }));
      const shoot = tourCamera(page, `tracker-${theme}`);
      await followRows(page, shoot);
      await simulate(page, shoot);
      await displaySettings(page, shoot);
      await patternLifecycle(page, shoot);
      assert.deepEqual(
        lines.filter((l) => l.startsWith('pageerror')),
        [],
      );
    } catch (error) {
      (error as Error).message += `\npage said:\n${lines.join('\n')}`;
      throw error;
    } finally {
      await context.close();
    }
  });
}
