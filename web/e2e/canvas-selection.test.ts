// The canvas selection in the built page, driven by real mouse and keyboard input: the
// marquee and a click that clears it as its own undo step, moving and Alt-duplicating a
// lifted selection with its repeat span, cut and stamp, rotate, S without a clipboard, and a
// marquee and keys that come while the autosave is copying the chart.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { at, drag, frame, openCanvas, run } from './canvas-page.ts';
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

const HELPERS = `
  globalThis.__history = () => globalThis.__kernel.consume({ id: 'TESK_EDIT_HISTORY@1' });
  globalThis.__row = (row, c0, c1) => {
    const chart = globalThis.__chart();
    const out = [];
    for (let c = c0; c < c1; c++) {
      const cell = chart.getCell(c, row);
      out.push(cell.type === 'stitch' ? cell.stitchId : cell.type);
    }
    return out.join(' ');
  };
  globalThis.__sel = () => {
    const el = globalThis.__canvas();
    return el.selection.selection === null ? null : JSON.stringify(el.selection.selection);
  };
  globalThis.__spans = () => globalThis.__chart().repeatGroups.flatMap((g) =>
    Object.entries(g.rows).map(([row, s]) => row + ':' + s.startCol + '-' + s.endCol)).sort().join(' ');
`;

async function open(page: Page): Promise<void> {
  await openCanvas(page, served.origin);
  await page.evaluate(HELPERS);
  // Rows 0..7 hold a row pattern of plain stitches to move around.
  await page.evaluate(() => {
    const chart = (globalThis as any).__chart();
    const yarn = chart.yarns[0].id;
    const ids = ['purl', 'k2tog', 'ssk', 'yo', 'purl', 'knit'];
    chart.batch(() => {
      for (let row = 0; row < 8; row++) for (let col = 0; col < 8; col++) chart.setStitch(col, row, 'knit', yarn);
      for (let col = 0; col < 6; col++) chart.setStitch(col, 2, ids[col], yarn);
    });
    (globalThis as any).__history().clear();
  });
  await page.evaluate(() => (globalThis as any).__frame());
}

const row = (page: Page, r: number, c0: number, c1: number) =>
  page.evaluate(([a, b, c]) => (globalThis as any).__row(a, b, c) as string, [r, c0, c1]);
const sel = (page: Page) => page.evaluate(() => (globalThis as any).__sel() as string | null);
const spans = (page: Page) => page.evaluate(() => (globalThis as any).__spans() as string);
const tool = (page: Page) => page.evaluate(() => (globalThis as any).__canvas().activeTool as string);

async function click(page: Page, col: number, r: number): Promise<void> {
  const p = await at(page, col, r);
  await page.mouse.click(p.x, p.y);
  await frame(page);
}

/** Ctrl+Z, then waits until the undo history has run it. */
async function undo(page: Page): Promise<void> {
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => (globalThis as any).__history().canRedo());
  await frame(page);
}

const RECT_1_2_TO_3_3 = JSON.stringify({ start: { col: 1, row: 2 }, end: { col: 3, row: 3 } });

test('a marquee selects, a click clears it as its own undo step, and S needs a clipboard', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await open(page);
    await page.keyboard.press('s');
    assert.equal(await tool(page), 'stitch-pen', 'S with an empty clipboard changes nothing');
    await page.keyboard.press('v');
    assert.equal(await tool(page), 'select');
    const events: unknown[] = await page.evaluate(() => {
      const seen: unknown[] = [];
      (globalThis as any).__seen = seen;
      window.addEventListener('tesk-selection-changed', (e) => seen.push((e as CustomEvent).detail.size));
      return seen;
    });
    assert.deepEqual(events, []);
    await drag(page, [1, 2], [3, 3]);
    assert.equal(await sel(page), RECT_1_2_TO_3_3);
    const sizes = await page.evaluate(() => (globalThis as any).__seen as unknown[]);
    assert.deepEqual(sizes.at(-1), { cols: 3, rows: 2 });

    await click(page, 12, 20);
    assert.equal(await sel(page), null, 'a click clears the selection');
    const chartRevision = await page.evaluate(() => (globalThis as any).__chart().revision);
    await undo(page);
    assert.equal(await sel(page), RECT_1_2_TO_3_3, 'one undo brings the selection back');
    assert.equal(await page.evaluate(() => (globalThis as any).__chart().revision), chartRevision);

    // Escape drops the selection; with none left it clears the clipboard.
    await page.keyboard.press('Control+c');
    await page.waitForFunction(() => (globalThis as any).__canvas().clipboard !== null);
    assert.equal(await tool(page), 'stamp', 'copy switches to the stamp');
    await page.keyboard.press('b');
    await page.keyboard.press('s');
    assert.equal(await tool(page), 'stamp', 'S works once the clipboard holds cells');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => (globalThis as any).__sel() === null);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => (globalThis as any).__canvas().clipboard === null);
  } finally {
    await page.close();
  }
});

test('dragging a selection moves its cells and repeat span as one step; Alt duplicates instead', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await open(page);
    await page.evaluate(() => {
      (globalThis as any).__chart().addRepeatGroup({ rows: { 2: { startCol: 1, endCol: 3 } }, repeatCount: 2 });
      (globalThis as any).__history().clear();
    });
    const source = await row(page, 2, 0, 6);
    assert.equal(await run(page, 'tesk.canvas.setTool', 'select'), 'ok');
    await drag(page, [0, 2], [3, 2]);
    // Lift at a cell inside the selection and drop it four rows up.
    await drag(page, [1, 2], [1, 6]);
    assert.equal(await row(page, 6, 0, 4), source.split(' ').slice(0, 4).join(' '));
    assert.equal(await row(page, 2, 0, 4), 'no-stitch no-stitch no-stitch no-stitch');
    assert.equal(await spans(page), '6:1-3', 'the span moves with the cells');
    assert.equal(await sel(page), JSON.stringify({ start: { col: 0, row: 6 }, end: { col: 3, row: 6 } }));

    await undo(page);
    assert.equal(await row(page, 2, 0, 6), source);
    assert.equal(await spans(page), '2:1-3');
    assert.equal(await sel(page), JSON.stringify({ start: { col: 0, row: 2 }, end: { col: 3, row: 2 } }));

    // Alt held: the source and its span stay, a copy lands with a span of its own.
    await page.keyboard.down('Alt');
    await drag(page, [1, 2], [1, 5]);
    await page.keyboard.up('Alt');
    assert.equal(await row(page, 2, 0, 6), source);
    assert.equal(await row(page, 5, 0, 4), source.split(' ').slice(0, 4).join(' '));
    assert.equal(await spans(page), '2:1-3 5:1-3');
  } finally {
    await page.close();
  }
});

test('cut empties the selection into the clipboard; each stamp click pastes it as one step', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await open(page);
    await page.keyboard.press('v');
    await drag(page, [0, 2], [2, 2]);
    await page.keyboard.press('Control+x');
    await page.waitForFunction(() => (globalThis as any).__canvas().clipboard !== null);
    assert.equal(await row(page, 2, 0, 4), 'no-stitch no-stitch no-stitch yo');
    assert.equal(await tool(page), 'stamp');
    await click(page, 4, 6);
    assert.equal(await row(page, 6, 3, 8), 'knit purl k2tog ssk knit');
    await click(page, 0, 0);
    assert.equal(await row(page, 0, 0, 4), 'purl k2tog ssk knit');
    await undo(page);
    assert.equal(await row(page, 0, 0, 4), 'knit knit knit knit', 'one undo takes one stamp');
    assert.equal(await row(page, 6, 4, 7), 'purl k2tog ssk');
  } finally {
    await page.close();
  }
});

test('a copy whose edge cuts a cable stamps only whole stitches, leaves the cells under the cable as they were and says so', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await open(page);
    await page.evaluate(() => {
      const chart = (globalThis as any).__chart();
      chart.placeCable(2, 4, '2/2 RC', chart.yarns[0].id);
      (globalThis as any).__history().clear();
    });
    await frame(page);
    assert.equal(await row(page, 4, 0, 7), 'knit knit 2/2 RC continuation continuation continuation knit');
    await page.keyboard.press('v');
    // Columns 0 to 3: the edge runs through the cable.
    await drag(page, [0, 4], [3, 4]);
    await page.keyboard.press('Control+c');
    await page.waitForFunction(() => (globalThis as any).__canvas().clipboard !== null);
    await page.locator('body > tolva-snackbar .note', { hasText: 'cuts through a cable' }).waitFor();
    assert.equal(await tool(page), 'stamp');
    await click(page, 0, 2);
    assert.equal(await row(page, 2, 0, 6), 'knit knit ssk yo purl knit', 'the cells under the cut cable stay');
    await undo(page);
    assert.equal(await row(page, 2, 0, 6), 'purl k2tog ssk yo purl knit');

    // A rectangle holding the whole cable stamps it whole, without a note.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => (globalThis as any).__canvas().clipboard === null);
    await page.keyboard.press('v');
    await drag(page, [0, 4], [5, 4]);
    await page.keyboard.press('Control+c');
    await page.waitForFunction(() => (globalThis as any).__canvas().clipboard?.cut.size === 0);
    await click(page, 0, 2);
    assert.equal(await row(page, 2, 0, 7), 'knit knit 2/2 RC continuation continuation continuation knit');
  } finally {
    await page.close();
  }
});

test('rotate turns the selection a quarter turn about its centre and moves the marquee; undo puts both back', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await open(page);
    await page.keyboard.press('v');
    await drag(page, [1, 2], [3, 2]);
    assert.equal(await run(page, 'tesk.selection.rotate'), 'ok');
    // A 3 x 1 row becomes a 1 x 3 column through its middle cell; its left end ends on top.
    assert.equal(await sel(page), JSON.stringify({ start: { col: 2, row: 1 }, end: { col: 2, row: 3 } }));
    const column = await page.evaluate(() => [1, 2, 3].map((r) => (globalThis as any).__row(r, 2, 3)));
    assert.deepEqual(column, ['yo', 'ssk', 'k2tog']);
    assert.equal(await row(page, 2, 0, 5), 'purl no-stitch ssk no-stitch purl');
    await undo(page);
    assert.equal(await row(page, 2, 0, 6), 'purl k2tog ssk yo purl knit');
    assert.equal(await sel(page), JSON.stringify({ start: { col: 1, row: 2 }, end: { col: 3, row: 2 } }));
  } finally {
    await page.close();
  }
});

test('Escape and Delete pressed inside an open dialog or popover are theirs: the selection and its cells stay', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await open(page);
    await page.keyboard.press('v');
    await drag(page, [0, 2], [2, 2]);
    await page.evaluate(() => {
      const modal = document.createElement('tolva-modal') as HTMLElement & { show(): void };
      const button = document.createElement('button');
      button.textContent = 'OK';
      modal.append(button);
      document.body.append(modal);
      modal.show();
      button.focus();
    });
    // The modal takes focus once it has rendered.
    await page.waitForFunction(() => document.activeElement?.localName === 'button');
    await page.keyboard.press('Delete');
    assert.equal(await row(page, 2, 0, 3), 'purl k2tog ssk', 'Delete on a dialog button erases nothing');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('tolva-modal')!.hasAttribute('open'));
    await frame(page);
    assert.notEqual(await sel(page), null, 'the Escape that closes the dialog keeps the selection');

    // A popover (the panel's colour picker and yarn editor are ones) closes on the window's
    // Escape: that Escape is the popover's too.
    await page.evaluate(() => {
      const popover = document.createElement('tolva-popover') as HTMLElement & { anchor: Element; show(): void };
      popover.append(document.createTextNode('Popover'));
      popover.anchor = document.body;
      document.body.append(popover);
      popover.show();
    });
    await page.waitForFunction(() => document.querySelector('tolva-popover')!.hasAttribute('open'));
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('tolva-popover')!.hasAttribute('open'));
    await frame(page);
    assert.notEqual(await sel(page), null, 'the Escape that closes the popover keeps the selection');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => (globalThis as any).__sel() === null);
  } finally {
    await page.close();
  }
});

test('a marquee, a copy and Escape made while the autosave is copying the chart all act', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await open(page);
    await page.keyboard.press('v');
    // The page's yields wait on a gate until the test opens it, so the autosave of an edit
    // stays inside its copying of the chart while the input comes.
    await page.evaluate(() => {
      const g = globalThis as any;
      const own = g.scheduler.yield;
      let openGate!: () => void;
      const gate = new Promise<void>((resolve) => (openGate = resolve));
      g.scheduler.yield = () => gate;
      g.__openGate = () => {
        g.scheduler.yield = own;
        openGate();
      };
      const chart = g.__chart();
      chart.setStitch(7, 7, 'purl', chart.yarns[0].id);
      g.__saving = true;
      g.__saved = g
        .__service('TESK_DOCUMENT_LIFECYCLE@1')
        .flushAutosave()
        .finally(() => (g.__saving = false));
    });
    await drag(page, [1, 2], [3, 3]);
    assert.equal(await sel(page), RECT_1_2_TO_3_3);
    await page.keyboard.press('Control+c');
    await page.waitForFunction(() => (globalThis as any).__canvas().clipboard !== null);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => (globalThis as any).__sel() === null);
    assert.equal(await page.evaluate(() => (globalThis as any).__saving), true, 'the input came during the save');
    await page.evaluate(() => {
      (globalThis as any).__openGate();
      return (globalThis as any).__saved;
    });
  } finally {
    await page.close();
  }
});
