// Every command that words its own refusal refuses in those words when run through the real
// registry, whose declared argument checks answer first: the texts are exact, and a refused run
// leaves the chart as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { canvasCommandDefs } from './action-tesk-canvas/canvas-commands.ts';
import { chartCommandDefs } from './action-tesk-chart/chart-commands.ts';
import { LOCALE_ARGUMENT } from './action-locale-set/locale-argument.ts';
import { selectionCommandDefs } from './action-tesk-selection/selection-commands.ts';
import { viewCommandDefs } from './action-tesk-view/view-commands.ts';
import { yarnCommandDefs } from './action-tesk-yarn/yarn-commands.ts';
import { parseInstructions } from './chart-instructions/api.ts';
import { checkUserPref } from './store-user-prefs/api.ts';
import type { CommandDef } from './system-command-registry/api.ts';
import { editHistoryAdapter } from './system-edit-history/api.ts';
import { realCommandRegistry, realEditHistory } from './system-edit-history/testing/real-history.ts';
import type { ChartCanvasElement, SelectionCanvasElement } from './ui-chart-canvas/api.ts';
import { type UserPrefName } from './store-user-prefs/user-prefs.ts';

function setup() {
  const { chart, edits, text } = realEditHistory();
  const registry = realCommandRegistry();
  const history = { history: editHistoryAdapter(edits) };
  let captures = 0;
  const canvas = {
    hasSelection: () => true,
    selectionTouchesFabric: () => true,
    hasClipboard: () => false,
    selectionShapingRows: () => [],
    // The command is enabled on the first capture; the selection then grows past the limit.
    captureSelectionAsPattern: () => (captures++ === 0 ? { block: [['knit']] } : { reason: 'too_many_rows' }),
  } as unknown as SelectionCanvasElement;
  const texts = {
    t: (key: string, params?: Record<string, unknown>) =>
      key === 'tesk_selection.pattern_refusal.too_many_rows'
        ? `A pattern can be at most ${params?.max} rows tall.`
        : key,
    tPlural: (key: string) => key,
  };
  const selection = selectionCommandDefs({
    findCanvas: () => canvas,
    mode: { scope: 'selection', affect: 'both', subscribe: () => () => {} },
    patterns: { get: () => ({}) as never, save: async () => {}, freshId: () => 'custom-1' },
    notifications: { success: () => 'n', info: () => 'n' },
    texts,
    selectionChanged: { subscribe: () => () => {} },
  });
  const prefs = {
    majorGridLines: false,
    majorGridInterval: 4,
    rulers: false,
    set: (name: UserPrefName, value: unknown) => checkUserPref(name, value),
  };
  const view = viewCommandDefs({
    settings: { get: () => null, set: () => {} },
    dispatch: () => {},
    prefs: prefs as never,
    setThemeMode: () => {},
    storeSymbolStyle: () => {},
    ping: () => {},
  });
  const locale: CommandDef = {
    id: 'common.locale.set',
    history: 'none',
    alwaysEnabled: true,
    argument: LOCALE_ARGUMENT,
    handler: () => {},
  };
  registry.registerCommandDefs(
    [
      ...chartCommandDefs({ chart, settings: { set: () => {} }, dispatch: () => {} }),
      ...yarnCommandDefs({ chart, prefs: { set: () => {} } }),
      ...canvasCommandDefs(() => canvas as unknown as ChartCanvasElement, chart),
    ],
    history,
  );
  registry.registerCommandDefs([...selection, ...view, locale]);
  return { chart, registry, text };
}

const parsedRows = parseInstructions('Row 1 (RS): k10.\nRow 2 (WS): p10.').rows;

const REFUSALS: Array<[id: string, arg: unknown, refusal: string]> = [
  ['common.locale.set', 'pt', 'common.locale.set: unknown locale "pt"'],
  ['common.locale.set', undefined, 'common.locale.set: unknown locale "undefined"'],
  ['tesk.view.setMajorGridInterval', 51, 'Invalid tesk-major-grid-interval value: 51'],
  ['tesk.view.setMajorGridInterval', 2.5, 'Invalid tesk-major-grid-interval value: 2.5'],
  ['tesk.view.setMajorGridInterval', 1, 'Invalid tesk-major-grid-interval value: 1'],
  ['tesk.selection.shift', { axis: 'rows', amount: 1.5 }, 'shiftSelection: amount must be a whole number, got 1.5'],
  [
    'tesk.selection.replace',
    { kind: 'yarn', from: 'knit', to: 'purl' },
    'tesk.selection.replace: kind must be stitch or colour',
  ],
  ['tesk.selection.replace', undefined, 'tesk.selection.replace: kind must be stitch or colour'],
  ['tesk.selection.saveAsPattern', undefined, 'New Pattern from Selection: A pattern can be at most 32 rows tall.'],
  ['tesk.chart.setKnittingMode', 'zig', 'Unknown knitting mode: zig'],
  ['tesk.chart.setRoundForm', 'square', 'Unknown round form: square'],
  [
    'tesk.chart.importInstructions',
    { rows: parsedRows, stitchCount: 10, knittingMode: 'zig' },
    'Unknown knitting mode: zig',
  ],
  [
    'tesk.chart.importInstructions',
    { rows: [], stitchCount: 10, knittingMode: 'flat-rs-start' },
    'tesk.chart.importInstructions: there are no rows to import.',
  ],
  ['tesk.chart.importInstructions', undefined, 'tesk.chart.importInstructions: there are no rows to import.'],
  [
    'tesk.chart.insertRow',
    { gapIndex: 0, count: 0 },
    'tesk chart: an insert count of 0 is not a whole number of 1 or more',
  ],
  [
    'tesk.chart.insertColumn',
    { gapIndex: 0, count: 2.5 },
    'tesk chart: an insert count of 2.5 is not a whole number of 1 or more',
  ],
  [
    'tesk.chart.insertStitchInRow',
    { col: -1, row: 0, stitchId: 'knit', yarnId: 'y1' },
    'insertStitchInRow col out of bounds: -1',
  ],
  ['tesk.chart.deleteStitchInRow', { col: -2, row: 0 }, 'deleteStitchInRow col out of bounds: -2'],
  ['tesk.yarn.rename', { yarnId: 'nope', name: 'Red' }, 'Unknown yarn id: nope'],
  ['tesk.draw.commit', undefined, 'tesk.draw.commit: args.cells required'],
  ['tesk.draw.commit', { tool: 'pen', cells: 'all' }, 'tesk.draw.commit: args.cells required'],
];

test('commands refuse in their own words, before anything changes', async () => {
  const { chart, registry, text } = setup();
  chart.setKnittingMode('round');
  const before = text();
  for (const [id, arg, refusal] of REFUSALS) {
    await assert.rejects(registry.executeCommand(id, arg), (error: Error) => {
      assert.equal(error.message, refusal, `${id} ${JSON.stringify(arg)}`);
      return true;
    });
  }
  assert.equal(text(), before);
});

test('a draw commit naming a yarn the document lacks is refused with the recording note', async () => {
  const { registry } = setup();
  const cell = { type: 'stitch', stitchId: 'knit', yarnId: 'ghost' };
  await assert.rejects(
    registry.executeCommand('tesk.draw.commit', { tool: 'pen', durationMs: 5, cells: [{ col: 0, row: 0, cell }] }),
    /^Error: tesk\.draw\.commit: unknown yarn 'ghost' — the recording's yarn does not exist in this document$/,
  );
});
