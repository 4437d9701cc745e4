// The chart canvas draws its cells two ways: copied from sprites into one pixel layer where
// cells are small and many, and as paths where they are few. Where a cell covers whole device
// pixels both must give the same picture: the built page draws one chart both ways and
// compares every pixel of the cells in view.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  // Software rasterisation, as the desktop webview's canvas: a sprite and the canvas then come
  // from one rasteriser (an emulated GPU's canvas smooths edges its own way).
  chrome = await launchBrowser(['--disable-gpu']);
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

test('sprites and paths draw the same cells, symbols, texts, tints and marks at whole-pixel cell sizes', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await page.goto(`${served.origin}/index.html`);
    await page.waitForFunction(() => (globalThis as { __kernel?: unknown }).__kernel);
    await page.waitForFunction(() => {
      const el = document.querySelector('tesk-app')?.shadowRoot?.querySelector('tesk-chart-canvas') as any;
      return el && !el.needsInitialCenter;
    });
    const seen = await page.evaluate(async () => {
      (globalThis as any).__name ??= (f: unknown) => f;
      const kernel = (globalThis as any).__kernel;
      const el = document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-chart-canvas') as any;
      const chart = kernel.consume({ id: 'TESK_CHART_STATE@1' });
      const commands = kernel.consume({ id: 'SYSTEM_COMMANDS@1' });
      await commands.executeCommand('tesk.view.setSymbolStyle', 'classic');
      const light = chart.yarns[0].id;
      const dark = chart.addYarn({ name: 'Dark', color: '#1d2a44' });
      const stitches = ['knit', 'purl', 'k2tog', 'ssk', 'yo', 'sl1b', 'p2tog', 'knit'];
      chart.batch(() => {
        for (let row = 0; row < chart.numRows; row++) {
          for (let col = 0; col < 20; col++) {
            chart.setStitch(col, row, stitches[(col + row) % stitches.length], (col >> 2) % 2 ? dark : light);
          }
          if (row % 5 === 2) chart.placeCable(20, row, row % 10 === 2 ? '2/2 LC' : '2/1 RPC', dark);
        }
        chart.clearCell(3, 4);
        chart.clearCell(9, 6);
      });
      const draw = (pathCellPx: number) => {
        el.pathCellPx = pathCellPx;
        el.renderCanvas();
        const canvas = el.shadowRoot.querySelector('canvas');
        return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data as Uint8ClampedArray;
      };
      // Compared: the pixels of cells wholly on the canvas (the rasteriser smooths a path cut
      // by the canvas's edge its own way), less each cell's outermost pixels (a symbol's round
      // cap may reach a pixel past its cell, which a sprite cuts off).
      const compare = (label: string) => {
        const pixels = draw(Number.POSITIVE_INFINITY);
        const paths = draw(0);
        const { width, height } = el.shadowRoot.querySelector('canvas');
        const cell = 24 * el.zoom;
        const inner = (at: number, origin: number, size: number) => {
          const local = (((at - origin) % cell) + cell) % cell;
          return local >= 1 && local < cell - 1 && at - local >= 0 && at - local + cell <= size;
        };
        let differ = 0;
        let worst = 0;
        let inked = 0;
        for (let i = 0; i < pixels.length; i += 4) {
          if (pixels[i + 3]! > 0) inked++;
          const x = (i / 4) % width;
          const y = Math.floor(i / 4 / width);
          if (!inner(x, el.panX + 32 * el.zoom, width) || !inner(y, el.panY + 32 * el.zoom, height)) continue;
          for (let k = i; k < i + 4; k++) {
            const d = Math.abs(pixels[k]! - paths[k]!);
            if (d > 2) differ++;
            worst = Math.max(worst, d);
          }
        }
        return { label, differ, worst, inked };
      };
      const results = [];
      for (const [zoom, textMode] of [
        [1, false],
        [0.5, false],
        [1, true],
      ] as const) {
        window.dispatchEvent(new CustomEvent('tesk-text-mode-changed', { detail: { textMode } }));
        el.zoom = zoom;
        el.panX = 120;
        el.panY = 40;
        results.push(compare(`zoom ${zoom}${textMode ? ', text mode' : ''}`));
      }
      const problems = chart.chartProblems().length;
      return { results, problems };
    });
    assert.ok(seen.problems > 0, 'the chart has problem marks');
    for (const result of seen.results) {
      assert.ok(result.inked > 100_000, `${result.label}: the chart fills the view`);
      assert.equal(result.differ, 0, `${result.label}: ${result.differ} channels differ, by up to ${result.worst}`);
    }
  } finally {
    await page.close();
  }
});
