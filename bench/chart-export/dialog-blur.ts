// What a blurred dialog backdrop costs a frame in headless Chromium, composited on its software
// GPU (SwiftShader) and by its software compositor, at 1280 x 800: the median frame interval
// with a full-window glass dialog (backdrop blur 4 px, card blur 16 px) beside the same dialog
// without blur, and what the dialogs' own probe (web/tolva/base/backdrop-blur.ts) decides on the
// built page. Above a frame (16.7 ms) the dialogs take the opaque surface.
// Run: node --import tsx bench/chart-export/dialog-blur.ts   (needs build/tesk-serve)
import { launchBrowser, serveBuiltPage } from '../../web/e2e/harness.ts';
import { openApp } from '../../web/e2e/modal-page.ts';

const PAGE = `<!doctype html><body style="margin:0;font:16px sans-serif">
${'<p>Cast On · Finished size · Dec · Inc · the panel and the chart behind a dialog</p>'.repeat(60)}
<div id="backdrop" style="position:fixed;inset:0;background:rgba(0,0,0,0.6)">
  <div id="card" style="position:absolute;left:200px;top:100px;width:880px;height:600px;background:rgba(255,255,255,0.8)"></div>
</div></body>`;

const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
try {
  for (const compositing of ['gpu', 'software'] as const) {
    const chrome = await launchBrowser([], { compositing });
    try {
      const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
      await page.setContent(PAGE);
      const medians = (await page.evaluate(`(async () => {
        const frame = () => new Promise(requestAnimationFrame);
        const median = async (n) => {
          const intervals = [];
          let last = await frame();
          for (let i = 0; i < n; i++) {
            // A change every frame, so each frame is drawn anew, as under an animated dialog.
            document.body.style.paddingTop = (i % 2) + 'px';
            const now = await frame();
            intervals.push(now - last);
            last = now;
          }
          return intervals.sort((a, b) => a - b)[n >> 1];
        };
        const set = (blur) => {
          document.getElementById('backdrop').style.backdropFilter = blur ? 'blur(4px)' : 'none';
          document.getElementById('card').style.backdropFilter = blur ? 'blur(16px)' : 'none';
        };
        const out = { plain: [], blurred: [] };
        for (let round = 0; round < 3; round++) {
          set(false); out.plain.push(await median(12));
          set(true); out.blurred.push(await median(12));
        }
        return out;
      })()`)) as { plain: number[]; blurred: number[] };
      const mid = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1]!;
      // The probe on the built page, opening the save dialog.
      const app = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
      await openApp(app, served.origin);
      await app.evaluate(() => (globalThis as any).__service('TESK_SAVE_MODAL@1').show());
      await app.waitForFunction(() => (window as any)[Symbol.for('tolva.backdrop-support')]?.settled === true);
      const probe = (await app.evaluate(() => {
        const support = (window as any)[Symbol.for('tolva.backdrop-support')];
        return { surface: support.surface, cost: support.blurCostMs };
      })) as { surface: string; cost: number | null };
      console.log(
        `chromium, ${compositing === 'gpu' ? 'SwiftShader GPU' : 'software compositor'}: frame ${mid(medians.plain).toFixed(1)} ms without blur, ` +
          `${mid(medians.blurred).toFixed(1)} ms with (blur adds ${(mid(medians.blurred) - mid(medians.plain)).toFixed(1)} ms; budget 16.7); ` +
          `the dialogs' probe: +${probe.cost?.toFixed(1) ?? '?'} ms, ${probe.surface} surface`,
      );
    } finally {
      await chrome.close();
    }
  }
} finally {
  await served.stop();
}
