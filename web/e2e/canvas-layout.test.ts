// The chart canvas's place in the window, driven with real input: a window resize keeps the
// chart where it was relative to the room's centre, the toolbar never covers a cell, and a pen
// or eraser press whose command fails shows its message without an unhandled rejection.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { at, frame, openCanvas, run } from './canvas-page.ts';
import { launchBrowser, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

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

/** The chart's centre relative to the centre of the canvas's room (clear of the toolbar and the
 *  panel's tab strip), and the toolbar's right edge
 *  against the chart's left edge, in client px. */
const layout = (page: Page) =>
  page.evaluate(() => {
    const el = (globalThis as any).__canvas();
    const rect = el.getBoundingClientRect();
    const content = el.getContentSize();
    const inset = el.leftInset();
    const end = el.roomRightInset();
    const toolbar = (globalThis as any).__service('UI_REGISTRY@1').getComponentInstance('tesk-toolbar');
    const bar = toolbar.getBoundingClientRect();
    return {
      dx: rect.left + el.panX + (content.width * el.zoom) / 2 - (rect.left + inset + (rect.width - inset - end) / 2),
      dy: rect.top + el.panY + (content.height * el.zoom) / 2 - (rect.top + rect.height / 2),
      zoom: el.zoom as number,
      toolbarRight: bar.right,
    };
  });

const settle = async (page: Page) => {
  await frame(page);
  await frame(page);
};

const homeZoom = (page: Page) => page.evaluate(() => (globalThis as any).__canvas().getHomeZoom() as number);

test('a window resize fits a view nobody moved to the new window, and keeps a moved one where it was', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 800, height: 600 } });
  try {
    await openCanvas(page, served.origin);
    const home = await layout(page);
    assert.ok(Math.abs(home.dx) <= 1 && Math.abs(home.dy) <= 1, JSON.stringify(home));

    // The window grows (a desktop window opened at its smallest, then maximised): the chart
    // is fitted again, larger, and stays centred.
    await page.setViewportSize({ width: 1280, height: 800 });
    await settle(page);
    const larger = await layout(page);
    assert.equal(larger.zoom, await homeZoom(page), 'the grown window shows the home view of its size');
    assert.ok(larger.zoom > home.zoom, `the chart is drawn larger: ${home.zoom} -> ${larger.zoom}`);
    assert.ok(Math.abs(larger.dx) <= 1 && Math.abs(larger.dy) <= 1, JSON.stringify(larger));

    await page.setViewportSize({ width: 1000, height: 640 });
    await settle(page);
    const smaller = await layout(page);
    assert.equal(smaller.zoom, await homeZoom(page), 'a smaller window fits the chart again too');
    assert.ok(Math.abs(smaller.dx) <= 1 && Math.abs(smaller.dy) <= 1, JSON.stringify(smaller));

    // A middle-button drag pans; the offset from the centre survives the next resize.
    const start = await at(page, 4, 4);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down({ button: 'middle' });
    await page.mouse.move(start.x - 60, start.y + 40, { steps: 4 });
    await page.mouse.up({ button: 'middle' });
    await settle(page);
    const panned = await layout(page);
    assert.ok(Math.abs(panned.dx + 60) <= 2 && Math.abs(panned.dy - 40) <= 2, JSON.stringify(panned));
    await page.setViewportSize({ width: 1280, height: 800 });
    await settle(page);
    const back = await layout(page);
    assert.equal(back.zoom, panned.zoom, 'a moved view keeps its zoom');
    assert.ok(Math.abs(back.dx - panned.dx) <= 1 && Math.abs(back.dy - panned.dy) <= 1, JSON.stringify(back));
  } finally {
    await page.close();
  }
});

test('the toolbar never covers a cell: the room starts at its real edge, at each window size and on a right-to-left page', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await openCanvas(page, served.origin);
    for (const size of [
      { width: 1280, height: 800 },
      { width: 760, height: 600 },
    ]) {
      await page.setViewportSize(size);
      await settle(page);
      // The toolbar's Home button brings the home view of this window size.
      await page.locator('tesk-toolbar').getByRole('button', { name: 'Home' }).click();
      await page.waitForFunction(
        () => (globalThis as any).__canvas().zoom === (globalThis as any).__canvas().getHomeZoom(),
      );
      await settle(page);
      const home = await layout(page);
      const firstCell = await at(page, 0, 0);
      const zoom = home.zoom;
      assert.ok(
        firstCell.x - 12 * zoom >= home.toolbarRight,
        `${size.width} px: the first column starts at ${firstCell.x - 12 * zoom}, the toolbar ends at ${home.toolbarRight}`,
      );
      await page.screenshot({ path: `build/canvas-layout-${size.width}.png` });
    }
    // On a right-to-left page the toolbar stands at the right: the room ends at its left edge.
    await page.evaluate(() => document.documentElement.setAttribute('dir', 'rtl'));
    await settle(page);
    await page.locator('tesk-toolbar').getByRole('button', { name: 'Home' }).click();
    await page.waitForFunction(
      () => (globalThis as any).__canvas().zoom === (globalThis as any).__canvas().getHomeZoom(),
    );
    await settle(page);
    const mirrored = await page.evaluate(() => {
      const el = (globalThis as any).__canvas();
      const rect = el.getBoundingClientRect();
      const bar = (globalThis as any).__service('UI_REGISTRY@1').getComponentInstance('tesk-toolbar');
      const content = el.getContentSize();
      const roomRight = rect.right - el.rightInset();
      return {
        chartLeft: rect.left + el.panX,
        chartRight: rect.left + el.panX + content.width * el.zoom,
        roomRight,
        barLeft: bar.getBoundingClientRect().left as number,
        dx: rect.left + el.panX + (content.width * el.zoom) / 2 - (rect.left + (roomRight - rect.left) / 2),
        leftInset: el.leftInset() as number,
      };
    });
    assert.equal(mirrored.leftInset, 0, JSON.stringify(mirrored));
    assert.ok(mirrored.roomRight <= mirrored.barLeft, JSON.stringify(mirrored));
    assert.ok(mirrored.chartRight <= mirrored.barLeft, JSON.stringify(mirrored));
    assert.ok(Math.abs(mirrored.dx) <= 1, JSON.stringify(mirrored));
  } finally {
    await page.close();
  }
});

test('a pen press in insert mode or an eraser press in remove mode that fails shows its message', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await openCanvas(page, served.origin);
    const cases = [
      {
        mode: ['setPenMode', 'insert'],
        tool: 'stitch-pen',
        // A stitch the library no longer holds.
        arrange: () => {
          (globalThis as any).__canvas().pen.activeStitchId = 'gone-stitch';
        },
        message: 'Unknown stitch id: gone-stitch',
      },
      {
        mode: ['setEraseMode', 'remove'],
        tool: 'erase',
        arrange: () => {
          (globalThis as any).__chart().deleteStitchInRow = () => {
            throw new Error('This row cannot lose a stitch.');
          };
        },
        message: 'This row cannot lose a stitch.',
      },
    ] as const;
    for (const { mode, tool, arrange, message } of cases) {
      await page.evaluate(([call, value]) => (globalThis as any).__service('TESK_TOOL_MODES@1')[call](value), mode);
      assert.equal(await run(page, 'tesk.canvas.setTool', tool), 'ok');
      await page.evaluate(arrange);
      const target = await at(page, 5, 5);
      await page.mouse.click(target.x, target.y);
      await page.locator('body > tolva-snackbar .note', { hasText: message }).waitFor();
    }
    await page.screenshot({ path: 'build/canvas-failed-press.png' });
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

test("each tool shows its own pointer over the chart, and the page's default elsewhere", async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await openCanvas(page, served.origin);
    await page.waitForFunction(() =>
      (document.querySelector('tesk-app') as any).registry.tryConsume({ id: 'CURSOR_MANAGER@1' }),
    );
    const pointer = () =>
      page.evaluate(() => getComputedStyle((globalThis as any).__canvas().shadowRoot.querySelector('canvas')).cursor);
    const cell = await at(page, 6, 6);
    for (const [tool, cursor] of [
      ['select', 'crosshair'],
      ['stamp', 'copy'],
      ['insert-row', 'cell'],
      ['insert-col', 'cell'],
      ['delete-row', 'pointer'],
      ['delete-col', 'pointer'],
      ['pan', 'grab'],
      ['zoom', 'zoom-in'],
      ['stitch-pen', 'crosshair'],
      ['color-pen', 'crosshair'],
      ['repeat-pen', 'crosshair'],
      ['repeat-bracket', 'crosshair'],
      ['erase', 'cell'],
    ] as const) {
      await page.mouse.move(640, 790);
      assert.equal(await run(page, 'tesk.canvas.setTool', tool), 'ok');
      await page.mouse.move(cell.x, cell.y, { steps: 2 });
      assert.equal(await pointer(), cursor, tool);
    }
    // A tool chosen while the mouse is over the chart changes the pointer at once.
    assert.equal(await run(page, 'tesk.canvas.setTool', 'stitch-pen'), 'ok');
    assert.equal(await pointer(), 'crosshair');
    // Off the chart, the properties panel keeps the page's own pointer.
    await page.mouse.move(1100, 700, { steps: 2 });
    assert.equal(await page.evaluate(() => document.body.style.cursor || 'default'), 'default');

    // Every pan drag shows the closed hand while it runs; afterwards the tool's own comes back.
    for (const [tool, button, modifier, after] of [
      ['pan', 'left', null, 'grab'],
      ['stitch-pen', 'middle', null, 'crosshair'],
      ['erase', 'left', 'Alt', 'cell'],
    ] as const) {
      assert.equal(await run(page, 'tesk.canvas.setTool', tool), 'ok');
      await page.mouse.move(cell.x, cell.y, { steps: 2 });
      if (modifier) await page.keyboard.down(modifier);
      await page.mouse.down({ button });
      await page.mouse.move(cell.x + 40, cell.y + 30, { steps: 3 });
      assert.equal(await pointer(), 'grabbing', `${tool} ${button} drag`);
      assert.equal(await page.evaluate(() => (globalThis as any).__canvas().hasAttribute('data-panning')), true);
      await page.mouse.up({ button });
      if (modifier) await page.keyboard.up(modifier);
      assert.equal(await pointer(), after, `${tool} after the drag`);
    }

    // Space held lends the Pan tool's hand, closed while it drags; released, the tool's own.
    assert.equal(await run(page, 'tesk.canvas.setTool', 'erase'), 'ok');
    await page.mouse.move(cell.x, cell.y, { steps: 2 });
    await page.keyboard.down(' ');
    assert.equal(await pointer(), 'grab', 'Space held');
    await page.mouse.down();
    await page.mouse.move(cell.x + 40, cell.y + 30, { steps: 3 });
    assert.equal(await pointer(), 'grabbing', 'Space drag');
    await page.mouse.up();
    assert.equal(await pointer(), 'grab', 'Space held after the drag');
    await page.keyboard.up(' ');
    assert.equal(await pointer(), 'cell', 'Space released');
  } finally {
    await page.close();
  }
});

test('the row and stitch numbers beside the chart take the theme text colours and read in both themes', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await openCanvas(page, served.origin);
    for (const mode of ['dark', 'light']) {
      assert.equal(await run(page, 'tesk.view.setTheme', mode), 'ok');
      await settle(page);
      const ratios = await page.evaluate(() => {
        const style = getComputedStyle((globalThis as any).__canvas());
        const rgb = (value: string) => {
          const probe = document.createElement('div');
          probe.style.color = value;
          document.body.append(probe);
          const parts = getComputedStyle(probe)
            .color.match(/[\d.]+/g)!
            .map(Number);
          probe.remove();
          return parts.slice(0, 3);
        };
        const luminance = (value: string) => {
          const [r, g, b] = rgb(value).map((c) => {
            const s = c / 255;
            return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
          });
          return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
        };
        const bg = luminance(style.backgroundColor);
        const ratio = (name: string) => {
          const value = style.getPropertyValue(name).trim();
          if (value === '') return 0;
          const l = luminance(value);
          return (Math.max(l, bg) + 0.05) / (Math.min(l, bg) + 0.05);
        };
        return { text: ratio('--tesk-chart-canvas-label-text'), muted: ratio('--tesk-chart-canvas-label-muted') };
      });
      assert.ok(ratios.text >= 4.5 && ratios.muted >= 3, `${mode}: ${JSON.stringify(ratios)}`);
    }
  } finally {
    await page.close();
  }
});
