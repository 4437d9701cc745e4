import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TeskChartStateImpl, preferredMeasurementUnit, convertGauge } from '../chart-model/api.ts';
import { parseInstructions } from '../chart-instructions/api.ts';
import { fakeTexts } from '../kernel/testing/fake-texts.ts';
import { CommandRegistryServiceImpl } from '../system-command-registry/command-registry.ts';
import { CommandTelemetry } from '../system-command-registry/command-telemetry.ts';
import { editHistoryAdapter } from '../system-edit-history/api.ts';
import { recordingLogger } from '../system-logger/testing/recording-logger.ts';
import type { TelemetryService } from '../system-telemetry/api.ts';
import { yarnCommandDefs } from '../action-tesk-yarn/yarn-commands.ts';
import { chartCommandDefs } from './chart-commands.ts';
import { existingRangeCount } from '../chart-model/structure-edits.ts';
import { type SnapshotBrackets } from '../system-edit-history/edit-history-adapter.ts';

function setup() {
  const chart = new TeskChartStateImpl();
  chart.resetChart();
  const brackets: string[] = [];
  const history: SnapshotBrackets = {
    beginSnapshot: (key) => void brackets.push(`begin ${key ?? ''}`.trim()),
    endSnapshot: () => {
      brackets.push('end');
      return 'pushed';
    },
    endCoalesceChain: (key) => void brackets.push(`chain ${key}`),
  };
  const settings = new Map<string, string>();
  const events: [string, unknown][] = [];
  const prefs: Record<string, string> = {};
  const registry = new CommandRegistryServiceImpl({
    logger: recordingLogger(),
    telemetry: new CommandTelemetry(
      () => ({ isEnabled: () => false, track: () => {} }) as unknown as TelemetryService,
      () => 0,
    ),
    i18n: () => fakeTexts({ en: {} }, 'en'),
    now: () => 0,
    queueMicrotask: (callback) => callback(),
  });
  const deps = {
    chart,
    settings: { set: (key: string, value: string) => void settings.set(key, value) },
    dispatch: (event: { name: string }, detail: unknown) => void events.push([event.name, detail]),
  };
  registry.registerCommandDefs(chartCommandDefs(deps), { history: editHistoryAdapter(history) });
  registry.registerCommandDefs(
    yarnCommandDefs({ chart, prefs: { set: (name, value) => void (prefs[name] = value) } }),
    {
      history: editHistoryAdapter(history),
    },
  );
  const run = (id: string, arg?: unknown) => registry.executeCommand(id, arg);
  return { chart, brackets, settings, events, prefs, run };
}

test('each chart command runs inside one snapshot bracket, also when it throws; a refused argument opens none', async () => {
  const { chart, brackets, run } = setup();
  await run('tesk.chart.resize', { castOnWidth: 10, numRows: 5 });
  assert.deepEqual([chart.castOnConsumed(), chart.numRows], [10, 5]);
  const width = chart.numStitches;
  await run('tesk.chart.insertRow', { gapIndex: 0, count: 3 });
  await run('tesk.chart.insertColumn', { gapIndex: 0, count: 2 });
  assert.deepEqual([chart.numRows, chart.numStitches], [8, width + 2]);
  await assert.rejects(run('tesk.chart.insertRow', { gapIndex: 0, count: 1.5 }), {
    message: 'tesk chart: an insert count of 1.5 is not a whole number of 1 or more',
  });
  await assert.rejects(run('tesk.chart.setKnittingMode', 'sideways'), {
    message: 'Unknown knitting mode: sideways',
  });
  await assert.rejects(run('tesk.chart.setGauge', { stitchesPerUnit: 5, rowsPerUnit: 7 }), /unit/);
  assert.equal(chart.numRows, 8);
  assert.deepEqual(brackets, Array(4).fill(['begin', 'end']).flat());
});

test('range deletes take only the rows or columns that exist and never the last one', async () => {
  const cases: [number, number, number, { from: number; count: number }][] = [
    [2, 4, 10, { from: 2, count: 3 }],
    [4, 2, 10, { from: 2, count: 3 }],
    [8, 50, 10, { from: 8, count: 2 }],
    [0, 50, 10, { from: 0, count: 9 }],
    [12, 14, 10, { from: 12, count: 0 }],
    [0, 0, 1, { from: 0, count: 0 }],
  ];
  for (const [start, end, total, expected] of cases) assert.deepEqual(existingRangeCount(start, end, total), expected);
  const { chart, run } = setup();
  await run('tesk.chart.deleteRows', { startIndex: 30, endIndex: 40 });
  assert.equal(chart.numRows, 30);
  await run('tesk.chart.deleteRows', { startIndex: 40, endIndex: 45 });
  assert.equal(chart.numRows, 30);
  await run('tesk.chart.deleteColumns', { startIndex: 0, endIndex: 999 });
  assert.equal(chart.numStitches, 1);
});

test('the measurement unit is stored, announced and re-expresses the gauge once', async () => {
  const { chart, settings, events, run } = setup();
  await run('tesk.chart.setMeasurementUnit', 'cm');
  assert.equal(settings.get('tesk-measurement-system'), 'cm');
  assert.deepEqual(events, [['tesk-measurement-changed', { unit: 'cm' }]]);
  assert.deepEqual(chart.gauge, { stitchesPerUnit: 1.97, rowsPerUnit: 2.76, unit: 'cm' });
  await run('tesk.chart.setMeasurementUnit', 'cm');
  assert.deepEqual(chart.gauge, { stitchesPerUnit: 1.97, rowsPerUnit: 2.76, unit: 'cm' });
  await assert.rejects(run('tesk.chart.setMeasurementUnit', 'mm'), {
    message: 'tesk.chart.setMeasurementUnit expects "inch" or "cm"; it was given "mm".',
  });
  assert.deepEqual(convertGauge({ stitchesPerUnit: 2, rowsPerUnit: 2.8, unit: 'cm' }, 'inch'), {
    stitchesPerUnit: 5.08,
    rowsPerUnit: 7.11,
    unit: 'inch',
  });
  const warnings: string[] = [];
  const unit = (locale: string, stored?: string) =>
    preferredMeasurementUnit(locale, { get: () => stored ?? null }, (m) => warnings.push(m));
  assert.deepEqual(
    [unit('en'), unit('de'), unit('de', 'inch'), unit('en', 'cm'), unit('fr', 'furlong')],
    ['inch', 'cm', 'inch', 'cm', 'cm'],
  );
  assert.equal(warnings.length, 1);
});

test('repeats: the first bracket makes a group at the current multiplier, later ones join it', async () => {
  const { chart, run } = setup();
  await run('tesk.chart.setRepeatMultiplier', 3);
  await run('tesk.chart.repeatAdd', { row: 0, startCol: 2, endCol: 6 });
  await run('tesk.chart.repeatAdd', { row: 1, startCol: 0, endCol: 4 });
  assert.equal(chart.repeatGroups.length, 1);
  const group = chart.repeatGroups[0]!;
  assert.deepEqual(group.rows, { 0: { startCol: 2, endCol: 6 }, 1: { startCol: 0, endCol: 4 } });
  await run('tesk.chart.repeatClear', { groupId: group.id, row: 0 });
  assert.deepEqual(chart.repeatGroups[0]!.rows, { 1: { startCol: 0, endCol: 4 } });
});

test('yarn commands: the active colour is checked, recolours coalesce per yarn', async () => {
  const { chart, brackets, prefs, run } = setup();
  await run('tesk.yarn.setActive', '#AABBCC');
  assert.equal(prefs['activeColor'], '#aabbcc');
  for (const bad of ['red', '#abc', 7]) await assert.rejects(run('tesk.yarn.setActive', bad), /#rrggbb/);
  assert.deepEqual(brackets, [], 'the active colour is no document change');
  const yarnId = chart.yarns[0]!.id;
  await run('tesk.yarn.recolor', { yarnId, color: '#123456' });
  await run('tesk.yarn.rename', { yarnId, name: 'Main' });
  assert.deepEqual(brackets, [`begin yarn-recolor:${yarnId}`, 'end', 'begin', 'end']);
  assert.deepEqual([chart.yarns[0]!.color, chart.yarns[0]!.name], ['#123456', 'Main']);
  await assert.rejects(
    run('tesk.yarn.recolor', { yarnId, color: 'blue' }),
    /expects an object \{yarnId: a yarn id; color: a colour of the form #rrggbb\}/,
  );
});

test('importing written instructions refuses a bad argument before the chart changes', async () => {
  const { chart, run } = setup();
  const { rows } = parseInstructions('Row 1 (RS): k2, p2.\nRow 2 (WS): k2, p2.');
  const warnings = await run('tesk.chart.importInstructions', { rows, stitchCount: 4, knittingMode: 'flat-rs-start' });
  assert.ok(Array.isArray(warnings));
  assert.deepEqual([chart.numRows, chart.castOnConsumed()], [2, 4]);
  const before = JSON.stringify([chart.cells, chart.knittingMode]);
  await assert.rejects(
    run('tesk.chart.importInstructions', { rows: [], stitchCount: 4, knittingMode: 'flat-rs-start' }),
    {
      message: 'tesk.chart.importInstructions: there are no rows to import.',
    },
  );
  assert.equal(JSON.stringify([chart.cells, chart.knittingMode]), before);
});

test('written instructions given as text are read with the only stitch count that fits', async () => {
  const { chart, run } = setup();
  await run('tesk.chart.importInstructions', 'Row 1 (RS): k3, p3.\nRow 2 (WS): k3, p3.\nRow 3 (RS): k3, p3.');
  assert.deepEqual([chart.numRows, chart.castOnConsumed(), chart.knittingMode], [3, 6, 'flat-rs-start']);
  const before = JSON.stringify([chart.cells, chart.numRows]);
  // The parser's own sentence, and nothing changed.
  await assert.rejects(run('tesk.chart.importInstructions', '   '), { message: 'No instructions to parse' });
  assert.equal(JSON.stringify([chart.cells, chart.numRows]), before);
});

test("a yarn's model is set whole or by weight class, which keeps its fibres, plies and grist", async () => {
  const { chart, run } = setup();
  const yarn = chart.yarns[0]!;
  await run('tesk.yarn.setModel', { yarnId: yarn.id, model: 'lace' });
  const lace = chart.yarns[0]!.model;
  assert.deepEqual(
    [lace.wpiThickness, lace.plyCount, lace.fibers, lace.gristTex, lace.name],
    [32, yarn.model.plyCount, yarn.model.fibers, yarn.model.gristTex, yarn.name],
  );
  await run('tesk.yarn.setModel', { yarnId: yarn.id, model: yarn.model });
  assert.deepEqual(chart.yarns[0]!.model, yarn.model);
  for (const model of ['chunky', 3])
    await assert.rejects(run('tesk.yarn.setModel', { yarnId: yarn.id, model }), /a yarn model or a weight class/);
  await assert.rejects(run('tesk.yarn.setModel', { yarnId: 'nope', model: 'lace' }), /nope/);
  assert.deepEqual(chart.yarns[0]!.model, yarn.model);
});
