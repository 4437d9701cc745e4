// Yarn view figures in headless Chromium, whose WebGL2 runs on SwiftShader (a CPU renderer):
// at 1280 x 800 and a device pixel ratio of 1, a 20 x 20 swatch, settled and shown with
// occlusion and outlines on. Prints, beside the 100 ms goal:
// - the orbit frame: the camera turns one step before every frame, as a drag does, so the
//   view draws what it draws while the camera moves;
// - the resting frame: the view redrawn long after the last camera change (the full picture);
// - the frames drawn in one idle second (the goal: none).
// Each frame ends with a one-pixel read so its rasterisation is counted.
// Run after scripts/build: node --import tsx bench/yarn-view/yarn-view.ts
import { launchBrowser, serveBuiltPage } from '../../web/e2e/harness.ts';
import { openViewerPage, enterSwatch } from '../../web/e2e/yarn-viewer-page.ts';
import { run } from '../../web/e2e/canvas-page.ts';

const GOAL_MS = 100;
const FRAMES = 20;
const SWATCH = 20;

function quantile(values: readonly number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
}

function line(label: string, values: readonly number[]): string {
  const median = quantile(values, 0.5);
  const p95 = quantile(values, 0.95);
  const verdict = p95 < GOAL_MS ? 'within' : 'over';
  return `${label}: median ${median.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms (${verdict} the ${GOAL_MS} ms goal), ${values.length} frames`;
}

const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
const chrome = await launchBrowser();
try {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
  await openViewerPage(page, served.origin);
  await enterSwatch(page, SWATCH, SWATCH);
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
    const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
    const timed = (step: () => void) => {
      const t0 = performance.now();
      step();
      view.draw();
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      return performance.now() - t0;
    };
    const orbit = async () => {
      const times: number[] = [];
      for (let i = 0; i < frames; i++) times.push(timed(() => view.cameraChanged(view.camera.orbit(4, 0))));
      return times;
    };
    const resting = async () => {
      const times: number[] = [];
      for (let i = 0; i < frames; i++) {
        // Well past the last camera change, as after the user lets go.
        await sleep(300);
        times.push(timed(() => view.markDirty()));
      }
      return times;
    };
    await orbit();
    const moving = await orbit();
    const rest = await resting();
    await sleep(300);
    view.draw();
    const drawnBefore = view.framesDrawn;
    await sleep(1000);
    return {
      points: viewer.session.cachedCenterlines.positions.length / 3,
      size: [gl.drawingBufferWidth, gl.drawingBufferHeight],
      renderer: String(gl.getParameter(gl.getExtension('WEBGL_debug_renderer_info')!.UNMASKED_RENDERER_WEBGL)),
      moving,
      rest,
      idle: view.framesDrawn - drawnBefore,
    };
  }, FRAMES);
  console.log(`${SWATCH} x ${SWATCH} swatch, ${figures.points} yarn points, ${figures.size.join(' x ')} px`);
  console.log(`renderer: ${figures.renderer}`);
  console.log(`  ${line('orbit frame', figures.moving)}`);
  console.log(`  ${line('resting frame', figures.rest)}`);
  console.log(`  frames drawn in one idle second: ${figures.idle}`);
  await page.close();
} finally {
  await chrome.close();
  await served.stop();
}
