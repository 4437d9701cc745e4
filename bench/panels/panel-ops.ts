// Stitch palette and operations tab frame times in headless Chromium at 1280 x 800 over a full
// 1000 x 2000 chart of mixed stitches: input event to the next painted frame (median and 95th
// percentile) for opening the palette's Cable category (presets and builder) and the
// fill-stitch popover (every library glyph). Goal: 95th percentile under 16 ms.
// Run (after scripts/build): node --import tsx bench/panels/panel-ops.ts
import { performance } from 'node:perf_hooks';
import { openCanvas, run } from '../../web/e2e/canvas-page.ts';
import { serveBuiltPage } from '../../web/e2e/harness.ts';
import { openPanelTab } from '../../web/e2e/panel-ops-page.ts';
import { FRAME_PROBE_SCRIPT, buildBenchChart, printLatencies, rounds, launchBenchChromium } from './frame-latency.ts';

const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
const browser = await launchBenchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await openCanvas(page, served.origin);
  await page.evaluate(FRAME_PROBE_SCRIPT);
  const built = performance.now();
  await buildBenchChart(page, 1000, 2000);
  console.log(`chart 1000 x 2000 built in ${(performance.now() - built).toFixed(0)} ms`);
  await page.evaluate(() => (globalThis as any).__latency.watch());

  await openPanelTab(page, 'charting');
  const group = (id: string) => page.locator(`tesk-stitch-palette [data-group="${id}"]`);
  const cable = await rounds(
    page,
    async () => {
      await group('cable').click();
      await page.locator('tesk-stitch-palette [data-field="cable-id"]').waitFor();
    },
    () => group('recent').click(),
  );
  printLatencies('Cable category opened by a click', cable);
  const even = await rounds(
    page,
    () => group('even').click(),
    () => group('recent').click(),
  );
  printLatencies('Even category opened by a click, for comparison', even);

  await openPanelTab(page, 'operations');
  const selected = await run(page, 'tesk.selection.all');
  if (selected !== 'ok') throw new Error(`Select All: ${selected}`);

  const fillStitch = page.locator('tesk-panel-operations tolva-button[data-op="tesk.selection.fillStitch"]');
  const body = page.locator('tesk-ops-popover-body[data-popover="fill-stitch"]');
  const glyphs = await (async () => {
    await fillStitch.click();
    await body.waitFor();
    const count = await body.locator('.cell').count();
    await fillStitch.click();
    await body.waitFor({ state: 'detached' });
    return count;
  })();
  const popover = await rounds(
    page,
    async () => {
      await fillStitch.click();
      await body.waitFor();
    },
    async () => {
      await fillStitch.click();
      await body.waitFor({ state: 'detached' });
    },
  );
  printLatencies(`fill-stitch popover opened by a click (${glyphs} cells)`, popover);
} finally {
  await browser.close();
  await served.stop();
}
