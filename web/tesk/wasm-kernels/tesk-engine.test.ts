import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { TeskEngine, type SolverInputs } from './tesk-engine.ts';
import { settleStrip, settleStripStart, settleUntilStill } from './settle-testing.ts';
import { builtWasm } from './testing.ts';

const bytes = readFileSync(fileURLToPath(new URL('tesk_engine.wasm', builtWasm)));
const engine = await TeskEngine.load({ baseUrl: builtWasm, wasm: bytes });

test('the settle converges with its fixed nodes unmoved', () => {
  const solver = engine.createSolver(settleStrip());
  const positions = settleStripStart();
  const { moved, frames } = settleUntilStill(engine, solver, positions);
  engine.freeSolver(solver);
  assert.ok(moved < 1e-7, `still moving ${moved} after ${frames} frames`);
  assert.deepEqual([...positions.subarray(0, 6)], [0, 0, 0, 1.5, 0, 0]);
  // the free rows pulled towards their rest lengths
  assert.ok(Math.abs(positions[15]! - positions[12]! - 1) < 0.2, `top row width ${positions[15]! - positions[12]!}`);
});

test('every node fixed, or no force at all: nothing moves and the answer is 0', () => {
  for (const inputs of [
    settleStrip({ fixed: new Uint8Array(6).fill(1) }),
    settleStrip({ kStretch: 0, kShear: 0, kWale: 0, kArea: 0 }),
  ]) {
    const solver = engine.createSolver(inputs);
    const positions = settleStripStart();
    assert.equal(engine.solverStep(solver, positions), inputs.fixed[2] ? 0 : 0);
    assert.deepEqual(positions, settleStripStart());
    engine.freeSolver(solver);
  }
});

test('node ids outside the mesh and positions of the wrong length are refused', () => {
  const bad: Partial<SolverInputs>[] = [
    { springs: Float64Array.of(0, 6, 1) },
    { springs: Float64Array.of(0, -1, 1) },
    { springs: Float64Array.of(0, 1.5, 1) },
    { springs: Float64Array.of(0, NaN, 1) },
    { subQuads: Uint32Array.of(0, 1, 3, 99, 2, 3, 5, 4) },
    { waleStruts: Uint32Array.of(0, 2, 6, 1, 3, 5) },
    { radialGuards: Float64Array.of(0, 7, 1) },
    { fixed: new Uint8Array(5) },
    { subQuadRestAreas: Float64Array.of(1) },
  ];
  for (const overrides of bad) {
    assert.throws(
      () => engine.createSolver(settleStrip(overrides)),
      WebAssembly.RuntimeError,
      JSON.stringify(overrides),
    );
  }
  const solver = engine.createSolver(settleStrip());
  assert.throws(() => engine.solverStep(solver, new Float64Array(17)), WebAssembly.RuntimeError);
  // the module still serves after a refusal
  assert.ok(engine.solverStep(solver, settleStripStart()) > 0);
  engine.freeSolver(solver);
});

test('the thread stack size must be a positive multiple of 64 KiB', async () => {
  for (const size of [0, 1000, 65536.5, -65536]) {
    await assert.rejects(TeskEngine.load({ baseUrl: builtWasm, wasm: bytes, threadStackSize: size }), {
      message: 'invalid stack size',
    });
  }
  await TeskEngine.load({ baseUrl: builtWasm, wasm: bytes, threadStackSize: 131072 });
});
