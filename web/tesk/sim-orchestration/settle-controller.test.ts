import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';
import { DEFAULT_GAUGE } from '../chart-model/api.ts';
import { chartOf, knits } from '../chart-problems/test-charts.ts';
import { buildMesh } from '../engine-tesk-topology/fabric-topology.ts';
import type { StitchMesh } from '../engine-tesk-topology/api.ts';
import { TeskEngine } from '../wasm-kernels/api.ts';
import { builtWasm } from '../wasm-kernels/testing.ts';
import { buildGPUAdjacency } from './gpu-adjacency.ts';
import { SettleController, type SettleHooks, type SettleLack, type SettleSolver } from './settle-controller.ts';

const engine = TeskEngine.load({
  baseUrl: builtWasm,
  wasm: readFileSync(fileURLToPath(new URL('tesk_engine.wasm', builtWasm))),
});
await engine;

const swatch = (w: number, r: number) => buildMesh(chartOf(Array.from({ length: r }, () => knits(w))).chart);

// The mesh with loose fixed nodes added until it has the given count.
function padded(mesh: StitchMesh, nodes: number): StitchMesh {
  const nodePositions = new Float64Array(nodes * 3);
  nodePositions.set(mesh.nodePositions);
  for (let i = mesh.nodeCount; i < nodes; i++) nodePositions.set([10 + i - mesh.nodeCount, -5, 0], i * 3);
  const fixed = new Uint8Array(nodes).fill(1);
  fixed.set(mesh.fixed);
  return { ...mesh, nodeCount: nodes, nodePositions, fixed };
}

// A solver whose frames move as scripted (squared moves), the last value repeating.
function scriptedSolver(moves: number[], nodes: number): SettleSolver & { destroyed: boolean } {
  let frame = 0;
  return {
    destroyed: false,
    step: () => moves[Math.min(frame++, moves.length - 1)]!,
    getPositions: () => new Float32Array(nodes * 4),
    destroy() {
      this.destroyed = true;
    },
  };
}

function harness(mesh: StitchMesh, overrides: Partial<SettleHooks> = {}) {
  const log: unknown[] = [];
  const statuses: unknown[] = [];
  const failures: string[] = [];
  let stage = 'engaged';
  const hooks: SettleHooks = {
    mesh: () => mesh,
    gauge: () => DEFAULT_GAUGE,
    chartForm: () => ({ round: false, shortRows: false, pinCorners: true }),
    nodeLimit: () => 419430,
    hasContext: () => true,
    createGpuSolver: (m) => scriptedSolver([1e-3], m.nodeCount),
    loadEngine: () => engine,
    placeCableMidNodes: () => {},
    cableCrossingMetrics: () => [],
    showPositions: (_, stride) => log.push(['show', stride]),
    restPositions: () => Float32Array.from(mesh.nodePositions),
    setStage: (s) => (stage = s),
    setRelaxProgress: (value) => log.push(['progress', value]),
    setYarnView: (shown) => log.push(['yarnView', shown]),
    composeYarn: () => true,
    dropSimulation: () => log.push('drop'),
    clearSimFailure: () => log.push('clearFailure'),
    setStatus: (entry) => statuses.push(entry),
    failed: (error) => failures.push(error.message),
    ...overrides,
  };
  const controller = new SettleController(hooks);
  const frames = async (count: number) => {
    await new Promise((resolve) => setImmediate(resolve));
    for (let i = 0; i < count && controller.relaxActive; i++) controller.relaxStep();
  };
  return { controller, log, statuses, failures, frames, stage: () => stage };
}

describe('the settle', () => {
  it('settles a small swatch on the CPU kernel to convergence, keeping its fixed corners', async () => {
    const mesh = swatch(4, 3);
    const h = harness(mesh);
    h.controller.startRelax();
    assert.equal(h.stage(), 'relaxing');
    await h.frames(600);
    assert.equal(h.stage(), 'relaxed');
    const last = h.statuses.at(-1) as { key: string; params: { backend: string } };
    assert.match(last.key, /converged|max_frames/);
    assert.equal(last.params.backend, 'WASM');
    const relaxed = h.controller.relaxedNodePositions!;
    for (let i = 0; i < mesh.nodeCount; i++) {
      if (mesh.fixed[i] === 1) {
        assert.deepEqual([...relaxed.subarray(i * 3, i * 3 + 3)], [...mesh.nodePositions.subarray(i * 3, i * 3 + 3)]);
      }
    }
    assert.deepEqual(h.log.slice(-2), [
      ['yarnView', true],
      ['progress', -1],
    ]);
  });

  it('uses the CPU kernel at 499 nodes and WebGL2 at 500', async () => {
    const base = swatch(3, 2);
    for (const [nodes, backend] of [
      [499, 'WASM'],
      [500, 'GPU'],
    ] as const) {
      const h = harness(padded(base, nodes), { createGpuSolver: (m) => scriptedSolver([0], m.nodeCount) });
      h.controller.startRelax();
      await h.frames(600);
      const last = h.statuses.at(-1) as { params: { backend: string } };
      assert.equal(last.params.backend, backend, `${nodes}`);
    }
  });

  it('finishes a first frame under 1e-7 at frame 1, stops at 600 frames, and never lets progress fall', async () => {
    const base = padded(swatch(3, 2), 500);
    const quick = harness(base, { createGpuSolver: () => scriptedSolver([5e-8], 500) });
    quick.controller.startRelax();
    await quick.frames(10);
    assert.deepEqual(quick.statuses, [
      { key: 'tesk_yarn_viewer.status.converged', params: { backend: 'GPU', frame: 1 } },
    ]);

    const moves = [1e-3, 1e-5, 1e-4, 1e-6];
    const slow = harness(base, { createGpuSolver: () => scriptedSolver(moves, 500) });
    slow.controller.startRelax();
    await slow.frames(700);
    const percents = slow.statuses
      .filter((s) => (s as { key: string }).key.endsWith('settling'))
      .map((s) => Number((s as { params: { percent: string } }).params.percent));
    assert.deepEqual(percents.slice(0, 4), [0.17, 50, 50, 75]);
    assert.deepEqual(slow.statuses.at(-1), {
      key: 'tesk_yarn_viewer.status.max_frames',
      params: { backend: 'GPU', max: 600 },
    });
    const progress = slow.log.filter((e) => Array.isArray(e) && e[0] === 'progress').map((e) => (e as number[])[1]);
    assert.deepEqual(progress.slice(0, 4), [0, 1 / 600, 0.75, 0.75], 'frame 1 and every fifth frame');

    // Nodes moving at the step limit every frame: the move says nothing, the frames run do.
    const capped = harness(base, { createGpuSolver: () => scriptedSolver([2.25e-4], 500) });
    capped.controller.startRelax();
    await capped.frames(300);
    const shown = capped.statuses.map((s) => (s as { params: { percent?: string } }).params.percent);
    assert.deepEqual([shown[0], shown[149], shown.at(-1)], ['0.17', '25.00', '50.00']);
  });

  it('accepts early at frame 37 with the current shape', async () => {
    const h = harness(padded(swatch(3, 2), 500));
    h.controller.startRelax();
    await h.frames(37);
    h.controller.acceptRelax();
    assert.deepEqual(h.statuses.at(-1), { key: 'tesk_yarn_viewer.status.accepted_early', params: { frame: 37 } });
    assert.equal(h.stage(), 'relaxed');
    h.controller.acceptRelax();
    assert.equal(h.statuses.filter((s) => (s as { key: string }).key.endsWith('accepted_early')).length, 1);
  });

  it('frees a CPU solver that arrives after a reset, and runs no frames', async () => {
    const loaded = await engine;
    let created = 0;
    let freed = 0;
    const counting = Object.create(loaded, {
      createSolver: {
        value: (...args: Parameters<TeskEngine['createSolver']>) => (created++, loaded.createSolver(...args)),
      },
      freeSolver: { value: (handle: number) => (freed++, loaded.freeSolver(handle)) },
    }) as TeskEngine;
    const h = harness(swatch(3, 2), { loadEngine: async () => counting });
    h.controller.startRelax();
    h.controller.resetRelax();
    await h.frames(5);
    assert.equal(h.stage(), 'engaged');
    assert.equal(h.controller.relaxActive, false);
    assert.equal(created, 0, 'the superseded start makes no solver');
    h.controller.startRelax();
    await h.frames(1);
    h.controller.resetRelax();
    assert.equal(created, 1);
    assert.equal(freed, 1);
    assert.ok(h.log.includes('drop') && h.log.includes('clearFailure'));
  });

  it('says once why a settle could not start or stopped, keeps the stage "relaxing", and resets from there', async () => {
    const cases: [string, Partial<SettleHooks>, number][] = [
      ['The kernel did not load.', { loadEngine: () => Promise.reject(new Error('The kernel did not load.')) }, 3],
      [
        'EXT_color_buffer_float not supported',
        {
          createGpuSolver: () => {
            throw new Error('EXT_color_buffer_float not supported');
          },
        },
        500,
      ],
      [
        'The fabric could not be settled.',
        {
          createGpuSolver: () => ({
            ...scriptedSolver([1], 500),
            step: () => {
              throw new Error('The fabric could not be settled.');
            },
          }),
        },
        500,
      ],
      ['The fabric has 500 points, more than the simulation holds (400).', { nodeLimit: () => 400 }, 500],
    ];
    for (const [message, hooks, nodes] of cases) {
      const h = harness(padded(swatch(1, 1), Math.max(nodes, 8)), hooks);
      h.controller.startRelax();
      await h.frames(10);
      assert.deepEqual(h.failures, [message]);
      assert.equal(h.stage(), 'relaxing');
      assert.ok(!h.statuses.some((s) => (s as { key: string }).key.endsWith('settling')), 'no progress shown');
      h.controller.resetRelax();
      assert.equal(h.stage(), 'engaged');
    }
  });

  it('says what a settle lacks when it cannot begin, and begins nothing', async () => {
    const cases: [SettleLack, Partial<SettleHooks>][] = [
      ['mesh', { mesh: () => null }],
      ['surface', { hasContext: () => false }],
      ['gauge', { gauge: () => null }],
    ];
    for (const [lack, hooks] of cases) {
      const refused: SettleLack[] = [];
      const h = harness(swatch(3, 3), { ...hooks, refused: (lacking) => refused.push(lacking) });
      h.controller.startRelax();
      await h.frames(3);
      assert.deepEqual(refused, [lack]);
      assert.equal(h.stage(), 'engaged');
      assert.equal(h.controller.relaxActive, false);
    }
  });

  it("frees the boundary of a flat chart without pinned corners, and keeps a round chart's", async () => {
    const mesh = swatch(3, 2);
    let given: StitchMesh | null = null;
    for (const form of [
      { round: false, shortRows: false, pinCorners: false },
      { round: true, shortRows: false, pinCorners: false },
    ]) {
      const h = harness(padded(mesh, 500), {
        chartForm: () => form,
        createGpuSolver: (m) => ((given = m), scriptedSolver([0], 500)),
      });
      h.controller.startRelax();
      const fixed: number = (given as StitchMesh | null)!.fixed.filter((f) => f === 1).length;
      if (form.round) assert.ok(fixed > 0);
      else assert.equal(fixed, 0);
    }
  });
});

describe('the packed mesh', () => {
  it("lists each node's springs, quads, struts and guards with their roles, -1 in empty slots", () => {
    const mesh = {
      nodeCount: 4,
      springs: Float64Array.of(0, 1, 1, 1, 2, 2),
      subQuads: Uint32Array.of(0, 1, 2, 3),
      subQuadRestAreas: Float64Array.of(0.5),
      waleStruts: Uint32Array.of(0, 1, 2),
      strutRestBends: Float64Array.of(0.1),
      radialGuards: Float64Array.of(0, 3, 0.2),
    };
    const adj = buildGPUAdjacency(mesh);
    assert.equal(adj.maxSpringsPerNode, 2);
    assert.deepEqual(
      [...adj.springAdj.subarray(8, 16)],
      [0, 1, -1, -1, 1, 0, -1, -1],
      'node 1 ends spring 0 and starts spring 1',
    );
    assert.deepEqual([...adj.quadData], [0, 1, 2, 3, 0.5, 0, 0, 0]);
    assert.deepEqual([...adj.strutAdj.subarray(8, 12)], [0, 2, -1, -1], 'node 2 is the top of strut 0');
    assert.deepEqual([...adj.radialGuardAdj.subarray(0, 4)], [-1, -1, -1, -1]);
    assert.deepEqual([...adj.radialGuardAdj.subarray(12, 16)], [0, -1, -1, -1], 'only the outer node lists its guard');
    assert.equal(adj.maxRadialGuardsPerNode, 1);
    assert.throws(
      () => buildGPUAdjacency({ ...mesh, strutRestBends: new Float64Array() }),
      /^Error: buildGPUAdjacency: strutRestBends length must match waleStruts$/,
    );
  });
});
