// A snapshot command whose copy of the chart cannot be made or written back (memory) fails with
// a clear message and leaves the chart and the undo history as they were.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chartCommandDefs } from '../action-tesk-chart/chart-commands.ts';
import type { ChartCapture } from '../chart-model/api.ts';
import { editHistoryAdapter } from './api.ts';
import { realCommandRegistry, realEditHistory } from './testing/real-history.ts';

const OUT_OF_MEMORY = new RangeError('Array buffer allocation failed');

function setup() {
  const real = realEditHistory();
  const registry = realCommandRegistry(real.logger);
  registry.registerCommandDefs(
    chartCommandDefs({ chart: real.chart, settings: { set: () => {} }, dispatch: () => {} }),
    { history: editHistoryAdapter(real.edits) },
  );
  const { chart } = real;
  const capture = chart.capture.bind(chart);
  const restore = chart.restoreCapture.bind(chart);
  /** Captures from the nth on (1-based) run out of memory. */
  let failCaptureFrom = Infinity;
  let failRestore = false;
  let captures = 0;
  chart.capture = () => {
    captures += 1;
    if (captures >= failCaptureFrom) throw OUT_OF_MEMORY;
    return capture();
  };
  chart.restoreCapture = (state: ChartCapture) => {
    if (failRestore) throw OUT_OF_MEMORY;
    restore(state);
  };
  const stacks = () => [real.history.getUndoStack().length, real.history.getRedoStack().length];
  return {
    ...real,
    run: (id: string, arg?: unknown) => registry.executeCommand(id, arg),
    stacks,
    failCapture(from: number) {
      captures = 0;
      failCaptureFrom = from;
    },
    failRestore(on: boolean) {
      failRestore = on;
    },
  };
}

test('a command whose chart cannot be copied before or after runs to no change and no entry', async () => {
  const { run, text, stacks, failCapture } = setup();
  await run('tesk.chart.resize', { castOnWidth: 30, numRows: 40 });
  const start = text();
  for (const [from, ending] of [
    [1, 'nothing was changed.'],
    [2, 'the change was taken back.'],
  ] as const) {
    failCapture(from);
    await assert.rejects(run('tesk.chart.resize', { castOnWidth: 12, numRows: 5 }), {
      message: `The chart could not be copied for undo (Array buffer allocation failed); ${ending}`,
    });
    failCapture(Infinity);
    assert.ok(text() === start, `capture ${from}: chart as it was`);
    assert.deepEqual(stacks(), [1, 0], `capture ${from}: history as it was`);
  }
});

test('an undo or redo whose copy cannot be written back changes neither chart nor history', async () => {
  const { run, text, stacks, edits, failRestore } = setup();
  await run('tesk.chart.setKnittingMode', 'round');
  const round = text();
  failRestore(true);
  await assert.rejects(edits.undo(), {
    message:
      'Undo failed: the saved copy could not be restored (Array buffer allocation failed). The chart and the undo history are unchanged.',
  });
  assert.ok(text() === round);
  assert.deepEqual(stacks(), [1, 0]);
  failRestore(false);
  await edits.undo();
  const flat = text();
  failRestore(true);
  await assert.rejects(edits.redo(), { message: /^Redo failed: the saved copy could not be restored/ });
  assert.ok(text() === flat);
  assert.deepEqual(stacks(), [0, 1]);
  failRestore(false);
  await edits.redo();
  assert.ok(text() === round, 'the entry still works once memory is back');
});
