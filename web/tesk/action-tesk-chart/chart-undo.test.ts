// Chart and yarn commands through the real command registry and edit history: each run is one
// undo entry, a refused run leaves none, and recolours of one yarn merge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseInstructions } from '../chart-instructions/api.ts';
import { editHistoryAdapter } from '../system-edit-history/api.ts';
import { realCommandRegistry, realEditHistory } from '../system-edit-history/testing/real-history.ts';
import { yarnCommandDefs } from '../action-tesk-yarn/yarn-commands.ts';
import { chartCommandDefs } from './chart-commands.ts';

function setup() {
  const real = realEditHistory();
  const registry = realCommandRegistry(real.logger);
  const history = editHistoryAdapter(real.edits);
  registry.registerCommandDefs(
    chartCommandDefs({ chart: real.chart, settings: { set: () => {} }, dispatch: () => {} }),
    { history },
  );
  registry.registerCommandDefs(yarnCommandDefs({ chart: real.chart, prefs: { set: () => {} } }), { history });
  const entries = () => real.history.getUndoStack().length;
  const undo = () => real.edits.undo();
  return { ...real, run: (id: string, arg?: unknown) => registry.executeCommand(id, arg), entries, undo };
}

test('an import is one undo entry with its warnings as the result; a refused one leaves no entry', async () => {
  const { chart, run, entries, undo, text } = setup();
  const start = text();
  const { rows } = parseInstructions('Row 1 (RS): k2, p2, zz.\nRow 2 (WS): k2, p2.');
  const warnings = await run('tesk.chart.importInstructions', { rows, stitchCount: 4, knittingMode: 'flat-rs-start' });
  assert.ok(Array.isArray(warnings));
  assert.deepEqual([entries(), chart.numRows], [1, 2]);
  const imported = text();
  for (const bad of [
    { rows: [], stitchCount: 4, knittingMode: 'flat-rs-start' },
    { rows, stitchCount: 0, knittingMode: 'flat-rs-start' },
    { rows, stitchCount: 4, knittingMode: 'sideways' },
  ]) {
    await assert.rejects(run('tesk.chart.importInstructions', bad));
  }
  await assert.rejects(run('tesk.chart.insertRow', { gapIndex: 0, count: 0 }));
  assert.equal(entries(), 1, 'refused runs push nothing');
  assert.ok(text() === imported);
  await undo();
  assert.ok(text() === start, 'one undo removes the import');
});

test('recolours of one yarn merge into one entry; other commands each push their own', async () => {
  const { chart, run, entries, undo, text } = setup();
  const start = text();
  const yarnId = chart.yarns[0]!.id;
  for (const color of ['#101010', '#202020', '#303030']) await run('tesk.yarn.recolor', { yarnId, color });
  assert.equal(entries(), 1);
  await run('tesk.chart.insertRow', { gapIndex: 0, count: 3 });
  await run('tesk.chart.deleteRows', { startIndex: 0, endIndex: 1 });
  assert.equal(entries(), 3);
  for (let i = 0; i < 3; i++) await undo();
  assert.ok(text() === start);
});
