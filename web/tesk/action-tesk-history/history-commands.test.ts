// The history commands through the real command registry, over the real edit history, chart
// state and history service (its coordinator runs work at once).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { stitchCell } from '../chart-model/api.ts';
import { realCommandRegistry, realEditHistory } from '../system-edit-history/testing/real-history.ts';
import { historyCommandDefs } from './history-commands.ts';

test('undo, redo and clear follow the history and are refused while a claim is held', async () => {
  const { chart, edits, logger } = realEditHistory();
  const registry = realCommandRegistry(logger);
  registry.registerCommandDefs(historyCommandDefs(edits));
  let notified = 0;
  registry.subscribe(() => notified++);
  const enabled = () => ['undo', 'redo', 'clear'].map((c) => registry.getState(`tesk.history.${c}`).isEnabled);
  assert.deepEqual(enabled(), [false, false, false]);

  const yarn = chart.yarns[0]!.id;
  edits.editCell(0, 0, 'purl', yarn);
  assert.ok(notified > 0, 'the history state reaches the registry');
  assert.deepEqual(enabled(), [true, false, true]);
  await registry.executeCommand('tesk.history.undo');
  assert.deepEqual(chart.getCell(0, 0), stitchCell('knit', yarn));
  assert.deepEqual(enabled(), [false, true, true]);

  registry.activityStarted('history_operation');
  assert.deepEqual(registry.getState('tesk.history.redo'), {
    isEnabled: false,
    disabledReason: 'An undo or redo is still running',
  });
  await assert.rejects(registry.executeCommand('tesk.history.redo'), /An undo or redo is still running/);
  registry.activityEnded('history_operation');
  await registry.executeCommand('tesk.history.redo');
  assert.deepEqual(chart.getCell(0, 0), stitchCell('purl', yarn));
  await registry.executeCommand('tesk.history.clear');
  assert.deepEqual(enabled(), [false, false, false]);
});
