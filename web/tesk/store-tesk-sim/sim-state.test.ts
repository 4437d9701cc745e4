import { test } from 'node:test';
import assert from 'node:assert/strict';
import { StoreSweep } from '../chart-model/api.ts';
import { ADVANCED_FIELDS, TAUTNESS_FIELD, TOTAL_STEPS_FIELD } from '../ui-tesk-properties-panel/simulation-fields.ts';
import {
  NEW_DOCUMENT_SIM_PARAMS,
  OFFERED_RANGES,
  SIM_FILE_DEFAULTS,
  readSimSection,
  resolveYarnFullness,
  writeSimSection,
} from './sim-params.ts';
import { TeskSimStateImpl } from './sim-state.ts';

const fileSection = () => JSON.parse(JSON.stringify(writeSimSection(SIM_FILE_DEFAULTS)));

test('section checks name the offending key or value, in reading order', () => {
  const cases: Array<[string, (data: any) => unknown, string]> = [
    ['not an object', () => [1], 'Invalid Tesk simulation settings'],
    ['newer version', (d) => ({ ...d, version: 2 }), 'Unsupported file format version: 2'],
    ['params missing', (d) => ({ version: 1 }), 'Invalid Tesk simulation settings'],
    ['timestep missing', (d) => (delete d.params.timestep, d), 'Invalid Tesk simulation parameter: timestep'],
    ['text for a boolean', (d) => ((d.params.pinCorners = 'yes'), d), 'Invalid Tesk simulation parameter: pinCorners'],
    ['infinite number', (d) => ((d.params.massC = Infinity), d), 'Invalid Tesk simulation parameter: massC'],
    ['tension 1', (d) => ((d.params.tension = 1), d), 'Unsupported Tesk simulation parameter tension: 1'],
    [
      'fractional steps',
      (d) => ((d.params.totalSteps = 2.5), d),
      'Unsupported Tesk simulation parameter totalSteps: 2.5',
    ],
    [
      'scaler 1',
      (d) => ((d.params.detectionScaler = 1), d),
      'Unsupported Tesk simulation parameter detectionScaler: 1',
    ],
    [
      'override 0.6',
      (d) => ((d.params.yarnFullnessOverride = { value: 0.6, spi: 5, wpi: 12 }), d),
      'Invalid Tesk yarn fullness override',
    ],
    ['override array', (d) => ((d.params.yarnFullnessOverride = []), d), 'Invalid Tesk simulation settings'],
  ];
  for (const [name, edit, message] of cases) {
    assert.throws(() => readSimSection(edit(fileSection())), { message }, name);
  }
  const version = (() => {
    try {
      readSimSection({ ...fileSection(), version: 2 });
    } catch (error) {
      return error;
    }
  })() as Error;
  assert.equal(version.name, 'UnsupportedChartVersionError', 'the open command maps it to the newer-version text');
});

test('a file value past the range the panel offers is clamped into it, with a warning', () => {
  const data = fileSection();
  Object.assign(data.params, {
    numIterations: 2 ** 31 - 1,
    totalSteps: 2 ** 31 - 1,
    timestep: 1e30,
    hardCoreFraction: 0.99,
    kssBase: 1e-300,
    tension: 0.9,
  });
  const warnings: string[] = [];
  const { params } = readSimSection(data, (message) => warnings.push(message));
  assert.deepEqual(
    [params.numIterations, params.totalSteps, params.timestep, params.hardCoreFraction, params.kssBase, params.tension],
    [100, 100000, 0.01, 0.9, 1e-10, 0.5],
  );
  assert.deepEqual(warnings, [
    'Tesk simulation parameter tension 0.9 is outside the range 0 to 0.5; 0.5 is used.',
    'Tesk simulation parameter kssBase 1e-300 is outside the range 1e-10 to 500; 1e-10 is used.',
    'Tesk simulation parameter hardCoreFraction 0.99 is outside the range 0.05 to 0.9; 0.9 is used.',
    'Tesk simulation parameter timestep 1e+30 is outside the range 0.00001 to 0.01; 0.01 is used.',
    'Tesk simulation parameter numIterations 2147483647 is outside the range 1 to 100; 100 is used.',
    'Tesk simulation parameter totalSteps 2147483647 is outside the range 1 to 100000; 100000 is used.',
  ]);
  // Both constant sets lie within the ranges.
  for (const set of [SIM_FILE_DEFAULTS, NEW_DOCUMENT_SIM_PARAMS]) {
    const heard: string[] = [];
    readSimSection(writeSimSection(set), (message) => heard.push(message));
    assert.deepEqual(heard, []);
  }
});

test('the ranges are those the panel offers, field by field', () => {
  const fields = [TAUTNESS_FIELD, ...ADVANCED_FIELDS.flat()];
  for (const field of fields) {
    const { min, max, integer } = OFFERED_RANGES[field.key];
    assert.deepEqual({ min, max, integer }, { min: field.min, max: field.max, integer: field.integer }, field.key);
  }
  assert.deepEqual(
    [OFFERED_RANGES.totalSteps.min, OFFERED_RANGES.totalSteps.max],
    [TOTAL_STEPS_FIELD.min, TOTAL_STEPS_FIELD.max],
  );
});

test('reading takes pinCorners over yarnPinCorners, accepts a typed 0.5 override and drops unknown keys', () => {
  const data = fileSection();
  data.params.yarnPinCorners = false;
  data.params.yarnFullnessOverride = { value: 0.5, spi: 5, wpi: 12, extra: 1 };
  data.params.solverBackend = 'cpu';
  const { params } = readSimSection(data);
  assert.equal(params.pinCorners, true);
  assert.deepEqual(params.yarnFullnessOverride, { value: 0.5, spi: 5, wpi: 12 });
  assert.equal(Object.keys(params).length, 31);
  assert.ok(!('solverBackend' in params) && !('yarnPinCorners' in params));
});

test('writing: new documents do not pin or adapt, files do; the back end is never written', () => {
  const fresh = writeSimSection(NEW_DOCUMENT_SIM_PARAMS).params;
  assert.deepEqual([fresh.pinCorners, fresh.adaptiveStepping, fresh.yarnPinCorners], [false, false, false]);
  assert.ok(!('solverBackend' in fresh));
  const file = writeSimSection(SIM_FILE_DEFAULTS).params;
  assert.deepEqual([file.pinCorners, file.adaptiveStepping, file.yarnPinCorners], [true, true, true]);
  const { timestep: _gone, ...lacking } = SIM_FILE_DEFAULTS;
  assert.throws(() => writeSimSection(lacking), { message: 'Missing Tesk simulation parameter: timestep' });
});

test('setters notify only on change; a failed set leaves the state and notifies nobody', () => {
  const state = new TeskSimStateImpl(new StoreSweep());
  let notified = 0;
  state.subscribe(() => notified++);
  state.setParam('tension', 0);
  assert.throws(() => state.setParam('subdivisionMultiplier', 5), {
    message: 'Subdivision must be between 0.25 and 4.',
  });
  assert.throws(() => state.setParam('numIterations', 2 ** 31 - 1), {
    message: 'The simulation parameter numIterations must be a whole number from 1 to 100; it was given 2147483647.',
  });
  assert.throws(() => state.setParam('timestep', Number.NaN), {
    message: 'The simulation parameter timestep must be between 0.00001 and 0.01; it was given NaN.',
  });
  state.endRun();
  assert.equal(notified, 0);
  const before = state.params;
  state.setParam('tension', 0.2);
  assert.notEqual(state.params, before, 'params are replaced, not mutated');
  const reason = { label: 'App', sentence: 'lost', action: { kind: 'report' } } as never;
  state.setCrashed(reason);
  state.setCrashed({ ...(reason as object), sentence: 'again' } as never);
  assert.equal(state.simCrashReason, reason);
  assert.throws(() => state.setSimFailure('start', null), {
    message: 'A simulation failure and its reason must be set and cleared together.',
  });
  assert.throws(() => state.setSimStretchLimitRatio(1.2, null, null), {
    message: 'A stretch over the limit needs its stitch and its lengths.',
  });
  assert.equal(notified, 2);
});

test('loading a section keeps the chosen back end, resets the run fields and notifies once', async () => {
  const state = new TeskSimStateImpl(new StoreSweep());
  state.setParam('solverBackend', 'cpu');
  state.setStage('running');
  state.setTabActive(true);
  state.setSurfaceVisible(true);
  state.setRelaxProgress(0.5);
  let notified = 0;
  state.subscribe(() => notified++);
  await state.deserialize({ pluginName: 'TESK_SIM_STATE@1', version: '1.0.0', data: fileSection() });
  assert.equal(notified, 1);
  assert.deepEqual(
    [state.params.solverBackend, state.params.pinCorners, state.stage, state.surfaceVisible, state.tabActive],
    ['cpu', true, 'off', false, true],
  );
  assert.equal(state.relaxProgress, -1);
  const bad = fileSection();
  bad.params.tension = 3;
  await assert.rejects(state.deserialize(bad));
  assert.equal(state.params.tension, 0, 'a refused section changes nothing');
  assert.equal(notified, 1);
});

test('a fullness override applies only while the gauge and the wraps per inch still match', () => {
  const override = { value: 0.45, spi: 5, wpi: 12 };
  assert.equal(resolveYarnFullness(override, { stitchesPerUnit: 5, unit: 'inch' }, 12), 0.45);
  assert.equal(resolveYarnFullness(override, { stitchesPerUnit: 6, unit: 'inch' }, 12), 0.3);
  assert.equal(resolveYarnFullness(null, { stitchesPerUnit: 20, unit: 'inch' }, 12), 0.4);
  assert.equal(resolveYarnFullness(null, { stitchesPerUnit: 1, unit: 'inch' }, 12), 0.08);
  assert.throws(() => resolveYarnFullness(null, { stitchesPerUnit: 0, unit: 'cm' }, 12), {
    message: 'stitchesPerUnit must be positive, got 0',
  });
});
