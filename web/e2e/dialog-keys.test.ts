// The chart's keys stay out of every open layer: with a dialog, a popover or the command
// palette open, and the focus wherever opening left it (the page's body included), no tool,
// selection, history or view key reaches the chart behind. The layer's own keys keep working:
// typing in its fields, Tab, and Escape to close it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { frame, openCanvas, run, view } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { expectDialogs } from './modal-page.ts';
import { openPanelTab } from './panel-ops-page.ts';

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

// Every key the editor acts on: selection, fill, clear, history, clipboard, every tool letter,
// Space's temporary pan, arrows and zoom keys.
const CHART_KEYS = [
  'Control+a',
  'f',
  'Delete',
  'Backspace',
  'd',
  'Control+x',
  'Control+c',
  'Control+z',
  'Control+Shift+z',
  'v',
  's',
  'b',
  'n',
  'e',
  'r',
  'h',
  'z',
  'ArrowLeft',
  'ArrowUp',
  'ArrowRight',
  'ArrowDown',
  '+',
  '-',
  '=',
  'Control+=',
  'Control+-',
  'Control+0',
];

const editorState = (page: Page) =>
  page.evaluate(() => {
    const g = globalThis as any;
    const chart = g.__chart();
    const canvas = g.__canvas();
    return {
      tool: canvas.activeTool as string,
      selection: canvas.hasSelection() as boolean,
      clipboard: canvas.clipboard !== null && canvas.clipboard !== undefined,
      revision: chart.revision as number,
      stitches: chart.numStitches as number,
      rows: chart.numRows as number,
      undo: g.__service('HISTORY_SERVICE@1').getUndoStack().length as number,
      redo: g.__service('HISTORY_SERVICE@1').getRedoStack().length as number,
    };
  });

async function pressChartKeys(page: Page, space: boolean): Promise<void> {
  for (const key of CHART_KEYS) await page.keyboard.press(key);
  // Space held and let go, the temporary pan tool; only where no control of the layer has the
  // focus (there Space presses the control).
  if (!space) return;
  await page.keyboard.down(' ');
  await frame(page);
  await page.keyboard.up(' ');
  await frame(page);
}

const show = (page: Page, script: string) => page.evaluate(script);

/** The editor, with the dialog helpers' view of the foreground layer. */
async function openEditor(page: Page): Promise<void> {
  await openCanvas(page, served.origin);
  await page.evaluate(() => {
    (globalThis as any).__foreground = () =>
      [...document.querySelector('tesk-app')!.shadowRoot!.children].map((element) => element.localName);
  });
}

// Each layer as the editor opens it, and how the test knows it is open.
const LAYERS: { name: string; open: (page: Page) => Promise<unknown>; ready: (page: Page) => Promise<unknown> }[] = [
  ...[
    ['tesk-save-modal', "__service('TESK_SAVE_MODAL@1').show()"],
    ['tesk-export-modal', "__service('SYSTEM_COMMANDS@1').executeCommand('tesk.file.exportModal', 'png')"],
    ['tesk-sim-export-modal', "__service('TESK_SIM_EXPORT_MODAL@1').show('image')"],
    ['tesk-import-modal', "__service('TESK_IMPORT_MODAL@1').show()"],
    ['tesk-instructions-modal', "__service('TESK_INSTRUCTIONS_MODAL@1').show()"],
    ['tesk-reset-modal', "__service('TESK_RESET_MODAL@1').show()"],
    ['tesk-feedback-modal', "__service('TESK_FEEDBACK_MODAL@1').show()"],
    ['tesk-color-catalog-modal', "__service('TESK_COLOR_CATALOG_MODAL@1').show()"],
    ['tesk-pattern-library-modal', "__service('TESK_PATTERN_LIBRARY_MODAL@1').show()"],
  ].map(([tag, script]) => ({
    name: tag!,
    open: (page: Page) => show(page, script!),
    ready: (page: Page) => page.locator(`${tag} tolva-modal[open]`).first().waitFor({ state: 'attached' }),
  })),
  {
    name: 'the operations popover',
    open: async (page: Page) => {
      await openPanelTab(page, 'operations');
      await page.locator('tesk-panel-operations tolva-button[data-op="tesk.selection.fillColor"]').click();
    },
    ready: (page: Page) => page.locator('tesk-ops-popover-body[data-popover="fill-colour"]').waitFor(),
  },
  {
    name: 'the command palette',
    open: (page: Page) => page.keyboard.press('Control+Shift+P'),
    ready: (page: Page) => page.getByPlaceholder('Type a command').filter({ visible: true }).waitFor(),
  },
];

test('no chart, tool, selection, history or view key reaches the chart under an open dialog, popover or palette', async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  const lines = recordConsole(page);
  try {
    await openEditor(page);
    for (const layer of LAYERS) {
      // A selection and a pen, so that every key would change something.
      assert.equal(await run(page, 'tesk.selection.all'), 'ok');
      assert.equal(await run(page, 'tesk.canvas.setTool', 'stitch-pen'), 'ok');
      await frame(page);
      const before = await editorState(page);
      const viewBefore = await view(page);
      await layer.open(page);
      await layer.ready(page);
      await frame(page);
      // Once with the focus where opening left it, once with it on the page's body (as after a
      // click on a layer's plain text).
      await pressChartKeys(page, false);
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      await pressChartKeys(page, true);
      await frame(page);
      assert.deepEqual(await editorState(page), before, `keys under ${layer.name}`);
      assert.deepEqual(await view(page), viewBefore, `the view under ${layer.name}`);
      await page.keyboard.press('Escape');
      await expectDialogs(page, []);
      await page.waitForFunction(() => !document.querySelector('.tolva-popover-portal-panel'));
      await frame(page);
      // Escape closed the layer and nothing else: the selection stays.
      assert.equal((await editorState(page)).selection, true, `Escape on ${layer.name} kept the selection`);
    }
    // Closed again, the keys are the chart's.
    await page.keyboard.press('d');
    await frame(page);
    assert.equal((await editorState(page)).selection, false, 'D deselects once every layer is closed');
  } catch (error) {
    throw new Error(`${(error as Error).message}\npage said:\n${lines.join('\n')}`, { cause: error });
  } finally {
    await page.close();
  }
});

test("an open dialog's own keys still work: typing in its field, Tab among its controls, Escape", async () => {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await openEditor(page);
    assert.equal(await run(page, 'tesk.selection.all'), 'ok');
    const before = await editorState(page);
    await show(page, "__service('TESK_FEEDBACK_MODAL@1').show()");
    const field = page.locator('tesk-feedback-modal textarea, tesk-feedback-modal tolva-textarea').first();
    await field.waitFor();
    await field.click();
    await page.keyboard.type('fab, zdv');
    const typed = await page.evaluate(() => {
      const deep = (root: Document | ShadowRoot): Element | null => {
        const active = root.activeElement;
        return active?.shadowRoot ? (deep(active.shadowRoot) ?? active) : active;
      };
      return (deep(document) as HTMLTextAreaElement | null)?.value ?? '';
    });
    assert.equal(typed, 'fab, zdv', 'the letters went into the field');
    const focusedTag = () =>
      page.evaluate(() => {
        let active = document.activeElement;
        const path: string[] = [];
        while (active) {
          path.push(active.localName);
          active = active.shadowRoot?.activeElement ?? null;
        }
        return path.join('>');
      });
    const inField = await focusedTag();
    await page.keyboard.press('Tab');
    const next = await focusedTag();
    assert.notEqual(next, inField, 'Tab moved the focus');
    assert.match(next, /tesk-feedback-modal/, 'Tab kept the focus inside the dialog');
    assert.deepEqual(await editorState(page), before, 'nothing typed reached the chart');
    await page.keyboard.press('Escape');
    await expectDialogs(page, []);
  } finally {
    await page.close();
  }
});
