import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  decodeFrame,
  encodeSimInit,
  FRAME_HEADER_BYTES,
  NativeYarnSimBackend,
  nativeError,
  probeNativeSim,
} from './native-sim.ts';
import { reasonFromError, type YarnSimInit, type YarnSimStepResult } from '../sim-backend/api.ts';
import { nativeSimClient } from './api.ts';
import type { PageGlobal } from './page-data.ts';

// The golden records that the plug-in's own test packs and decodes as well.
const golden = JSON.parse(
  readFileSync(
    new URL('../../../packages/yarn-sim-gpu/plugin/tests/fixtures/golden_records.json', import.meta.url),
    'utf8',
  ),
) as {
  stepFrames: Array<{
    seq: number;
    chunkMs: number;
    result: YarnSimStepResult;
    positions: number[];
    orientations: number[];
    renderVertData?: number[];
    bytes: string;
  }>;
  simInit: { page: Record<string, number[] | number | string | null>; wire: Record<string, unknown> };
};

function frame(kind: number, nVerts: number, nSegs: number, floats: number): ArrayBuffer {
  const bytes = new ArrayBuffer(FRAME_HEADER_BYTES + 4 * floats);
  const view = new DataView(bytes);
  [7, 3, 10, nVerts, nSegs, 1, 0, 0, kind].forEach((w, i) => view.setUint32(4 * i, w, true));
  view.setFloat64(40 + 8 * 4, 2.5, true);
  for (let i = 0; i < floats; i++) view.setFloat32(FRAME_HEADER_BYTES + 4 * i, i, true);
  return bytes;
}

test('decodeFrame reads both kinds of contents as views and refuses what does not add up', () => {
  const moved = decodeFrame(frame(6, 2, 1, 2 * 3 + 4));
  assert.equal(moved.seq, 7);
  assert.equal(moved.result.converged, true);
  assert.equal(moved.chunkMs, 2.5);
  assert.deepEqual([...(moved.positions ?? [])], [0, 1, 2, 3, 4, 5]);
  assert.deepEqual([...(moved.orientations ?? [])], [6, 7, 8, 9]);
  assert.equal(moved.vertData, null);
  const drawn = decodeFrame(frame(1, 2, 1, 20));
  assert.equal(drawn.vertData?.length, 20);
  assert.equal(drawn.positions, null);

  assert.throws(
    () => decodeFrame(new ArrayBuffer(79)),
    /^Error: The simulation's result is 79 bytes, shorter than its header\.$/,
  );
  assert.throws(() => decodeFrame(frame(0, 2, 1, 0)), /has contents of an unknown kind \(0\)\./);
  assert.throws(() => decodeFrame(frame(6, 2, 1, 11)), /is 124 bytes, and its header describes 120\./);
});

test('the golden step frames decode to the values the plug-in packed', () => {
  for (const frame of golden.stepFrames) {
    const decoded = decodeFrame(new Uint8Array(Buffer.from(frame.bytes, 'hex')));
    assert.equal(decoded.seq, frame.seq);
    assert.equal(decoded.chunkMs, frame.chunkMs);
    assert.deepEqual(decoded.result, frame.result);
    if (frame.renderVertData) {
      assert.deepEqual([...(decoded.vertData ?? [])], frame.renderVertData);
      assert.equal(decoded.positions, null);
    } else {
      const xyz = frame.positions.filter((_, i) => i % 4 !== 3);
      assert.deepEqual([...(decoded.positions ?? [])], xyz);
      assert.deepEqual([...(decoded.orientations ?? [])], frame.orientations);
      assert.equal(decoded.vertData, null);
    }
  }
});

test("the page's init encodes to the golden wire record", () => {
  const page = golden.simInit.page;
  const f32 = (key: string) => Float32Array.from(page[key] as number[]);
  const init: YarnSimInit = {
    positions: f32('positions'),
    curveLengths: Uint32Array.from(page.curveLengths as number[]),
    pinnedIndices: Uint32Array.from(page.pinnedIndices as number[]),
    radiiPerCurve: f32('radiiPerCurve'),
    kssPerCurve: f32('kssPerCurve'),
    kbtPerCurve: f32('kbtPerCurve'),
    frictionPerCurve: f32('frictionPerCurve'),
    tensionPerCurve: f32('tensionPerCurve'),
    linearDensityPerCurve: f32('linearDensityPerCurve'),
    restScale: f32('restScale'),
    kFriction: page.kFriction as number,
    massInflation: page.massInflation as number,
    restCurvature: 'straight',
  };
  assert.deepEqual(encodeSimInit(init), golden.simInit.wire);
});

test('nativeError keeps a WireError for the failure reasons and a text as a plain error', () => {
  const wire = nativeError({
    message: 'No adapter.',
    simLabel: 'Graphics device',
    simAction: 'reload',
    simCondition: 'no_adapter_reason',
    simValues: { reason: 'none' },
  });
  assert.deepEqual(reasonFromError(wire), {
    label: 'Graphics device',
    sentence: 'No adapter.',
    action: { kind: 'reload' },
    condition: { id: 'no_adapter_reason', values: { reason: 'none' } },
  });
  const text = nativeError('invalid args `id` for command `step`: missing');
  assert.deepEqual(reasonFromError(text), {
    label: 'App',
    sentence: 'invalid args `id` for command `step`: missing',
    action: { kind: 'report' },
  });
  assert.equal(nativeError({ code: 3 }).message, 'The native simulation failed without a message: {"code":3}.');
});

// A stand-in for the shell: records every call and answers from a table of handlers.
function fakeShell(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  const invoke = async (command: string, args?: unknown) => {
    const name = command.replace('plugin:yarn-sim|', '');
    const record = (args ?? {}) as Record<string, unknown>;
    calls.push({ command: name, args: record });
    const answer = answers[name];
    if (answer) return answer(record);
    if (name === 'create') return { id: 4, nVerts: 2, nSegs: 1, tier: 'default', adapter: 'x (Vulkan)' };
    if (name === 'rest_lengths') return new Float32Array([0.5]).buffer;
    if (name === 'step') return frame(6, 2, 1, 10);
    return null;
  };
  return { calls, source: async () => invoke, names: () => calls.map((c) => c.command) };
}

const init: YarnSimInit = {
  positions: new Float32Array([0, 0, 0, 1, 0, 0]),
  curveLengths: new Uint32Array([2]),
  pinnedIndices: new Uint32Array([]),
  radiiPerCurve: new Float32Array([0.1]),
  kssPerCurve: new Float32Array([1]),
  kbtPerCurve: new Float32Array([1]),
  frictionPerCurve: new Float32Array([0.1]),
  tensionPerCurve: new Float32Array([0]),
  linearDensityPerCurve: new Float32Array([1]),
  kFriction: 1,
  massInflation: 1,
  restCurvature: 'straight',
};

async function started(shell: ReturnType<typeof fakeShell>, tier: 'default' | 'mid' = 'default') {
  const sim = new NativeYarnSimBackend(tier, shell.source);
  await sim.init(null, init);
  return sim;
}

test('the setters of one task reach the plug-in as one apply, in call order, ahead of the step', async () => {
  const shell = fakeShell();
  const sim = await started(shell);
  assert.deepEqual([...sim.getRestLengths()], [0.5]);
  assert.equal(sim.openedDevice(), 'x (Vulkan)');
  assert.deepEqual(shell.calls[0]?.args.init && (shell.calls[0].args.init as { curveLengths: unknown }).curveLengths, {
    $t: 'Uint32Array',
    $b64: 'AgAAAA==',
  });
  sim.setTotalSteps(100);
  sim.setDrag(0.3);
  sim.setCollisionsEnabled(false);
  const result = await sim.stepAsync(2);
  assert.equal(result.steps_completed, 3);
  assert.deepEqual(shell.names(), ['create', 'rest_lengths', 'apply', 'step']);
  assert.deepEqual(shell.calls[2]?.args, {
    id: 4,
    ops: [
      { op: 'setTotalSteps', value: 100 },
      { op: 'setDrag', value: 0.3 },
      { op: 'setCollisionsEnabled', value: false },
    ],
  });
  assert.deepEqual(shell.calls[3]?.args, { id: 4, chunk: 2 });
  assert.equal(sim.getPositions().length, 6);
  assert.throws(() => sim.getRenderVertData(), /read before it was set up/);
});

test('the first failure sticks, and one destroy still sends the pending ops and the end', async () => {
  const shell = fakeShell({ step: () => Promise.reject({ message: 'Broken.', simLabel: 'App', simAction: 'report' }) });
  const sim = await started(shell);
  await assert.rejects(sim.stepAsync(1), /^Error: Broken\.$/);
  assert.throws(() => sim.setDrag(1), /^Error: Broken\.$/);
  await assert.rejects(sim.readbackPositionsAsync(), /^Error: Broken\.$/);
  assert.equal(sim.getRestLengths().length, 1);
  await Promise.all([sim.destroy(), sim.destroy()]);
  assert.deepEqual(shell.names(), ['create', 'rest_lengths', 'step', 'destroy']);
  await assert.rejects(sim.stepAsync(1), /^Error: Broken\.$/);

  const healthy = fakeShell();
  const sim2 = await started(healthy);
  sim2.setTotalSteps(5);
  await sim2.destroy();
  assert.deepEqual(healthy.names(), ['create', 'rest_lengths', 'apply', 'destroy']);
  await assert.rejects(sim2.stepAsync(1), /used after it was closed/);
});

test('a start answered at another tier ends that simulation and fails', async () => {
  const shell = fakeShell();
  await assert.rejects(
    new NativeYarnSimBackend('mid', shell.source).init(null, init),
    /^Error: The simulation started at memory tier default, although tier mid was asked for\.$/,
  );
  assert.deepEqual(
    shell.calls.map((c) => [c.command, c.args.id ?? c.args.tier]),
    [
      ['create', 'mid'],
      ['destroy', 4],
    ],
  );
  await assert.rejects(new NativeYarnSimBackend('default', shell.source).init({}, init), /opens its own/);
});

test('the tier probe answers the tier or the reason', async () => {
  assert.deepEqual(await probeNativeSim(fakeShell({ probe_tier: () => 'mid' }).source), { tier: 'mid' });
  const refused = await probeNativeSim(fakeShell({ probe_tier: () => Promise.reject('no plug-in') }).source);
  assert.deepEqual(refused, { unavailable: { label: 'App', sentence: 'no plug-in', action: { kind: 'report' } } });
});

test('the native client loads on a native simulation target and is refused elsewhere', async () => {
  const desktop = { __MORVALE_DATA__: { mobileTarget: 'desktop-linux' } } as PageGlobal;
  assert.equal((await nativeSimClient(desktop)).NativeYarnSimBackend, NativeYarnSimBackend);
  const browser = { __MORVALE_DATA__: { mobileTarget: 'desktop-windows' } } as PageGlobal;
  await assert.rejects(
    nativeSimClient(browser),
    /^Error: The native simulation client is not available on this page\.$/,
  );
});
