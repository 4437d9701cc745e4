import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { StoreSweep } from '../chart-model/api.ts';
import { chartOf, knits, rowOf } from '../chart-problems/test-charts.ts';
import { fakeTexts } from '../kernel/testing/fake-texts.ts';
import { VIEWER_NOT_MOUNTED } from '../sim-orchestration/api.ts';
import { TeskSimStateImpl } from '../store-tesk-sim/sim-state.ts';
import { CommandRegistryServiceImpl } from '../system-command-registry/command-registry.ts';
import { CommandTelemetry } from '../system-command-registry/command-telemetry.ts';
import type { TelemetryService } from '../system-telemetry/api.ts';
import { recordingLogger } from '../system-logger/testing/recording-logger.ts';
import { EXPORT_MODAL_MISSING, simCommandDefs, type SimViewer } from './sim-commands.ts';
import { SET_PARAM_ARGUMENT } from './command-arguments.ts';
import { twoCurveYarn } from '../yarn-export/testing/yarn-fixtures.ts';

function setup() {
  const state = new TeskSimStateImpl(new StoreSweep(() => {}));
  const { chart } = chartOf([knits(4), knits(4), knits(4)]);
  const calls: unknown[] = [];
  let mounted = false;
  const saves: [string, string, number][] = [];
  let saveAnswer: Error | null = null;
  const viewer = new Proxy({} as SimViewer, {
    get:
      (_, name) =>
      (...args: unknown[]) => {
        calls.push([name, ...args]);
        return name === 'export3dYarn' ? twoCurveYarn() : undefined;
      },
  });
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
  registry.registerCommandDefs(
    simCommandDefs({
      simState: state,
      chart,
      viewer: () => (mounted ? viewer : null),
      exportModal: () => null,
      save: async (blob, name) => {
        await Promise.resolve();
        if (saveAnswer) throw saveAnswer;
        saves.push([name, blob.type, blob.size]);
      },
      saveLimitBytes: 8000,
      fileName: (prefix, ext) => `${prefix}_T.${ext}`,
    }),
  );
  const run = (id: string, arg?: unknown) => registry.executeCommand(id, arg);
  const enabled = (id: string) => registry.getState(id).isEnabled;
  const failSaves = (error: Error | null) => (saveAnswer = error);
  return { state, chart, registry, calls, saves, failSaves, run, enabled, mount: () => (mounted = true) };
}

describe('the simulation commands', () => {
  it('registers the thirteen commands in the Simulation category with no history', () => {
    const { registry } = setup();
    const sim = registry.listCommands().filter((c) => c.id.startsWith('tesk.sim.'));
    assert.equal(sim.length, 13);
    assert.ok(sim.every((c) => c.category === 'Simulation'));
  });

  it('starts only with a granted probe, no crash and a chart that may start', async () => {
    const { state, chart, registry, run, enabled } = setup();
    assert.equal(enabled('tesk.sim.start'), false, 'not probed yet');
    state.setWebgpuAvailable();
    assert.equal(enabled('tesk.sim.start'), true);
    let changes = 0;
    registry.subscribe(() => changes++);
    chart.setRowCells(1, rowOf('k2tog k k', 1));
    assert.ok(changes > 0, 'a chart edit re-evaluates the start');
    assert.equal(enabled('tesk.sim.start'), false, 'the chart has a problem');
    chart.setRowCells(1, rowOf(knits(4), 1));
    assert.equal(enabled('tesk.sim.start'), true);
    state.setCrashed({ label: 'App', sentence: 'x', action: { kind: 'report' } });
    assert.equal(enabled('tesk.sim.start'), false);
    await assert.rejects(run('tesk.sim.start'), /^Error: Command disabled: tesk.sim.start/);
  });

  it('moves the stage and follows it through the enablement table', async () => {
    const { state, run, enabled, calls, mount } = setup();
    state.setWebgpuAvailable();
    await run('tesk.sim.start');
    assert.equal(state.stage, 'engaged');
    const table = () =>
      ['relax.run', 'relax.reset', 'relax.accept', 'run', 'stop', 'reset', 'camera.reset', 'exit', 'export3d']
        .filter((id) => enabled(`tesk.sim.${id}`))
        .join(' ');
    assert.equal(table(), 'relax.run camera.reset exit');
    await assert.rejects(run('tesk.sim.relax.run'), new RegExp(`^Error: ${VIEWER_NOT_MOUNTED}$`));
    mount();
    await run('tesk.sim.relax.run');
    state.setStage('relaxing');
    assert.equal(table(), 'relax.reset relax.accept camera.reset exit');
    state.setStage('relaxed');
    state.setYarnView(true);
    assert.equal(table(), 'relax.reset run reset camera.reset exit export3d');
    state.setSimVertCount(419431);
    assert.equal(enabled('tesk.sim.run'), false, 'too many points');
    state.setSimVertCount(10);
    state.setStage('running');
    assert.equal(table(), 'relax.reset stop reset camera.reset exit');
    await run('tesk.sim.stop');
    await run('tesk.sim.exit');
    assert.equal(state.stage, 'off');
    assert.deepEqual(calls, [['startRelax'], ['stopYarnSim'], ['teardownSim']]);
  });

  it('exits without a viewer by only setting the stage', async () => {
    const { state, run } = setup();
    state.setStage('engaged');
    await run('tesk.sim.exit');
    assert.equal(state.stage, 'off');
  });

  it('checks setParam first: a bad key or value changes nothing and notifies nobody', async () => {
    const { state, run } = setup();
    let notified = 0;
    state.subscribe(() => notified++);
    // A value of the wrong kind is refused by the declared check, naming the command and quoting
    // what it was given; a value outside the range the panel offers by the parameter's own
    // sentence, with its name and range.
    const declared = (given: string) =>
      `tesk.sim.setParam expects an object {key, value}: a simulation parameter and a value of its kind within the range the panel offers (solverBackend "webgpu" or "cpu"); it was given ${given}.`;
    const range = (key: string, text: string, given: string) =>
      `The simulation parameter ${key} must be ${text}; it was given ${given}.`;
    const refusals: [unknown, string][] = [
      [{ key: 'tension', value: 1 }, range('tension', 'between 0 and 0.5', '1')],
      [{ key: 'totalSteps', value: 2.5 }, range('totalSteps', 'a whole number from 1 to 100000', '2.5')],
      [
        { key: 'numIterations', value: 2 ** 31 - 1 },
        range('numIterations', 'a whole number from 1 to 100', '2147483647'),
      ],
      [{ key: 'totalSteps', value: 2 ** 32 - 1 }, range('totalSteps', 'a whole number from 1 to 100000', '4294967295')],
      [{ key: 'timestep', value: 1e30 }, range('timestep', 'between 0.00001 and 0.01', '1e+30')],
      [{ key: 'timestep', value: Number.NaN }, range('timestep', 'between 0.00001 and 0.01', 'NaN')],
      [{ key: 'kFriction', value: -1 }, range('kFriction', 'between 0 and 10000', '-1')],
      [{ key: 'subdivisionMultiplier', value: 5 }, 'Subdivision must be between 0.25 and 4.'],
      [
        { key: 'yarnFullnessOverride', value: { value: 0.6, spi: 5, wpi: 9 } },
        'The simulation parameter yarnFullnessOverride cannot be {"value":0.6,"spi":5,"wpi":9} (Invalid Tesk yarn fullness override).',
      ],
      [{ key: 'pinCorners', value: 'yes' }, declared('{"key":"pinCorners","value":"yes"}')],
      [{ key: 'solverBackend', value: 'gpu' }, declared('{"key":"solverBackend","value":"gpu"}')],
      [{ key: 'wobble', value: 1 }, declared('{"key":"wobble","value":1}')],
      ['tension', declared('"tension"')],
      [undefined, declared('nothing')],
    ];
    for (const [arg, message] of refusals) await assert.rejects(run('tesk.sim.setParam', arg), { message });
    assert.equal(notified, 0);
    await run('tesk.sim.setParam', { key: 'tension', value: 0.5 });
    await run('tesk.sim.setParam', { key: 'solverBackend', value: 'cpu' });
    await run('tesk.sim.setParam', { key: 'yarnFullnessOverride', value: { value: 0.5, spi: 5, wpi: 9 } });
    assert.equal(state.params.tension, 0.5);
    assert.equal(state.params.solverBackend, 'cpu');
    assert.deepEqual(state.params.yarnFullnessOverride, { value: 0.5, spi: 5, wpi: 9 });
    assert.equal(notified, 3);
  });

  it('offers each named parameter with the range the command takes', async () => {
    const { state, run } = setup();
    const prompt = SET_PARAM_ARGUMENT.prompt;
    assert.equal(prompt?.kind, 'fields');
    if (prompt?.kind !== 'fields') return;
    const [key, value] = prompt.fields;
    assert.equal(key?.prompt.kind, 'choice');
    if (key?.prompt.kind !== 'choice') return;
    assert.ok(key.prompt.choices.includes('tension') && key.prompt.choices.includes('totalSteps'));
    for (const name of key.prompt.choices) {
      assert.ok(key.prompt.labelKeys?.[name], `${name} is named`);
      const asked = value?.follows?.({ key: name });
      assert.equal(asked?.kind, 'number', name);
      if (asked?.kind !== 'number') continue;
      // Both ends are taken; one past the end is refused.
      for (const end of [asked.min, asked.max]) {
        await run('tesk.sim.setParam', { key: name, value: end });
        assert.equal(state.params[name as keyof typeof state.params], end, name);
      }
      const past = asked.whole ? asked.max + 1 : asked.max * 2 + 1;
      await assert.rejects(run('tesk.sim.setParam', { key: name, value: past }), name);
    }
  });

  it('checks the export arguments and refuses the dialog this build lacks', async () => {
    const { state, run, calls, saves, failSaves, mount } = setup();
    state.setStage('relaxed');
    state.setSurfaceVisible(true);
    state.setYarnView(true);
    mount();
    await assert.rejects(
      run('tesk.sim.exportImage', { format: 'gif', resolution: 'low' }),
      /^Error: tesk.sim.exportImage expects .*; it was given \{"format":"gif","resolution":"low"\}\.$/,
    );
    await assert.rejects(
      run('tesk.sim.exportImage', { format: 'png', resolution: 'huge' }),
      /it was given \{"format":"png","resolution":"huge"\}\.$/,
    );
    await assert.rejects(
      run('tesk.sim.export3d', { target: 'yarn-tubes-glb', tubeSides: 7 }),
      /^Error: tesk.sim.export3d expects .*tubeSides: 6, 8 or 12.*; it was given \{"target":"yarn-tubes-glb","tubeSides":7\}\.$/,
    );
    await assert.rejects(run('tesk.sim.exportModal', 'image'), new RegExp(`^Error: ${EXPORT_MODAL_MISSING}$`));
    await run('tesk.sim.exportImage', { format: 'jpg', resolution: 'high' });
    await run('tesk.sim.export3d', { target: 'yarn-obj', tubeSides: 7 });
    await run('tesk.sim.export3d', { target: 'yarn-tubes-glb', tubeSides: 6 });
    assert.deepEqual(calls, [['exportImage', 'jpg', 2], ['export3dYarn'], ['export3dYarn']]);
    assert.deepEqual(
      saves.map(([name, type]) => [name, type]),
      [
        ['tesk-yarn_T.obj', 'model/obj'],
        ['tesk-yarn-tubes_T.glb', 'model/gltf-binary'],
      ],
    );
    // The save is awaited: its refusal is the command's, and a file over the save path's
    // limit is refused before it is built.
    failSaves(new Error('Save failed: 500'));
    await assert.rejects(run('tesk.sim.export3d', { target: 'yarn-usda' }), { message: 'Save failed: 500' });
    failSaves(null);
    await assert.rejects(run('tesk.sim.export3d', { target: 'yarn-tubes-glb', tubeSides: 12 }), (error: Error) =>
      /^The 3D file would be up to 0\.0 MiB, more than the 0\.0 MiB .*fewer tube sides or a curves format/.test(
        error.message,
      ),
    );
    assert.equal(saves.length, 2);
  });
});
