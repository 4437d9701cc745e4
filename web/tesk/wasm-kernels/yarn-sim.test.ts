import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { TeskEngine, type YarnSimInputs } from './tesk-engine.ts';
import { builtWasm } from './testing.ts';

const bytes = readFileSync(fileURLToPath(new URL('tesk_engine.wasm', builtWasm)));
const engine = await TeskEngine.load({ baseUrl: builtWasm, wasm: bytes });

// Two straight yarns of four points along x, 0.3 apart in y, the second's first point pinned.
function twoYarns(overrides: Partial<YarnSimInputs> = {}): YarnSimInputs {
  const positions: number[] = [];
  for (const y of [0, 0.3]) for (let i = 0; i < 4; ++i) positions.push(0.25 * i, y, 0);
  const perCurve = (value: number) => Float32Array.of(value, value);
  return {
    positions: Float32Array.from(positions),
    curveLengths: Uint32Array.of(4, 4),
    radiiPerCurve: perCurve(0.1),
    kssPerCurve: perCurve(50),
    kbtPerCurve: perCurve(0.01),
    kFriction: 1,
    frictionPerCurve: perCurve(0.2),
    pinnedIndices: Uint32Array.of(4),
    tensionPerCurve: perCurve(0.1),
    linearDensityPerCurve: perCurve(0.05),
    massInflation: 1,
    restScale: new Float32Array(),
    ...overrides,
  };
}

test('creation prepares segments, rest lengths and orientations; a chunk before any budget only reports', () => {
  const sim = engine.createYarnSim(twoYarns({ restScale: new Float32Array(8).fill(2) }));
  assert.deepEqual(
    [...engine.yarnSimGet(sim, 'rest_lengths')].map((l) => +l.toFixed(6)),
    new Array(6).fill(0.45),
  );
  const q = engine.yarnSimGet(sim, 'orientations');
  assert.equal(q.length, 24);
  assert.deepEqual(
    [...q.subarray(0, 4)].map((c) => c + 0),
    [0, 0, 0, 1],
  );
  const result = engine.yarnSimChunk(sim, 5);
  assert.deepEqual(
    { ...result, energy: 0 },
    {
      steps_completed: 0,
      total_steps: 0,
      energy: 0,
      max_displacement: 0,
      converged: true,
      n_verts: 8,
      n_segs: 6,
      n_contacts: 0,
    },
  );
  assert.deepEqual(engine.yarnSimGet(sim, 'positions'), twoYarns().positions);
  engine.freeYarnSim(sim);
});

test('refused inputs trap', () => {
  const bad: Partial<YarnSimInputs>[] = [
    { positions: new Float32Array(21) },
    { radiiPerCurve: Float32Array.of(0.1) },
    { linearDensityPerCurve: Float32Array.of(1, 1, 1) },
    { restScale: new Float32Array(7).fill(1) },
    { restScale: new Float32Array(8).fill(5) },
    { tensionPerCurve: Float32Array.of(0, 0.96) },
    { radiiPerCurve: Float32Array.of(0.1, NaN) },
    { frictionPerCurve: Float32Array.of(-1, 0) },
    { pinnedIndices: Uint32Array.of(8) },
    { curveLengths: new Uint32Array(65537), positions: new Float32Array() },
    // two points on each other leave a segment without length
    { positions: new Float32Array(24) },
  ];
  for (const overrides of bad) {
    assert.throws(
      () => engine.createYarnSim(twoYarns(overrides)),
      WebAssembly.RuntimeError,
      String(Object.keys(overrides)),
    );
  }
});

test('the step budget bounds every chunk, also when lowered below the steps done', () => {
  const sim = engine.createYarnSim(twoYarns());
  engine.yarnSimSet(sim, 'total_steps', 5);
  const first = engine.yarnSimChunk(sim, 3);
  assert.equal(first.steps_completed, 3);
  assert.ok(first.max_displacement > 1e-6 && !first.converged, `moved ${first.max_displacement}`);
  assert.equal(engine.yarnSimChunk(sim, 10).steps_completed, 5);
  engine.yarnSimSet(sim, 'total_steps', 2);
  const after = engine.yarnSimChunk(sim, 10);
  assert.deepEqual([after.steps_completed, after.total_steps], [5, 2]);
  // the pinned point never moves
  assert.deepEqual([...engine.yarnSimGet(sim, 'positions').subarray(12, 15)], [0, 0.30000001192092896, 0]);
  engine.freeYarnSim(sim);
});

test('setters: the collision radius scale must lie in (0, 1]; a detection scaler of 1 with contacts on stops the step', () => {
  const sim = engine.createYarnSim(twoYarns());
  for (const scale of [0, 1.5, NaN]) {
    assert.throws(() => engine.yarnSimSet(sim, 'collision_radius_scale', scale), WebAssembly.RuntimeError);
  }
  engine.yarnSimSet(sim, 'collision_radius_scale', 1);
  engine.yarnSimSet(sim, 'total_steps', 10);
  engine.yarnSimSet(sim, 'detection_scaler', 1);
  assert.throws(() => engine.yarnSimChunk(sim, 1), WebAssembly.RuntimeError);
  engine.yarnSimSet(sim, 'collisions_enabled', false);
  assert.equal(engine.yarnSimChunk(sim, 1).steps_completed, 1);
  engine.freeYarnSim(sim);
});

test('with contacts on, a vertex without nearby pairs moves at most by the step cap; with them off, freely', () => {
  // cap = (1.2 - 1) x (2 x 0.005 + 0.19) / (2 x 2) = 0.01 for radius 0.1
  const moves = [true, false].map((collisions) => {
    const sim = engine.createYarnSim(twoYarns({ tensionPerCurve: Float32Array.of(0.5, 0.5) }));
    engine.yarnSimSet(sim, 'collisions_enabled', collisions);
    engine.yarnSimSet(sim, 'timestep', 0.01);
    engine.yarnSimSet(sim, 'total_steps', 1);
    const result = engine.yarnSimChunk(sim, 1);
    engine.freeYarnSim(sim);
    assert.equal(result.n_contacts, 0);
    return result.max_displacement;
  });
  assert.ok(Math.abs(moves[0]! - 0.01) < 1e-6, `capped move ${moves[0]}`);
  assert.ok(moves[1]! > 0.02, `free move ${moves[1]}`);
});

test('crossing yarns are found as a contact pair and pushed apart', () => {
  const sim = engine.createYarnSim(
    twoYarns({
      positions: Float32Array.of(
        0,
        0,
        0,
        0.25,
        0,
        0,
        0.5,
        0,
        0,
        0.75,
        0,
        0,
        0.375,
        -0.4,
        0.15,
        0.375,
        -0.15,
        0.15,
        0.375,
        0.1,
        0.15,
        0.375,
        0.35,
        0.15,
      ),
      pinnedIndices: new Uint32Array(),
      tensionPerCurve: Float32Array.of(0, 0),
    }),
  );
  engine.yarnSimSet(sim, 'k_collision', 0.01);
  engine.yarnSimSet(sim, 'total_steps', 40);
  const result = engine.yarnSimChunk(sim, 40);
  assert.ok(result.n_contacts > 0 && result.energy > 0, JSON.stringify(result));
  const pairs = engine.yarnSimGet(sim, 'contact_pairs');
  assert.equal(pairs.length, 3 * result.n_contacts);
  const listed = Array.from({ length: result.n_contacts }, (_, k) => `${pairs[3 * k]}-${pairs[3 * k + 1]}`);
  assert.ok(listed.includes('1-4'), `pairs ${listed}`);
  const p = engine.yarnSimGet(sim, 'positions');
  const gap = p[20]! - p[5]!;
  assert.ok(gap > 0.15, `gap ${gap}`);
  engine.freeYarnSim(sim);
});

// Steps the scene with the native GPU engine on lavapipe (the native tree's scene program)
// and answers what it wrote.
function nativeYarnScene(): string {
  const program = fileURLToPath(
    new URL('../../../build/native/packages/tesk-engine/tesk_engine_native_yarn_scene', import.meta.url),
  );
  assert.ok(existsSync(program), `${program} is missing: build the native tree first (scripts/build)`);
  const drivers = '/usr/share/vulkan/icd.d';
  const lavapipe = readdirSync(drivers).find((name) => /^lvp_icd\..*\.json$/.test(name));
  assert.ok(lavapipe, `no lavapipe driver manifest in ${drivers} (Debian package mesa-vulkan-drivers)`);
  const folder = mkdtempSync(join(tmpdir(), 'tesk-yarn-parity-'));
  try {
    const out = join(folder, 'scene.json');
    const run = spawnSync(program, [out], {
      env: { ...process.env, VK_ICD_FILENAMES: join(drivers, lavapipe) },
      encoding: 'utf8',
    });
    assert.equal(run.status, 0, `the native scene program failed: ${run.stderr}`);
    return readFileSync(out, 'utf8');
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

test('a contact-free scene agrees with the native engine on lavapipe', (t) => {
  const native = JSON.parse(nativeYarnScene()) as {
    scene: Record<string, number | number[]>;
    steps: number;
    extent: number;
    stepped: number[];
  };
  const s = native.scene;
  const f32 = (key: string) => Float32Array.from(s[key] as number[]);
  const sim = engine.createYarnSim({
    positions: f32('positions'),
    curveLengths: Uint32Array.from(s.curveLengths as number[]),
    radiiPerCurve: f32('radiiPerCurve'),
    kssPerCurve: f32('kssPerCurve'),
    kbtPerCurve: f32('kbtPerCurve'),
    kFriction: s.kFriction as number,
    frictionPerCurve: f32('frictionPerCurve'),
    pinnedIndices: Uint32Array.from(s.pinnedIndices as number[]),
    tensionPerCurve: f32('tensionPerCurve'),
    linearDensityPerCurve: f32('linearDensityPerCurve'),
    massInflation: s.massInflation as number,
    restScale: new Float32Array(),
  });
  engine.yarnSimSet(sim, 'collisions_enabled', false);
  engine.yarnSimSet(sim, 'total_steps', native.steps);
  engine.yarnSimChunk(sim, native.steps);
  const cpu = engine.yarnSimGet(sim, 'positions');
  engine.freeYarnSim(sim);
  const start = f32('positions');
  let worst = 0;
  let moved = 0;
  native.stepped.forEach((value, i) => {
    worst = Math.max(worst, Math.abs(value - cpu[i]!));
    moved = Math.max(moved, Math.abs(value - start[i]!));
  });
  assert.ok(moved > 100 * 1e-4 * native.extent, `the scene barely moved (${moved})`);
  assert.ok(worst <= 1e-4 * native.extent, `largest difference ${worst}`);
  t.diagnostic(`largest difference ${worst} over an extent of ${native.extent}`);
});
