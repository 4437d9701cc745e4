// Chart gestures against the real edit history and command registry: one undo entry and one
// logged commit when the chart changed, neither when it did not, and the snapshot closed also
// when the change throws.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { editHistoryAdapter } from '../system-edit-history/api.ts';
import { realCommandRegistry, realEditHistory } from '../system-edit-history/testing/real-history.ts';
import { chartCommandDefs } from '../action-tesk-chart/chart-commands.ts';
import type { ToolHost } from './tool-host.ts';
import { StructureTools, type StructureOwner } from './structure-tools.ts';

function setup() {
  const real = realEditHistory();
  const commands = realCommandRegistry(real.logger);
  commands.registerCommandDefs(
    chartCommandDefs({ chart: real.chart, settings: { set: () => {} }, dispatch: () => {} }),
    {
      history: editHistoryAdapter(real.edits),
    },
  );
  const logged: [string, unknown][] = [];
  const record = commands.recordGestureCommit.bind(commands);
  commands.recordGestureCommit = (id, arg, options) => {
    logged.push([id, arg]);
    record(id, arg, options);
  };
  const host = { chartState: real.chart, history: real.edits, commands } as unknown as ToolHost;
  const owner: StructureOwner = {
    editingClaim: { id: 'claim', release: () => {}, isValid: () => true },
    hover: null,
    claim: () => true,
    shiftView: () => {},
  };
  const entries = () => real.history.getUndoStack().length;
  return { ...real, commands, logged, host, owner, entries, tools: new StructureTools(host, owner) };
}

test('a chart gesture that changes the chart is one undo entry and one logged commit; one that does not is neither', () => {
  const { tools, chart, logged, entries, edits } = setup();
  const args = { gapIndex: 3, count: 2 };
  const outcome = tools.commitChartGesture('tesk.chart.insertRow', args, (c) => {
    c.insertRow(3);
    c.insertRow(3);
  });
  assert.equal(outcome, 'pushed');
  assert.deepEqual([entries(), logged], [1, [['tesk.chart.insertRow', args]]]);
  assert.equal(chart.numRows, 34);
  // Deleting the last row is refused by the chart: nothing to record, nothing to log.
  chart.batch(() => {
    while (chart.numRows > 1) chart.deleteRow(0);
  });
  const before = entries();
  assert.equal(
    tools.commitChartGesture('tesk.chart.deleteRows', { startIndex: 0, endIndex: 0 }, (c) => c.deleteRow(0)),
    'skipped',
  );
  assert.deepEqual([entries(), logged.length], [before, 1]);
  assert.equal(edits.isBracketOpen(), false);
});

test('a chart gesture that throws still closes its snapshot, keeping what it changed undoable', async () => {
  const { tools, chart, logged, entries, edits, text } = setup();
  const start = text();
  assert.throws(
    () =>
      tools.commitChartGesture('tesk.chart.insertRow', { gapIndex: 0, count: 1 }, (c) => {
        c.insertRow(0);
        throw new Error('broken');
      }),
    /^Error: broken$/,
  );
  assert.equal(edits.isBracketOpen(), false);
  assert.deepEqual([entries(), logged.length, chart.numRows], [1, 0, 33]);
  await edits.undo();
  assert.equal(text(), start);
});

test('a chart gesture needs the chart services and a held editing claim', () => {
  const { host, owner } = setup();
  const unclaimed = new StructureTools(host, { ...owner, editingClaim: null });
  assert.throws(() => unclaimed.commitChartGesture('tesk.chart.insertRow', {}, () => {}), {
    message: 'Chart gesture requires an editing claim',
  });
  const bare = new StructureTools({ ...host, commands: null } as ToolHost, owner);
  assert.throws(() => bare.commitChartGesture('tesk.chart.insertRow', {}, () => {}), {
    message: 'Chart services not initialized',
  });
});
