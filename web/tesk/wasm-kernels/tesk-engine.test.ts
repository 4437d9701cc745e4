import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { TeskEngine, type SolverInputs } from './tesk-engine.ts';
import { builtWasm } from './testing.ts';

const bytes = readFileSync(fileURLToPath(new URL('tesk_engine.wasm', builtWasm)));
const engine = await TeskEngine.load({ baseUrl: builtWasm, wasm: bytes });

// A strip of 2 x 3 nodes: the bottom row fixed, springs stretched to 1.5 times their rest.
function strip(overrides: Partial<SolverInputs> = {}): SolverInputs {
  return {
    nodeCount: 6,
    fixed: Uint8Array.of(1, 1, 0, 0, 0, 0),
    springs: Float64Array.of(0, 1, 1, 2, 3, 1, 4, 5, 1, 0, 2, 1, 1, 3, 1, 2, 4, 1, 3, 5, 1),
    subQuads: Uint32Array.of(0, 1, 3, 2, 2, 3, 5, 4),
    subQuadRestAreas: Float64Array.of(1, 1),
    waleStruts: Uint32Array.of(0, 2, 4, 1, 3, 5),
    strutRestBends: Float64Array.of(0, 0),
    radialGuards: new Float64Array(),
    kStretch: 2,
    kShear: 0.2,
    kWale: 2,
    kArea: 20,
    kBend: 0,
    kRadial: 100,
    radialGuardRatio: 0.85,
    h: 0.02,
    substeps: 30,
    stitchWidth: 1,
    rowHeight: 1,
    ...overrides,
  };
}
const start = () => Float64Array.of(0, 0, 0, 1.5, 0, 0, 0, 1.5, 0, 1.5, 1.5, 0, 0, 3, 0, 1.5, 3, 0);

test('the settle converges with its fixed nodes unmoved', () => {
  const solver = engine.createSolver(strip());
  const positions = start();
  let moved = Infinity;
  let frames = 0;
  while (moved >= 1e-7 && frames < 600) {
    moved = engine.solverStep(solver, positions);
    frames++;
  }
  engine.freeSolver(solver);
  assert.ok(moved < 1e-7, `still moving ${moved} after ${frames} frames`);
  assert.deepEqual([...positions.subarray(0, 6)], [0, 0, 0, 1.5, 0, 0]);
  // the free rows pulled towards their rest lengths
  assert.ok(Math.abs(positions[15]! - positions[12]! - 1) < 0.2, `top row width ${positions[15]! - positions[12]!}`);
});

test('every node fixed, or no force at all: nothing moves and the answer is 0', () => {
  for (const inputs of [
    strip({ fixed: new Uint8Array(6).fill(1) }),
    strip({ kStretch: 0, kShear: 0, kWale: 0, kArea: 0 }),
  ]) {
    const solver = engine.createSolver(inputs);
    const positions = start();
    assert.equal(engine.solverStep(solver, positions), inputs.fixed[2] ? 0 : 0);
    assert.deepEqual(positions, start());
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
    assert.throws(() => engine.createSolver(strip(overrides)), WebAssembly.RuntimeError, JSON.stringify(overrides));
  }
  const solver = engine.createSolver(strip());
  assert.throws(() => engine.solverStep(solver, new Float64Array(17)), WebAssembly.RuntimeError);
  // the module still serves after a refusal
  assert.ok(engine.solverStep(solver, start()) > 0);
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
