// Tracker, catalogue and pattern library frame times in headless Chromium at 1280 x 800 over a
// full 1000 x 2000 chart of mixed stitches: input event to the next painted frame (median and
// 95th percentile) for each step of a held ArrowDown on the tracker with the auto camera,
// switching to the tracker and simulation tabs, opening the colour catalogue and scrolling it
// by the wheel, the pattern library with the built-ins and 1000 custom patterns (opening it,
// Custom, paging), and the recovery list of a 1000-pattern file (shown after the file is
// chosen, a row checked, scrolled). Goal: 95th percentile under 16 ms.
// Run (after scripts/build): node --import tsx bench/panels/tracker-library.ts
import { performance } from 'node:perf_hooks';
import type { Page } from 'playwright-core';
import { openCanvas } from '../../web/e2e/canvas-page.ts';
import { serveBuiltPage } from '../../web/e2e/harness.ts';
import { showPanelTab } from '../../web/e2e/panel-tabs-page.ts';
import {
  FRAME_PROBE_SCRIPT,
  buildBenchChart,
  printLatencies,
  rounds,
  takeLatencies,
  launchBenchChromium,
} from './frame-latency.ts';

const REPEATS = 20;
const CUSTOM_PATTERNS = 1000;
const LIBRARY = 'tesk-pattern-library-modal';

const nextFrame = (page: Page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r))));

/** A pattern set of `count` small patterns, as the library exports it. */
function patternSet(count: number, prefix: string): string {
  const stitches = ['knit', 'purl', 'ktbl', 'yo'];
  const patterns = Array.from({ length: count }, (_, i) => ({
    id: `${prefix}-${i + 1}`,
    name: `${prefix} ${i + 1}`,
    block: Array.from({ length: 4 }, (_, r) => Array.from({ length: 4 }, (_, c) => stitches[(i + r * 3 + c) % 4])),
  }));
  return JSON.stringify({ version: 1, patterns });
}

async function tracker(page: Page): Promise<void> {
  await showPanelTab(page, 'tracker');
  await page.click('tesk-panel-tracker #tracker-toggle');
  await nextFrame(page);
  await takeLatencies(page);
  // A held key: the first press, then the keyboard's repeats.
  for (let i = 0; i < REPEATS * 2; i++) {
    await page.keyboard.down('ArrowDown');
    await nextFrame(page);
  }
  await page.keyboard.up('ArrowDown');
  printLatencies('held ArrowDown on the tracker with the auto camera, each step', await takeLatencies(page));
  await page.click('tesk-panel-tracker #tracker-toggle');
  await page.locator('tesk-toolbar').getByRole('button', { name: 'Home' }).click();
}

async function tabs(page: Page): Promise<void> {
  const tab = (id: string) => page.locator(`tesk-properties-panel .strip button[data-tab="${id}"]`);
  for (const id of ['tracker', 'simulation'] as const) {
    const values = await rounds(
      page,
      async () => {
        await tab(id).click();
        await page.waitForSelector(`tesk-panel-${id}`);
      },
      async () => {
        await tab('charting').click();
        await page.waitForSelector('tesk-panel-charting');
      },
      REPEATS,
    );
    printLatencies(`switch from the charting tab to the ${id} tab`, values);
  }
}

async function catalogue(page: Page): Promise<void> {
  await showPanelTab(page, 'charting');
  const opener = page.locator('tesk-panel-charting button.catalog');
  const colours = page.locator('morvale-color-catalog .colors');
  const opened = await rounds(
    page,
    async () => {
      await opener.click();
      await colours.waitFor();
    },
    async () => {
      await page.keyboard.press('Escape');
      await colours.waitFor({ state: 'detached' });
    },
    REPEATS,
  );
  printLatencies('colour catalogue opened from the charting tab', opened);
  await opener.click();
  await colours.waitFor();
  const box = (await colours.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await takeLatencies(page);
  for (let i = 0; i < REPEATS * 2; i++) {
    await page.mouse.wheel(0, i < REPEATS ? 240 : -240);
    await nextFrame(page);
  }
  printLatencies('colour catalogue scrolled by the wheel, each turn', await takeLatencies(page));
  await page.keyboard.press('Escape');
  await colours.waitFor({ state: 'detached' });
}

async function library(page: Page): Promise<void> {
  const stored = performance.now();
  await page.evaluate(
    (text) => (globalThis as any).__kernel.consume({ id: 'TESK_PATTERN_LIBRARY@1' }).import(JSON.parse(text)),
    patternSet(CUSTOM_PATTERNS, 'mine'),
  );
  console.log(`${CUSTOM_PATTERNS} custom patterns stored in ${(performance.now() - stored).toFixed(0)} ms`);
  await showPanelTab(page, 'operations');
  const section = page.locator('tesk-panel-operations tesk-section[section-id="ops-patterns"]');
  if ((await section.getAttribute('collapsed')) !== null) await section.locator('.section-header').click();
  const manage = section.locator('tolva-button[data-action="manage-patterns"]');
  const tiles = page.locator(`${LIBRARY} .pattern-tile`);
  const opened = await rounds(
    page,
    async () => {
      await manage.click();
      await tiles.first().waitFor();
    },
    async () => {
      await page.keyboard.press('Escape');
      await page.locator(LIBRARY).waitFor({ state: 'detached' });
    },
    REPEATS,
  );
  printLatencies(`pattern library opened (81 built-in and ${CUSTOM_PATTERNS} custom patterns)`, opened);

  await manage.click();
  await tiles.first().waitFor();
  const category = (label: string) => page.locator(`${LIBRARY} .category`, { hasText: label });
  const custom = await rounds(
    page,
    async () => {
      await category('Custom').click();
      await nextFrame(page);
    },
    async () => {
      await category('All').click();
      await nextFrame(page);
    },
    REPEATS,
  );
  printLatencies('pattern library: Custom chosen', custom);
  await category('Custom').click();
  const next = page.locator(`${LIBRARY} tolva-button[label="›"]`);
  await takeLatencies(page);
  for (let i = 0; i < REPEATS; i++) {
    await next.click();
    await nextFrame(page);
  }
  printLatencies('pattern library: next page', await takeLatencies(page));

  // Recovery from a file of 1000 patterns, none of them in the library.
  const chooser = page.waitForEvent('filechooser');
  await page.locator(`${LIBRARY} tolva-button[label="Recover from Past Project"]`).click();
  const file = await chooser;
  const chosen = performance.now();
  await file.setFiles({
    name: 'old.set.tesk',
    mimeType: 'application/octet-stream',
    buffer: Buffer.from(patternSet(CUSTOM_PATTERNS, 'old')),
  });
  const rows = page.locator(`${LIBRARY} .recovery-row`);
  await rows.first().waitFor();
  await nextFrame(page);
  console.log(
    `recovery list of ${CUSTOM_PATTERNS} patterns shown ${(performance.now() - chosen).toFixed(0)} ms after the file was chosen`,
  );
  const check = rows.first().locator('tolva-checkbox .control');
  await takeLatencies(page);
  for (let i = 0; i < REPEATS; i++) {
    await check.click();
    await nextFrame(page);
  }
  printLatencies('recovery list: a row checked or unchecked', await takeLatencies(page));
  const list = (await page.locator(`${LIBRARY} .recovery-list`).boundingBox())!;
  await page.mouse.move(list.x + list.width / 2, list.y + list.height / 2);
  await takeLatencies(page);
  for (let i = 0; i < REPEATS; i++) {
    await page.mouse.wheel(0, 400);
    await nextFrame(page);
  }
  printLatencies('recovery list scrolled by the wheel, each turn', await takeLatencies(page));
}

const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
const browser = await launchBenchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.setDefaultTimeout(180_000);
  await openCanvas(page, served.origin);
  await page.evaluate(FRAME_PROBE_SCRIPT);
  const built = performance.now();
  await buildBenchChart(page, 1000, 2000);
  console.log(`chart 1000 x 2000 built in ${(performance.now() - built).toFixed(0)} ms`);
  await page.evaluate(() => (globalThis as any).__latency.watch(['keydown', 'pointerdown', 'wheel']));
  const only = process.env.TESK_BENCH_ROWS?.split(',');
  const rows = { tracker, tabs, catalogue, library };
  for (const [name, row] of Object.entries(rows)) if (only === undefined || only.includes(name)) await row(page);
} finally {
  await browser.close();
  await served.stop();
}
