// The selection commands against a fake canvas and the real command registry: enablement and
// disabled reasons by scope and affect, and saving a selection as a pattern.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { realCommandRegistry } from '../system-edit-history/testing/real-history.ts';
import type { SelectionCanvasElement } from '../ui-chart-canvas/api.ts';
import { selectionCommandDefs } from './selection-commands.ts';
import type { Texts } from './selection-rules.ts';
import { translations } from './translations.ts';

const EN = translations.en!;
const fill = (text: string, params: Record<string, unknown> = {}) =>
  text.replace(/\{(\w+)\}/g, (_, name: string) => String(params[name]));
const texts: Texts = {
  t: (key, params) => fill(EN[key] ?? key, params),
  tPlural: (key, count, params) => fill(EN[`${key}.${count === 1 ? 'one' : 'other'}`] ?? key, { ...params, count }),
};

interface FakeCanvas {
  selection: boolean;
  fabric: boolean;
  clipboard: boolean;
  shaping: number[];
  capture: { block: unknown } | { reason: string };
  calls: string[];
}

function setup(canvas: Partial<FakeCanvas> | null, mode = { scope: 'selection', affect: 'both' }) {
  const fake: FakeCanvas = {
    selection: false,
    fabric: false,
    clipboard: false,
    shaping: [],
    capture: { reason: 'nothing_selected' },
    calls: [],
    ...canvas,
  };
  const element = {
    hasSelection: () => fake.selection,
    selectionTouchesFabric: () => fake.fabric,
    hasClipboard: () => fake.clipboard,
    selectionShapingRows: () => fake.shaping,
    captureSelectionAsPattern: () => fake.capture,
    shiftSelection: (...args: unknown[]) => fake.calls.push(`shift ${args.join(' ')}`),
  } as unknown as SelectionCanvasElement;
  const saved: unknown[] = [];
  const notices: unknown[] = [];
  const registry = realCommandRegistry();
  registry.registerCommandDefs(
    selectionCommandDefs({
      findCanvas: () => (canvas === null ? undefined : element),
      mode: { ...(mode as { scope: 'selection'; affect: 'both' }), subscribe: () => () => {} },
      patterns: {
        get: () => {
          throw new Error('no patterns here');
        },
        save: async (pattern) => void saved.push(pattern),
        freshId: () => 'custom-3',
      },
      notifications: {
        success: (message, options) => (notices.push([message, options?.duration]), 'n'),
        info: (message) => (notices.push([message, undefined]), 'n'),
      },
      texts,
      selectionChanged: { subscribe: () => () => {} },
    }),
  );
  const state = (id: string) => {
    const s = registry.getState(id);
    return s.isEnabled ? 'enabled' : (s.disabledReason ?? '');
  };
  return { registry, state, fake, saved, notices };
}

const OFF_CHART = EN['tesk_selection.reason.selection_off_chart'];
const NOTHING = EN['tesk_selection.reason.nothing_selected'];

test('with affect colours, the stitch-only operations name themselves in their reason', () => {
  const { state } = setup({ selection: true, fabric: true }, { scope: 'selection', affect: 'colors' });
  for (const [id, op] of [
    ['tesk.selection.fillStitch', 'Fill Stitch'],
    ['tesk.selection.fillPattern', 'Fill Pattern'],
    ['tesk.selection.flipSide', 'Flip Right Side / Wrong Side'],
  ]) {
    assert.equal(
      state(id!),
      `${op} only changes stitches, so it has nothing to do while Change is set to colours only.`,
    );
  }
  assert.equal(state('tesk.selection.fillColor'), 'enabled');
  assert.equal(state('tesk.selection.rotate'), 'enabled');
});

test('a selection wholly off the chart keeps only the growing fills; no selection says so', () => {
  const off = setup({ selection: true, fabric: false });
  for (const id of ['tesk.selection.copy', 'tesk.selection.cut', 'tesk.selection.clear', 'tesk.selection.rotate']) {
    assert.equal(off.state(id), OFF_CHART, id);
  }
  assert.equal(off.state('tesk.selection.fillStitch'), 'enabled');
  assert.equal(off.state('tesk.selection.fillPattern'), 'enabled');
  assert.equal(off.state('tesk.selection.all'), 'enabled');

  const none = setup({});
  assert.equal(none.state('tesk.selection.fillStitch'), NOTHING);
  assert.equal(none.state('tesk.selection.replace'), NOTHING);
  const clipboard = setup({}, { scope: 'clipboard', affect: 'both' });
  assert.equal(clipboard.state('tesk.selection.rotate'), EN['tesk_selection.reason.clipboard_empty']);
  const chart = setup({}, { scope: 'chart', affect: 'both' });
  assert.equal(chart.state('tesk.selection.rotate'), 'enabled');
  assert.equal(setup(null, { scope: 'chart', affect: 'both' }).state('tesk.selection.rotate'), NOTHING);
});

test('Reverse Rows names the shaping rows, one, a few, or the first three of more', () => {
  const cases: [number[], string][] = [
    [[4], 'Row 5 increases or decreases, so flipping would break the stitch counts.'],
    [[1, 4], '2 rows increase or decrease (2, 5), so flipping would break the stitch counts.'],
    [[1, 4, 8, 11], '4 rows increase or decrease (2, 5, 9…), so flipping would break the stitch counts.'],
  ];
  for (const [shaping, reason] of cases) {
    assert.equal(setup({ selection: true, fabric: true, shaping }).state('tesk.selection.flipRows'), reason);
  }
  // The target's reason comes first.
  assert.equal(setup({ selection: true, shaping: [1] }).state('tesk.selection.flipRows'), OFF_CHART);
});

test('save as pattern: disabled with the capture refusal, saved under the fresh id and announced', async () => {
  assert.equal(setup({}).state('tesk.selection.saveAsPattern'), EN['tesk_selection.pattern_refusal.nothing_selected']);
  const tall = setup({ selection: true, capture: { reason: 'too_many_rows' } });
  assert.equal(tall.state('tesk.selection.saveAsPattern'), 'A pattern can be at most 32 rows tall.');
  const cut = setup({ selection: true, capture: { reason: 'cable_clipped' } });
  assert.match(cut.state('tesk.selection.saveAsPattern'), /^A cable is cut off by the selection edge/);

  const good = setup({ selection: true, capture: { block: [['knit']] } });
  assert.equal(await good.registry.executeCommand('tesk.selection.saveAsPattern'), 'custom-3');
  assert.deepEqual(good.saved, [{ id: 'custom-3', name: 'Custom Pattern 3', block: [['knit']] }]);
  assert.deepEqual(good.notices, [['Saved Custom Pattern 3 to your stitch patterns.', 3000]]);
});

test('shift passes its axis through and replace refuses other kinds', async () => {
  const { registry, fake } = setup({ selection: true, fabric: true });
  await registry.executeCommand('tesk.selection.shift', { axis: 'cols', amount: 2 });
  assert.deepEqual(fake.calls, ['shift selection both cols 2']);
  await assert.rejects(registry.executeCommand('tesk.selection.replace', { kind: 'yarn' }), {
    message: 'tesk.selection.replace: kind must be stitch or colour',
  });
});
