// Yarn view figures in headless Chromium (WebGL2 on SwiftShader, a CPU renderer, so the
// figures are relative): at 1280 x 800 and a device pixel ratio of 1, swatches whose yarn has
// about 20k and 100k points, settled (accepted after one frame) and shown through the deferred
// path with occlusion and outlines on, orbited one step per frame. Each frame ends with a
// one-pixel read so its rasterisation is counted. Prints the median and 95th percentile frame
// time and their ratio to the 16 ms goal, the same with occlusion off, and the frames drawn
// over a second of idling (the goal: none).
// Run after scripts/build: node --import tsx bench/yarn-view/yarn-view.ts
import { launchBrowser, serveBuiltPage } from '../../web/e2e/harness.ts';
import { openViewerPage, enterSwatch } from '../../web/e2e/yarn-viewer-page.ts';
import { run } from '../../web/e2e/canvas-page.ts';

const BUDGET_MS = 16;
const FRAMES = 20;

function quantile(values: readonly number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
}

function line(label: string, values: readonly number[]): string {
  const median = quantile(values, 0.5);
  const p95 = quantile(values, 0.95);
  return `${label}: median ${median.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms (${(p95 / BUDGET_MS).toFixed(1)} x the 16 ms goal), ${values.length} frames`;
}

const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
const chrome = await launchBrowser();
try {
  for (const [width, rows] of [
    [22, 22],
    [50, 50],
  ] as const) {
    const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
    await openViewerPage(page, served.origin);
    // The panel's other parts stay out of the way: the view takes the whole page.
    await enterSwatch(page, width, rows);
    await run(page, 'tesk.sim.relax.run');
    // A plain swatch may settle in its first frame; otherwise the first frame is accepted.
    await page.waitForFunction(
      () => (globalThis as any).__sim().yarnView || (globalThis as any).__viewer().session.settle.frameCount > 0,
      undefined,
      { timeout: 600_000 },
    );
    if (await page.evaluate(() => (globalThis as any).__sim().stage === 'relaxing')) {
      await run(page, 'tesk.sim.relax.accept');
    }
    await page.waitForFunction(() => (globalThis as any).__sim().yarnView, undefined, { timeout: 600_000 });
    const figures = await page.evaluate(async (frames) => {
      const viewer = (globalThis as any).__viewer();
      const view = viewer.view;
      const gl = view.gl() as WebGL2RenderingContext;
      const pixel = new Uint8Array(4);
      const measure = (ao: boolean) => {
        view.aoEnabled = ao;
        const times: number[] = [];
        for (let i = 0; i < frames; i++) {
          const t0 = performance.now();
          view.camera.orbit(4, 0);
          view.markDirty();
          view.draw();
          gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
          times.push(performance.now() - t0);
        }
        return times;
      };
      measure(true);
      const withAo = measure(true);
      const withoutAo = measure(false);
      view.aoEnabled = true;
      const drawnBefore = view.framesDrawn;
      await new Promise((resolve) => setTimeout(resolve, 1000));
      return {
        points: viewer.session.cachedCenterlines.positions.length / 3,
        size: [gl.drawingBufferWidth, gl.drawingBufferHeight],
        withAo,
        withoutAo,
        idle: view.framesDrawn - drawnBefore,
      };
    }, FRAMES);
    console.log(`${width} x ${rows} swatch, ${figures.points} yarn points, ${figures.size.join(' x ')} px:`);
    console.log(`  ${line('occlusion and outlines on', figures.withAo)}`);
    console.log(`  ${line('occlusion off', figures.withoutAo)}`);
    console.log(`  frames drawn in one idle second: ${figures.idle}`);
    await page.close();
  }
} finally {
  await chrome.close();
  await served.stop();
}
