// The settle the yarn viewer hosts: start, one frame per drawn frame, accept early, finish,
// reset, progress and the cable fit. Meshes of 500 nodes and more settle on WebGL2, smaller ones
// on the CPU kernel (the page's one load, shared with the CPU yarn simulation); where the
// graphics device is a software one, the CPU kernel settles them all. The viewer's
// parts (mesh, context, drawing, yarn composing, status, telemetry) arrive as hooks.
//
// A settle that cannot start (the kernel does not load, the solver is refused, WebGL2 refuses)
// or whose frame throws stops its frames and says so once, on the status line and to
// telemetry; the stage stays "relaxing", so Reset still returns to "engaged".
import type { MeshFace, StitchMesh } from '../engine-tesk-topology/api.ts';
import type { SimStage } from '../store-tesk-sim/api.ts';
import type { TeskEngine } from '../wasm-kernels/api.ts';
import type { StatusEntry } from './after-chunk.ts';
import {
  GPU_SETTLE_NODES,
  SETTLE_MAX_FRAMES,
  SETTLE_STOP_MOVE,
  meshForRelaxation,
  relaxLists,
  relaxSolverParams,
  type RelaxSolverParams,
} from './relax-inputs.ts';
import { settlePercent } from './settle-percent.ts';
import type { CableCrossingMetric } from '../engine-tesk-topology/api.ts';

export interface SettleSolver {
  step(): number;
  getPositions(): Float32Array;
  destroy(): void;
}

// What a settle needs before it can begin: the fabric's mesh, the view's drawing surface and the
// chart's gauge.
export type SettleLack = 'mesh' | 'surface' | 'gauge';

export interface SettleHooks {
  // The last built mesh, the chart's form and the gauge; null while there is none.
  mesh(): StitchMesh | null;
  gauge(): { stitchesPerUnit: number; rowsPerUnit: number } | null;
  chartForm(): { round: boolean; shortRows: boolean; pinCorners: boolean };
  // The node count a settle may take (the tier's yarn point limit).
  nodeLimit(): number;
  hasContext(): boolean;
  // The CPU kernel settles every mesh (the graphics device is a software one); WebGL2 takes
  // meshes from 500 nodes otherwise.
  cpuOnly?(): boolean;
  createGpuSolver(mesh: StitchMesh, params: RelaxSolverParams): SettleSolver;
  loadEngine(): Promise<TeskEngine>;
  placeCableMidNodes(
    faces: readonly MeshFace[],
    positions: Float32Array | Float64Array,
    stitchWidth: number,
    stride: number,
  ): void;
  cableCrossingMetrics(
    faces: readonly MeshFace[],
    positions: Float64Array,
    stitchWidth: number,
    rowHeight: number,
  ): CableCrossingMetric[];
  // Hands node positions to the mesh drawing.
  showPositions(positions: Float32Array | Float64Array, stride: number): void;
  restPositions(): Float32Array | null;
  setStage(stage: SimStage): void;
  setRelaxProgress(value: number): void;
  setYarnView(shown: boolean): void;
  // Composes and shows the yarn on the relaxed positions without moving the camera; answers
  // whether the yarn is shown.
  composeYarn(): boolean;
  // Drops the yarn simulation and its drawing; clears a recorded failure after the sweep.
  dropSimulation(): void;
  clearSimFailure(): void;
  setStatus(entry: StatusEntry & { detail?: StatusEntry }): void;
  // A settle that failed: its sentence once, for the status line and telemetry.
  failed(error: Error): void;
  // A settle asked for that cannot begin, and what it lacks; the status line says so.
  refused?(lacking: SettleLack): void;
}

interface RunState {
  solverHandle: number;
  gpuSolver: SettleSolver | null;
  frameCount: number;
  nn: number;
  positions: Float64Array | null;
  engine: TeskEngine | null;
}

export class SettleController {
  relaxActive = false;
  relaxFinished = false;
  relaxGen = 0;
  relaxedNodePositions: Float64Array | null = null;
  relaxedCentre: [number, number, number] | null = null;
  private run: RunState | null = null;
  private relaxStartLogDisp: number | null = null;
  private relaxProgressBest = 0;
  private meshUsed: StitchMesh | null = null;

  constructor(private readonly hooks: SettleHooks) {}

  get frameCount(): number {
    return this.run?.frameCount ?? 0;
  }

  startRelax(): void {
    const { hooks } = this;
    const built = hooks.mesh();
    const gauge = hooks.gauge();
    if (!built || !hooks.hasContext() || !gauge) {
      hooks.refused?.(!built ? 'mesh' : !gauge ? 'gauge' : 'surface');
      return;
    }
    const form = hooks.chartForm();
    const mesh = meshForRelaxation(built, form.round, form.pinCorners);
    hooks.setStage('relaxing');
    this.relaxStartLogDisp = null;
    this.relaxProgressBest = 0;
    hooks.setRelaxProgress(0);
    const gen = ++this.relaxGen;
    const loading = hooks.loadEngine();
    try {
      const limit = hooks.nodeLimit();
      if (mesh.nodeCount > limit) {
        throw new Error(`The fabric has ${mesh.nodeCount} points, more than the simulation holds (${limit}).`);
      }
      const params = relaxSolverParams(gauge, form.shortRows);
      const lists = relaxLists(mesh, params);
      this.meshUsed = mesh;
      const nn = mesh.nodeCount;
      if (nn >= GPU_SETTLE_NODES && !(hooks.cpuOnly?.() ?? false)) {
        loading.catch(() => undefined);
        this.run = {
          solverHandle: -1,
          gpuSolver: hooks.createGpuSolver(mesh, params),
          frameCount: 0,
          nn,
          positions: null,
          engine: null,
        };
        this.relaxActive = true;
        return;
      }
      loading.then(
        (engine) => {
          if (this.relaxGen !== gen) return;
          let handle: number;
          try {
            handle = engine.createSolver(lists.inputs);
          } catch (error) {
            this.fail(error);
            return;
          }
          if (this.relaxGen !== gen) {
            engine.freeSolver(handle);
            return;
          }
          this.run = { solverHandle: handle, gpuSolver: null, frameCount: 0, nn, positions: lists.positions, engine };
          this.relaxActive = true;
        },
        (error: unknown) => {
          if (this.relaxGen === gen) this.fail(error);
        },
      );
    } catch (error) {
      loading.catch(() => undefined);
      this.fail(error);
    }
  }

  // One settle frame, while a settle runs; the viewer calls it before drawing.
  relaxStep(): void {
    const run = this.run;
    if (!this.relaxActive || !run) return;
    try {
      this.frame(run);
    } catch (error) {
      this.fail(error);
    }
  }

  acceptRelax(): void {
    if (!this.relaxActive || !this.run) return;
    this.finish({ key: 'tesk_yarn_viewer.status.accepted_early', params: { frame: this.run.frameCount } });
  }

  resetRelax(): void {
    const { hooks } = this;
    this.relaxGen += 1;
    if (this.run) {
      this.releaseSolver();
      const rest = hooks.restPositions();
      if (!rest) throw new Error('Reset was pressed without the stitch mesh it started from.');
      hooks.showPositions(rest, 3);
      this.clear();
      hooks.dropSimulation();
      hooks.clearSimFailure();
    }
    hooks.setStage('engaged');
    hooks.setYarnView(false);
    hooks.setRelaxProgress(-1);
  }

  // Lets go of the solver and the settle's fields (teardown, a chart edit).
  release(): void {
    this.relaxGen += 1;
    this.releaseSolver();
    this.clear();
  }

  private frame(run: RunState): void {
    run.frameCount += 1;
    const mesh = this.meshUsed;
    const gauge = this.hooks.gauge();
    if (!mesh || !gauge) throw new Error('A settling step ran without the stitch mesh and the gauge.');
    const stitchWidth = 1 / gauge.stitchesPerUnit;
    let moved: number;
    let backend: string;
    if (run.gpuSolver) {
      moved = run.gpuSolver.step();
      const positions = run.gpuSolver.getPositions();
      this.hooks.placeCableMidNodes(mesh.faces, positions, stitchWidth, 4);
      this.hooks.showPositions(positions.subarray(0, run.nn * 4), 4);
      backend = 'GPU';
    } else {
      moved = run.engine!.solverStep(run.solverHandle, run.positions!);
      this.hooks.placeCableMidNodes(mesh.faces, run.positions!, stitchWidth, 3);
      this.hooks.showPositions(run.positions!, 3);
      backend = 'WASM';
    }
    if (moved < SETTLE_STOP_MOVE) {
      this.finish({ key: 'tesk_yarn_viewer.status.converged', params: { backend, frame: run.frameCount } });
      return;
    }
    if (run.frameCount >= SETTLE_MAX_FRAMES) {
      this.finish({ key: 'tesk_yarn_viewer.status.max_frames', params: { backend, max: SETTLE_MAX_FRAMES } });
      return;
    }
    const logMove = Math.log10(Math.max(moved, SETTLE_STOP_MOVE));
    this.relaxStartLogDisp ??= logMove;
    const span = this.relaxStartLogDisp - Math.log10(SETTLE_STOP_MOVE);
    const fraction = span > 1e-9 ? (this.relaxStartLogDisp - logMove) / span : 1;
    // A settle whose nodes move at the solver's step limit frame after frame (a mesh far from
    // rest) keeps its largest move while it works; the frame limit ends it all the same, so
    // the share of that limit it has run is progress it has certainly made.
    const framesShare = run.frameCount / SETTLE_MAX_FRAMES;
    this.relaxProgressBest = Math.min(1, Math.max(this.relaxProgressBest, fraction, framesShare));
    this.hooks.setStatus({
      key: 'tesk_yarn_viewer.status.settling',
      params: { percent: settlePercent(this.relaxProgressBest) },
    });
    if (run.frameCount === 1 || run.frameCount % 5 === 0) this.hooks.setRelaxProgress(this.relaxProgressBest);
  }

  private finish(status: StatusEntry): void {
    const { hooks } = this;
    const run = this.run!;
    this.relaxActive = false;
    this.relaxFinished = true;
    let relaxed: Float64Array;
    if (run.gpuSolver) {
      const read = run.gpuSolver.getPositions();
      relaxed = new Float64Array(run.nn * 3);
      for (let i = 0; i < run.nn; i++) relaxed.set([read[i * 4]!, read[i * 4 + 1]!, read[i * 4 + 2]!], i * 3);
    } else {
      relaxed = run.positions!.slice();
    }
    const mesh = this.meshUsed;
    const gauge = hooks.gauge();
    if (!mesh || !gauge) throw new Error('The settled positions were read without the stitch mesh and the gauge.');
    hooks.placeCableMidNodes(mesh.faces, relaxed, 1 / gauge.stitchesPerUnit, 3);
    this.relaxedNodePositions = relaxed;
    this.relaxedCentre = boxCentre(relaxed);
    hooks.setStage('relaxed');
    hooks.setYarnView(hooks.composeYarn());
    hooks.setRelaxProgress(-1);
    const detail = this.cableFit(mesh, relaxed, gauge);
    hooks.setStatus(detail ? { ...status, detail } : status);
  }

  private cableFit(
    mesh: StitchMesh,
    relaxed: Float64Array,
    gauge: { stitchesPerUnit: number; rowsPerUnit: number },
  ): StatusEntry | null {
    if (!mesh.faces.some((face) => face.depthSign !== undefined)) return null;
    const metrics = this.hooks.cableCrossingMetrics(
      mesh.faces,
      relaxed,
      1 / gauge.stitchesPerUnit,
      1 / gauge.rowsPerUnit,
    );
    let w = 0;
    let wt = 0;
    let h = 0;
    let ht = 0;
    for (const m of metrics) {
      w += m.chartWidth - m.realizedWidth;
      wt += m.chartWidth - m.targetWidth;
      h += m.chartHeight - m.realizedHeight;
      ht += m.chartHeight - m.targetHeight;
    }
    if (!(wt > 0 && ht > 0)) return null;
    return {
      key: 'tesk_yarn_viewer.status.cable_fit',
      params: { w: Math.round((w / wt) * 100), h: Math.round((h / ht) * 100) },
    };
  }

  private fail(raw: unknown): void {
    const error = raw instanceof Error ? raw : new Error(String(raw));
    this.relaxActive = false;
    this.hooks.failed(error);
  }

  private releaseSolver(): void {
    const run = this.run;
    if (!run) return;
    if (run.gpuSolver) run.gpuSolver.destroy();
    else if (run.engine && run.solverHandle >= 0) run.engine.freeSolver(run.solverHandle);
    this.run = null;
  }

  private clear(): void {
    this.run = null;
    this.relaxActive = false;
    this.relaxFinished = false;
    this.relaxedNodePositions = null;
    this.relaxedCentre = null;
    this.meshUsed = null;
  }
}

function boxCentre(positions: Float64Array): [number, number, number] {
  const low = [Infinity, Infinity, Infinity];
  const high = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < positions.length; i++) {
    low[i % 3] = Math.min(low[i % 3]!, positions[i]!);
    high[i % 3] = Math.max(high[i % 3]!, positions[i]!);
  }
  return [(low[0]! + high[0]!) / 2, (low[1]! + high[1]!) / 2, (low[2]! + high[2]!) / 2];
}
