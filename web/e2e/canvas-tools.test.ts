// The chart canvas's tools in the built page, driven by real mouse and wheel input: strokes as
// one undo step (growth at the left undone with its view), the pens' kinds, right-button
// erase, the wheel, and replays of tesk.draw.commit.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { at, cells, openCanvas, run, stroke, undo } from './canvas-page.ts';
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

const open = (page: Page) => openCanvas(page, served.origin);

test('a Stitch Pen stroke is one undo step; it keeps colours, the Color Pen keeps stitches, right button erases', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await open(page);
    const [yarnA, yarnB] = await page.evaluate(() => {
      const chart = (globalThis as any).__chart();
      const b = chart.ensureYarnForColor('#123456');
      chart.setStitch(3, 5, 'knit', b);
      return [chart.yarns[0].id, b] as string[];
    });
    const before = await cells(page, 5, 0, 6);
    assert.equal(await run(page, 'tesk.canvas.setActiveStitch', 'purl'), 'ok');
    await stroke(page, [
      [1, 5],
      [2, 5],
      [3, 5],
      [4, 5],
    ]);
    assert.deepEqual(await cells(page, 5, 0, 6), [
      `knit:${yarnA}`,
      `purl:${yarnA}`,
      `purl:${yarnA}`,
      `purl:${yarnB}`,
      `purl:${yarnA}`,
      `knit:${yarnA}`,
    ]);
    await undo(page);
    assert.deepEqual(await cells(page, 5, 0, 6), before, 'one undo takes the whole stroke');

    // The Color Pen recolours with the preferred colour and leaves the stitch.
    await page.evaluate(() =>
      (globalThis as any).__chart().setStitch(2, 6, 'purl', (globalThis as any).__chart().yarns[0].id),
    );
    assert.equal(await run(page, 'tesk.canvas.setTool', 'color-pen'), 'ok');
    await stroke(page, [
      [2, 6],
      [3, 6],
    ]);
    const colored = await page.evaluate(() => {
      const chart = (globalThis as any).__chart();
      const prefs = (globalThis as any).__kernel.consume({ id: 'TESK_USER_PREFS@1' });
      const yarn = chart.yarns.find((y: { color: string }) => y.color === prefs.activeColor).id;
      return [chart.getCell(2, 6), chart.getCell(3, 6), yarn];
    });
    assert.equal(colored[0].stitchId, 'purl');
    assert.equal(colored[0].yarnId, colored[2]);
    assert.equal(colored[1].stitchId, 'knit');

    // Right button: nothing with the Color Pen, an erase with the Stitch Pen.
    const row7 = await cells(page, 7, 0, 4);
    await stroke(page, [[1, 7]], 'right');
    assert.deepEqual(await cells(page, 7, 0, 4), row7);
    assert.equal(await run(page, 'tesk.canvas.setTool', 'stitch-pen'), 'ok');
    await stroke(
      page,
      [
        [1, 7],
        [2, 7],
      ],
      'right',
    );
    assert.deepEqual((await cells(page, 7, 0, 4)).slice(1, 3), ['no-stitch', 'no-stitch']);

    // One cell of a cable painted with a single stitch dissolves the cable.
    await page.evaluate(() =>
      (globalThis as any).__chart().placeCable(8, 4, '2/2 LC', (globalThis as any).__chart().yarns[0].id),
    );
    await stroke(page, [[9, 4]]);
    const cable = await cells(page, 4, 8, 12);
    assert.ok(
      cable.every((c) => c !== 'continuation' && !c.startsWith('2/2 LC')),
      cable.join(' '),
    );
    assert.ok(cable[1]!.startsWith('purl:'));
  } finally {
    await page.close();
  }
});

test('a stroke past the left edge grows the chart in one step, keeping the drawing still; undo restores size and view', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await open(page);
    const start = await page.evaluate(() => {
      const el = (globalThis as any).__canvas();
      return { cols: (globalThis as any).__chart().numStitches, panX: el.panX, panY: el.panY, zoom: el.zoom };
    });
    await stroke(page, [
      [1, 3],
      [0, 3],
      [-1, 3],
      [-2, 3],
    ]);
    const grown = await page.evaluate(() => {
      const el = (globalThis as any).__canvas();
      return { cols: (globalThis as any).__chart().numStitches, panX: el.panX };
    });
    assert.equal(grown.cols, start.cols + 2);
    assert.ok(Math.abs(grown.panX - (start.panX - 2 * 24 * start.zoom)) < 1, 'the view shifts by the new columns');
    assert.deepEqual(
      (await cells(page, 3, 0, 4)).map((c) => c.split(':')[0]),
      ['knit', 'knit', 'knit', 'knit'],
    );
    await undo(page);
    const back = await page.evaluate(() => {
      const el = (globalThis as any).__canvas();
      return { cols: (globalThis as any).__chart().numStitches, panX: el.panX };
    });
    assert.equal(back.cols, start.cols);
    assert.ok(Math.abs(back.panX - start.panX) < 1);
  } finally {
    await page.close();
  }
});

test('the wheel zooms at the pointer and never scrolls the page', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await open(page);
    const p = await at(page, 4, 4);
    await page.mouse.move(p.x, p.y);
    const zoom0 = await page.evaluate(() => (globalThis as any).__canvas().zoom);
    await page.mouse.wheel(0, -100);
    await page.mouse.wheel(0, -100);
    await page.evaluate(() => (globalThis as any).__frame());
    const after = await page.evaluate(() => ({ zoom: (globalThis as any).__canvas().zoom, scroll: window.scrollY }));
    assert.ok(Math.abs(after.zoom - zoom0 * 1.025 * 1.025) < 1e-6, `zoom ${after.zoom}`);
    assert.equal(after.scroll, 0);
    const q = await at(page, 4, 4);
    assert.ok(Math.abs(q.x - p.x) < 1 && Math.abs(q.y - p.y) < 1, 'the cell under the pointer stays');
  } finally {
    await page.close();
  }
});

test('tesk.draw.commit replays: a good one is one undo step, each bad one writes nothing', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await open(page);
    const yarn = await page.evaluate(() => (globalThis as any).__chart().yarns[0].id as string);
    const before = await cells(page, 2, 0, 8);
    const good = {
      tool: 'stitch-pen',
      durationMs: 10,
      cells: [
        { col: 0, row: 2, cell: { type: 'stitch', stitchId: 'purl', yarnId: yarn } },
        { col: 1, row: 2, cell: { type: 'stitch', stitchId: '1/1 RC', yarnId: yarn } },
        { col: 2, row: 2, cell: { type: 'continuation', anchorCol: 1, anchorRow: 2 } },
      ],
    };
    assert.equal(await run(page, 'tesk.draw.commit', good), 'ok');
    assert.deepEqual(
      (await cells(page, 2, 0, 3)).map((c) => c.split(':')[0]),
      ['purl', '1/1 RC', 'continuation'],
    );
    await undo(page);
    assert.deepEqual(await cells(page, 2, 0, 8), before);
    const bad: [unknown, string][] = [
      [
        { cells: [{ col: 0, row: 2, cell: { type: 'stitch', stitchId: 'purl', yarnId: 'nope' } }] },
        "unknown yarn 'nope'",
      ],
      [{ cells: [good.cells[0], { col: 1, row: 2, cell: good.cells[1]!.cell }] }, 'must continue'],
      [{ cells: [good.cells[0], { col: 0, row: 5000, cell: good.cells[0]!.cell }] }, 'cells[1] has row 5000'],
    ];
    for (const [args, message] of bad) {
      const result = await run(page, 'tesk.draw.commit', args);
      assert.ok(result.includes(message), result);
      assert.deepEqual(await cells(page, 2, 0, 8), before);
    }
  } finally {
    await page.close();
  }
});

test('the toolbar: tool keys and buttons reach the canvas, Space pans and returns, fields and the tracker', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await open(page);
    const tool = () => page.evaluate(() => (globalThis as any).__canvas().activeTool as string);
    const toolbar = () => 'tesk-app >> tesk-toolbar';
    await page.locator(toolbar()).waitFor();
    const title = await page.locator(`${toolbar()} >> tolva-icon-button[data-id="stitch-pen"]`).getAttribute('title');
    assert.equal(title, 'Stitch Pen (B)');
    assert.equal(await page.locator(`${toolbar()} >> tolva-icon-button[data-id="stamp"]`).getAttribute('disabled'), '');

    await page.keyboard.press('n');
    assert.equal(await tool(), 'color-pen');
    await page.keyboard.press('s');
    assert.equal(await tool(), 'color-pen', 'S without a clipboard changes nothing');
    await page.locator(`${toolbar()} >> tolva-icon-button[data-id="zoom"]`).click();
    assert.equal(await tool(), 'zoom');
    await page.keyboard.press('b');

    // Space held: the pen becomes Pan; a drag pans; release returns to the pen.
    await page.keyboard.down(' ');
    assert.equal(await tool(), 'pan');
    const p = await at(page, 5, 5);
    const panX = await page.evaluate(() => (globalThis as any).__canvas().panX as number);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await page.mouse.move(p.x + 40, p.y);
    await page.mouse.up();
    await page.keyboard.up(' ');
    assert.equal(await tool(), 'stitch-pen');
    const moved = await page.evaluate(() => (globalThis as any).__canvas().panX as number);
    assert.ok(Math.abs(moved - panX - 40) < 1, `pan moved ${moved - panX}`);

    // Typing into a field is the field's.
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.id = 'probe-input';
      document.body.append(input);
    });
    await page.focus('#probe-input');
    await page.keyboard.press('e');
    assert.equal(await tool(), 'stitch-pen');
    await page.evaluate(() => document.getElementById('probe-input')!.remove());

    // With the tracker on the column is inert, and keys still switch the tool.
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('tesk-tracker-changed', { detail: { enabled: true } })),
    );
    await page.waitForFunction(() =>
      document
        .querySelector('tesk-app')!
        .shadowRoot!.querySelector('tesk-toolbar')!
        .hasAttribute('data-tracker-active'),
    );
    await page.keyboard.press('e');
    assert.equal(await tool(), 'erase');
  } finally {
    await page.close();
  }
});
