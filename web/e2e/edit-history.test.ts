// The undo road in the built page: chart, yarn and import commands through the command
// registry, undo and redo as commands run by the coordinator, and whole-chart snapshot entries
// compressed by the real gzip worker and undone to the exact chart.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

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

type Registry = { consume(token: { id: string }): any };
declare global {
  var __kernel: Registry;
}

test('commands make one undo entry each, snapshot sides are compressed in the worker and undone exactly', async () => {
  const context = await chrome.browser.newContext();
  try {
    const page = await context.newPage();
    const lines = recordConsole(page);
    // The test's own helpers are named functions, which the TypeScript loader wraps in __name.
    await page.addInitScript('globalThis.__name = (fn) => fn;');
    await page.goto(`${served.origin}/index.html`);
    await page.waitForFunction(() => globalThis.__kernel !== undefined && globalThis.__kernel !== null);
    // Start-up recovery holds the document until the page is interactive.
    await page.waitForFunction(
      () => globalThis.__kernel.consume({ id: 'SYSTEM_COORDINATOR@1' }).getBarrierState('APP_INTERACTIVE').reached,
    );
    const result = await page.evaluate(async () => {
      const kernel = globalThis.__kernel;
      const commands = kernel.consume({ id: 'SYSTEM_COMMANDS@1' });
      const chart = kernel.consume({ id: 'TESK_CHART_STATE@1' });
      const history = kernel.consume({ id: 'HISTORY_SERVICE@1' });
      const text = () => JSON.stringify({ ...chart.serialize(), meta: null });
      // An autosave holds the document for a moment after edits; a command refused for that
      // alone is run again once it is done.
      const run = async (id: string, arg?: unknown): Promise<unknown> => {
        for (let attempt = 0; ; attempt++) {
          try {
            return await commands.executeCommand(id, arg);
          } catch (error) {
            if (attempt > 200 || !String((error as Error).message).includes('being saved or replaced')) throw error;
            await new Promise((resolve) => setTimeout(resolve, 25));
          }
        }
      };
      const enabled = (id: string) => commands.getState(id).isEnabled;
      const start = text();
      const yarnId = chart.yarns[0].id;

      await run('tesk.chart.insertRow', { gapIndex: 0, count: 3 });
      for (const color of ['#101010', '#202020', '#303030']) await run('tesk.yarn.recolor', { yarnId, color });
      await run('tesk.chart.setKnittingMode', 'round');
      const refused = await run('tesk.chart.insertRow', { gapIndex: 0, count: 0 }).then(
        () => 'ran',
        (error: Error) => error.message,
      );
      const edited = text();
      const entries = history.getUndoStack().length;

      // Idle time compresses every side in the gzip worker, but for an after side that shares
      // the before side's cells: it holds only the small fields, kept as they are. The row
      // insert keeps only the rows it moved, no side at all.
      const forms = () =>
        history
          .getUndoStack()
          .map((e: any) => (e.sideForms === undefined ? 'rows' : { ...e.sideForms(), light: e.afterIsLight() }));
      const deadline = Date.now() + 20_000;
      while (history.getUndoStack().some((e: any) => e.hasUncompressedSnapshots?.()) && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      const compressed = forms();

      await run('tesk.history.undo');
      const afterOneUndo = JSON.parse(text()).knittingMode;
      await run('tesk.history.undo');
      await run('tesk.history.undo');
      const undone = text() === start;
      const redoEnabled = enabled('tesk.history.redo');
      for (let i = 0; i < 3; i++) await run('tesk.history.redo');
      const redone = text() === edited;

      const warnings = await run('tesk.chart.importInstructions', {
        rows: [1, 2].map((rowNumber) => ({
          rowNumber,
          side: rowNumber === 1 ? 'RS' : 'WS',
          beforeRepeat: [{ stitchId: 'knit', count: 2 }],
          repeatSection: [],
          afterRepeat: [],
          expectedStitchCount: 2,
          fillRow: false,
        })),
        stitchCount: 2,
        knittingMode: 'flat-rs-start',
      }).then(
        (w: unknown) => w,
        (error: Error) => error.message,
      );
      const imported = [chart.numRows, chart.numStitches];
      await run('tesk.history.undo');
      const importUndone = text() === edited;
      return {
        refused,
        entries,
        compressed,
        afterOneUndo,
        undone,
        redoEnabled,
        redone,
        warnings,
        imported,
        importUndone,
      };
    });
    assert.match(result.refused, /insert count of 0/);
    assert.equal(result.entries, 3, 'the recolours merged; the refused insert pushed nothing');
    assert.deepEqual(result.compressed, [
      'rows',
      { before: 'compressed', after: 'state', light: true },
      { before: 'compressed', after: 'state', light: true },
    ]);
    assert.equal(result.afterOneUndo, 'flat-rs-start');
    assert.ok(result.undone, 'three undos bring back the chart exactly');
    assert.ok(result.redoEnabled);
    assert.ok(result.redone, 'three redos bring back the edits exactly');
    assert.ok(Array.isArray(result.warnings), `the import answers its warnings: ${JSON.stringify(result.warnings)}`);
    assert.deepEqual(result.imported, [2, 2]);
    assert.ok(result.importUndone, 'one undo removes the import');
    assert.deepEqual(
      lines.filter((line) => /^(error|pageerror)/.test(line)),
      [],
    );
  } finally {
    await context.close();
  }
});
