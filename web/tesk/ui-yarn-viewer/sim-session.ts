// The yarn viewer's orchestration, apart from its drawing: it builds the chart's stitch
// mesh, hosts the settle and the yarn simulation runner, composes the yarn on the settled
// fabric, keeps the simulation state in step (stage, counts, failures) and holds the status
// line. A chart edit ends the simulation; hiding drops a run but keeps the picture. The
// drawing side arrives as a `SessionDrawing`. Page thread only.
import type { ChartStateReader } from '../chart-model/api.ts';
import { chartHasTurns } from '../chart-model/api.ts';
import type { StitchMesh, TopologyChart, TopologyEngine, YarnCenterlines } from '../engine-tesk-topology/api.ts';
import {
  RunProgress,
  SettleController,
  SettleDetector,
  SimPacer,
  WebGlRelaxSolver,
  YarnSimRunner,
  applySimParamChanges,
  applyYarnSimRuntimeParams,
  canFitYarnSim,
  isAsyncBackend,
  metresPerUnit,
  newSimBackend,
  openBackend,
  pageBackendSources,
  prepareAdaptiveStep,
  renderRadiusScale,
  runConstants,
  stretchLimitSite,
  yarnRadiusChart,
  yarnSimInputs,
  yarnSimStepComplete,
  type AnyYarnSimBackend,
  type PacerClock,
  type RunView,
  type StatusEntry,
  type YarnSimInputs,
} from '../sim-orchestration/api.ts';
import { reasonFromError, simReasons, tierLimits, type YarnSimInit } from '../sim-backend/api.ts';
import {
  resolveYarnFullness,
  type SimParams,
  type SolverBackend,
  type TeskSimStateImpl,
} from '../store-tesk-sim/api.ts';
import { simFramePositions } from '../yarn-export/api.ts';
import { pageTeskEngine } from '../wasm-kernels/api.ts';
import type { StitchMeshDraw } from './fabric-geometry.ts';
import { MODULE_FAILED_KEY, type ViewerStatus } from './status-text.ts';
import { isModuleLoadFailure } from '../kernel/module-import.ts';

export interface SessionDrawing {
  gl(): WebGL2RenderingContext | null;
  setMesh(draw: StitchMeshDraw): void;
  showMeshPositions(positions: ArrayLike<number>, stride: number): void;
  frameOnMesh(): void;
  frameOn(points: ArrayLike<number>): void;
  // Builds the rods of the centre-lines and draws them.
  setupYarn(lines: YarnCenterlines, metresPerUnit: number): void;
  cleanupYarn(): void;
  hasYarn(): boolean;
  // The newest simulation frame onto the yarn drawing.
  uploadSimFrame(backend: AnyYarnSimBackend, metresPerUnit: number): void;
  // The base frames a GPU back end continues.
  renderVertConfig(): { baseFrameNormals: Float32Array; twistAngles: Float32Array } | null;
  setRadiusScale(scale: number): void;
  markDirty(): void;
}

// What the session reads of the chart.
export type SessionChart = TopologyChart &
  Pick<ChartStateReader, 'chartProblems' | 'knittingMode' | 'numRows' | 'getRowWidth' | 'getCell'>;

export interface SessionDeps {
  chart: SessionChart;
  topology: TopologyEngine;
  state: TeskSimStateImpl;
  drawing: SessionDrawing;
  // Runs a state write after the notification sweep in progress.
  defer(write: () => void): void;
  // The first chart problem's text in the user's language.
  problemText(): string;
  trackError(error: Error, context: Record<string, unknown>): void;
  logError(text: string, error: unknown): void;
  statusChanged(): void;
  fps(): number;
  // The clock and task queue the settle and the run are paced by, apart from the view's frames.
  clock: PacerClock;
  search: string;
  // Opens a started back end of a kind (the page's engines unless a test hands its own).
  openBackend?(kind: SolverBackend, init: YarnSimInit): Promise<AnyYarnSimBackend>;
}

// The yarn a 3-D export writes: the centre-lines and, when the picture is a simulation frame,
// that frame in chart units.
export interface ShownYarn {
  lines: YarnCenterlines | null;
  frame: Float32Array | null;
}

interface ChartForm {
  round: boolean;
  shortRows: boolean;
}

export class SimSession implements RunView {
  statusText: ViewerStatus = { key: 'tesk_yarn_viewer.status.initializing' };
  yarnSimStatusText: StatusEntry | null = null;
  meshDirty = true;
  hidden = false;
  contextLost = false;
  lastMeshResult: StitchMesh | null = null;
  restNodes: Float32Array | null = null;
  yarnView = false;
  cachedCenterlines: YarnCenterlines | null = null;
  cachedCenterlinesRadius = -1;
  yarnSimCenterlines: YarnCenterlines | null = null;
  yarnSimMeterPerUnit = 0;
  simYarnRadiusM = 0;
  simBuiltFullness = 0;
  simBuiltOmegaSlow = 0;
  adaptiveDt = 0;
  simStepsCompleted = 0;
  appliedCollisionRampRatio = -1;
  simFrameShown = false;
  params: Readonly<SimParams>;
  // The yarn engine a new simulation opens, as last seen in the state.
  private yarnEngine: SolverBackend;
  readonly settle: SettleController;
  readonly runner: YarnSimRunner;
  readonly detector = new SettleDetector();
  readonly runProgress = new RunProgress();
  readonly pacer: SimPacer;
  // The settle's newest node positions and the simulation's newest frame, handed to the
  // drawing at the next drawn frame (the work runs more often than the view draws).
  private meshPositionsDue: { positions: Float32Array | Float64Array; stride: number } | null = null;
  private simFrameDue = false;
  // A failure already reported for the mesh or yarn as it stands; cleared by the next change.
  private reportedFailure: string | null = null;
  // The last simulation frame, kept while its picture stays after the simulation was dropped.
  private keptFrame: { lines: YarnCenterlines; frame: Float32Array } | null = null;

  constructor(private readonly deps: SessionDeps) {
    this.params = deps.state.params;
    this.yarnEngine = deps.state.yarnEngine();
    const { topology, state, chart } = deps;
    this.settle = new SettleController({
      mesh: () => this.lastMeshResult,
      gauge: () => chart.gauge,
      chartForm: () => ({ ...this.form(), pinCorners: this.params.pinCorners }),
      nodeLimit: () => tierLimits(state.simTier).maxSimVerts,
      hasContext: () => this.deps.drawing.gl() !== null,
      cpuOnly: () => state.simEngine?.settle === 'cpu',
      createGpuSolver: (mesh, params) => new WebGlRelaxSolver(this.requireGl(), mesh, params),
      loadEngine: () => pageTeskEngine(),
      placeCableMidNodes: (faces, positions, width, stride) =>
        topology.placeCableMidNodes(faces, positions as Float32Array, width, stride),
      cableCrossingMetrics: (faces, positions, width, height) =>
        topology.cableCrossingMetrics(faces, positions as unknown as number[], width, height),
      showPositions: (positions, stride) => {
        this.meshPositionsDue = { positions, stride };
        this.deps.drawing.markDirty();
      },
      restPositions: () => this.restNodes,
      setStage: (stage) => this.deps.defer(() => state.setStage(stage)),
      setRelaxProgress: (value) => this.deps.defer(() => state.setRelaxProgress(value)),
      setYarnView: (shown) => this.deps.defer(() => state.setYarnView(shown)),
      composeYarn: () => this.showYarnView(false),
      dropSimulation: () => this.cleanupYarnSim(false),
      clearSimFailure: () => this.deps.defer(() => state.setSimFailure(null, null)),
      setStatus: (entry) => this.setStatus(entry),
      failed: (error) => this.failOnce(error, 'yarn-view-settle'),
      refused: (lacking) => this.settleRefused(lacking),
    });
    this.runner = new YarnSimRunner({
      onChunk: (result) =>
        yarnSimStepComplete(result, {
          view: this,
          ready: () => this.runner.backend !== null && this.yarnSimCenterlines !== null,
          showFrame: () => {
            this.simFrameDue = true;
            this.deps.drawing.markDirty();
          },
          runner: this.runner,
          detector: this.detector,
          progress: this.runProgress,
          state,
          defer: (write) => this.deps.defer(write),
          setStatus: (entry) => {
            this.yarnSimStatusText = entry;
            this.deps.statusChanged();
          },
          fps: () => this.deps.fps(),
        }),
      onFailed: (phase, error) => {
        if (phase === 'device-lost') {
          this.deps.defer(() => state.setCrashed(reasonFromError(error)));
        } else {
          this.cleanupYarnSim(true);
          this.deps.defer(() => state.setSimFailure(phase, reasonFromError(error)));
        }
        this.deps.defer(() => state.endRun());
      },
      report: (error, context) => this.deps.trackError(error, context),
      logError: (text, error) => this.deps.logError(text, error),
      // An asynchronous chunk answered: the next one starts without waiting for a frame.
      chunkSettled: () => this.pacer.wake(),
    });
    this.pacer = new SimPacer(deps.clock, () => this.advance());
    if (new URLSearchParams(deps.search).has('webgpudisconnected')) {
      this.runner.loseDevice({ reason: 'unknown', message: 'simulated device loss (?webgpudisconnected)' });
    }
  }

  get status(): ViewerStatus {
    return this.yarnSimStatusText ?? this.statusText;
  }

  // Part of RunView: the drawn radius follows the collision ramp when asked to.
  syncRenderRadiusScale(): void {
    this.deps.drawing.setRadiusScale(renderRadiusScale(this));
    this.deps.drawing.markDirty();
  }

  /** One render-loop frame's orchestration: the mesh, the newest positions onto the drawing,
   *  and the paced work woken (a settle or run that became ready since the last frame). */
  frame(): void {
    if (this.meshDirty) this.buildMesh();
    this.showDuePositions();
    this.pacer.wake();
  }

  // One unit of the paced work: a settle frame, or one chunk of the run. Answers whether more
  // can follow at once. Nothing runs while the view is hidden or has no context: a hidden
  // settle goes on where it stopped once the view is shown.
  private advance(): boolean {
    if (this.hidden || this.contextLost || !this.deps.drawing.gl()) return false;
    if (this.settle.relaxActive) {
      this.settle.relaxStep();
      return this.settle.relaxActive;
    }
    let synchronous = false;
    this.runner.tick((backend) => {
      synchronous = !isAsyncBackend(backend);
      return prepareAdaptiveStep(this, backend);
    });
    return synchronous && this.runner.isRunning;
  }

  private showDuePositions(): void {
    const due = this.meshPositionsDue;
    this.meshPositionsDue = null;
    if (due) this.deps.drawing.showMeshPositions(due.positions, due.stride);
    if (this.simFrameDue) {
      this.simFrameDue = false;
      this.uploadSimPositions();
    }
  }

  /** The view is gone: no paced work runs after this. */
  stopPacing(): void {
    this.pacer.stop();
  }

  // --- mesh ---

  buildMesh(): void {
    const { chart, topology, drawing } = this.deps;
    if (!drawing.gl()) return;
    this.meshDirty = false;
    const problems = chart.chartProblems();
    if (problems.length > 0) {
      this.setStatus({ unknittable: this.deps.problemText() });
      return;
    }
    if (this.form().round && this.form().shortRows) {
      this.setStatus({ key: 'tesk_yarn_viewer.status.round_short_rows' });
      return;
    }
    let mesh: StitchMesh;
    try {
      mesh = topology.buildMesh(chart);
      drawing.setMesh({
        nodeCount: mesh.nodeCount,
        faceNodes: mesh.polygonNodes,
        faceSizes: mesh.polygonSizes,
        faceColors: mesh.polygonColors,
      });
    } catch (error) {
      // The chart the engine refuses is a chart problem; keep any mesh already drawn.
      this.failOnce(asError(error), 'yarn-view-mesh', true);
      return;
    }
    this.lastMeshResult = mesh;
    this.restNodes = Float32Array.from(mesh.nodePositions);
    drawing.showMeshPositions(this.restNodes, 3);
    drawing.frameOnMesh();
    drawing.markDirty();
    const verts = mesh.polygonNodes.length;
    this.setStatus({
      key: 'tesk_yarn_viewer.status.mesh_stats',
      params: { nodes: mesh.nodeCount, verts, tris: verts - 2 * mesh.polygonSizes.length },
    });
  }

  chartEdited(): void {
    const { state } = this.deps;
    this.settle.release();
    this.deps.defer(() => {
      state.setSimVertCount(-1);
      state.setSimStretchLimitRatio(-1, null, null);
      state.setYarnView(false);
      state.setStage('off');
    });
    this.yarnView = false;
    this.cachedCenterlines = null;
    this.cleanupYarnSim(false);
  }

  // --- state ---

  stateChanged(): void {
    const { state, drawing } = this.deps;
    const before = this.params;
    this.params = state.params;
    try {
      applySimParamChanges(before, this.params, {
        backend: this.runner.backend,
        omegaSlow: this.simBuiltOmegaSlow,
        yarnShown: this.yarnView,
        resyncRenderRadius: () => this.syncRenderRadiusScale(),
        dropKeepPicture: (cause) => this.dropForChange(cause),
        recompose: () => this.refreshYarnView(),
        redrawYarn: () => this.refreshYarnView(),
        redraw: () => drawing.markDirty(),
      });
    } catch (error) {
      this.failOnce(asError(error), 'yarn-view-params');
    }
    // The solver setting can change the engine without changing the parameter (it names the
    // probe's GPU engine over its CPU choice): a run on the old engine ends all the same.
    const engine = state.yarnEngine();
    if (engine !== this.yarnEngine) {
      this.yarnEngine = engine;
      if (this.yarnView && this.runLive()) this.dropForChange('solverBackend');
    }
    const hidden = !state.surfaceVisible;
    if (hidden !== this.hidden) {
      this.hidden = hidden;
      // A start still preparing its back end is dropped too: its back end closes on arrival.
      if (hidden) {
        if (this.runLive()) this.dropSimKeepRelax();
      } else drawing.markDirty();
    }
  }

  // --- commands ---

  startRelax(): void {
    this.settle.startRelax();
    this.pacer.wake();
  }

  acceptRelax(): void {
    this.settle.acceptRelax();
  }

  resetRelax(): void {
    this.settle.resetRelax();
    this.yarnView = false;
    this.cachedCenterlines = null;
    this.keptFrame = null;
    this.deps.drawing.cleanupYarn();
    if (this.lastMeshResult) this.setStatus(meshStats(this.lastMeshResult));
    this.deps.drawing.markDirty();
  }

  runYarnSim(): void {
    const { state } = this.deps;
    state.setStage('running');
    state.setSimRunEndedBy(null);
    this.runProgress.begin();
    if (this.runner.backend) {
      // A resumed yarn has to slow down again before it counts as settled.
      this.detector.wake();
      state.setSimSettled(false);
      this.runner.resume();
      this.pacer.wake();
      return;
    }
    void this.startYarnSim();
  }

  stopYarnSim(): void {
    this.runner.pause();
    this.deps.state.setStage('relaxed');
  }

  resetYarnSim(): void {
    const { state } = this.deps;
    this.simStepsCompleted = 0;
    this.appliedCollisionRampRatio = -1;
    this.syncRenderRadiusScale();
    this.cleanupYarnSim(false);
    this.deps.defer(() => {
      state.setSimFailure(null, null);
      state.setSimRunEndedBy(null);
    });
    this.cachedCenterlines = null;
    this.showYarnView(true);
    state.setStage('relaxed');
  }

  teardownSim(): void {
    this.cleanupYarnSim(false);
    this.deps.defer(() => this.deps.state.setSimFailure(null, null));
    this.settle.release();
    this.yarnView = false;
    this.deps.defer(() => this.deps.state.setYarnView(false));
  }

  /** The canvas lost its WebGL context: a crash until the page reloads. */
  loseContext(): void {
    if (this.contextLost) return;
    this.contextLost = true;
    const { state } = this.deps;
    this.runner.drop();
    const error = new Error('tesk yarn view: the WebGL context was lost');
    this.deps.logError('tesk yarn view: the WebGL context was lost', error);
    this.deps.trackError(error, { source: 'yarn-view-context-lost' });
    this.deps.defer(() => {
      state.setCrashed(simReasons.deviceLost('the 3D view lost its drawing surface'));
      state.endRun();
    });
  }

  // --- yarn ---

  private form(): ChartForm {
    const chart = this.deps.chart;
    const round = chart.knittingMode === 'round';
    return { round, shortRows: chartHasTurns(chart) };
  }

  private fullness(): number {
    const chart = this.deps.chart;
    const first = chart.yarns[0];
    if (!first) throw new Error('The chart has no yarns.');
    return resolveYarnFullness(this.params.yarnFullnessOverride, chart.gauge, first.model.wpiThickness);
  }

  private composeCenterlines(): YarnCenterlines {
    const { chart, topology } = this.deps;
    const mesh = this.lastMeshResult!;
    const gauge = chart.gauge;
    const form = this.form();
    const radius = yarnRadiusChart(gauge.stitchesPerUnit, this.fullness());
    let pinPolicy: 'swatch-corners' | 'round-cast-on' | 'none';
    if (form.round) {
      if (!chart.roundForm) throw new Error('The chart is worked in the round and has no round shape.');
      pinPolicy = 'round-cast-on';
    } else pinPolicy = this.params.pinCorners ? 'swatch-corners' : 'none';
    return topology.buildCenterlinesOnFaces(mesh.faces, this.settle.relaxedNodePositions!, {
      yarnRadius: radius,
      subdivisionMultiplier: this.params.subdivisionMultiplier,
      templates: topology.templates,
      restScaleFor: topology.restScaleFor({
        stitchWidth: 1 / gauge.stitchesPerUnit,
        rowHeight: 1 / gauge.rowsPerUnit,
        cinchCount: mesh.faces.filter((face) => face.apex).length,
      }),
      minRestScaleFor: (span) => topology.minRestScaleFor(span),
      seamWrap: form.round,
      pinPolicy,
      passContinuations: mesh.passContinuations,
    });
  }

  /** Composes the yarn on the settled fabric and draws it; answers whether it is shown. */
  showYarnView(reframe = true): boolean {
    const { chart, drawing, state } = this.deps;
    const form = this.form();
    if (form.round && form.shortRows) {
      this.setStatus({ key: 'tesk_yarn_viewer.status.settled_mesh_only' });
      return false;
    }
    if (!this.lastMeshResult || !this.settle.relaxedNodePositions || !drawing.gl()) return false;
    try {
      const lines = this.composeCenterlines();
      this.cachedCenterlines = lines;
      this.cachedCenterlinesRadius = lines.yarnRadius;
      const stretch = stretchLimitSite(lines, this.lastMeshResult.faces);
      this.deps.defer(() => {
        state.setSimVertCount(lines.positions.length / 3);
        state.setSimStretchLimitRatio(stretch.ratio, stretch.site, stretch.drawn);
      });
      drawing.setupYarn(lines, metresPerUnit(chart.gauge.unit));
      this.keptFrame = null;
      if (reframe) drawing.frameOn(lines.positions);
    } catch (error) {
      this.failOnce(asError(error), 'yarn-view-compose');
      return false;
    }
    this.yarnView = true;
    this.reportedFailure = null;
    drawing.markDirty();
    return true;
  }

  private refreshYarnView(): void {
    if (!this.yarnView || !this.lastMeshResult || !this.settle.relaxedNodePositions) return;
    const { drawing, state, chart } = this.deps;
    try {
      const lines = this.composeCenterlines();
      const backend = this.runner.backend;
      if (backend && this.yarnSimCenterlines && this.yarnSimCenterlines.positions.length !== lines.positions.length) {
        this.cleanupYarnSim(true);
      }
      this.cachedCenterlines = lines;
      this.cachedCenterlinesRadius = lines.yarnRadius;
      const stretch = stretchLimitSite(lines, this.lastMeshResult.faces);
      this.deps.defer(() => {
        state.setSimVertCount(lines.positions.length / 3);
        state.setSimStretchLimitRatio(stretch.ratio, stretch.site, stretch.drawn);
      });
      drawing.setupYarn(lines, metresPerUnit(chart.gauge.unit));
      this.keptFrame = null;
      if (this.runner.backend) this.uploadSimPositions();
    } catch (error) {
      this.failOnce(asError(error), 'yarn-view-compose');
    }
    drawing.markDirty();
  }

  private simInputs(): YarnSimInputs | null {
    const { chart } = this.deps;
    const form = this.form();
    if (form.round && form.shortRows) return null;
    if (!this.lastMeshResult || !this.settle.relaxedNodePositions) return null;
    const fullness = this.fullness();
    const radius = yarnRadiusChart(chart.gauge.stitchesPerUnit, fullness);
    let lines = this.cachedCenterlines;
    if (!lines || this.cachedCenterlinesRadius !== radius) {
      lines = this.composeCenterlines();
      this.cachedCenterlines = lines;
      this.cachedCenterlinesRadius = radius;
    }
    return yarnSimInputs(lines, chart.gauge.unit, this.params, radius, fullness);
  }

  async startYarnSim(): Promise<void> {
    const { state, drawing } = this.deps;
    let nothing = false;
    const kind = state.yarnEngine();
    const prepared = await this.runner.start(
      async () => {
        const inputs = drawing.gl() ? this.simInputs() : null;
        if (!inputs) {
          nothing = true;
          return null;
        }
        const points = inputs.positionsM.length / 3;
        this.deps.defer(() => state.setSimVertCount(points));
        if (!canFitYarnSim(points, state.simTier, Math.max(0, state.simStretchLimitRatio))) {
          nothing = true;
          return null;
        }
        this.yarnSimCenterlines = inputs.centerlines;
        this.yarnSimMeterPerUnit = inputs.meterPerUnit;
        this.simYarnRadiusM = inputs.yarnRadiusChart * inputs.meterPerUnit;
        this.adaptiveDt = 0;
        this.simStepsCompleted = 0;
        this.appliedCollisionRampRatio = -1;
        this.simBuiltFullness = inputs.fullness;
        const constants = runConstants(inputs, this.params);
        this.simBuiltOmegaSlow = constants.omegaSlow;
        console.info(
          `[yarn-sim init] backend=${kind} points=${points} kss=${inputs.kssArr[0]} kbt=${inputs.kbtArr[0]} friction=${inputs.fricArr[0]} tension=${inputs.tensionArr[0]} dt=${this.params.timestep} iterations=${this.params.numIterations} massC=${this.params.massC} inflation=${constants.massInflation} zeta=${this.params.dampingZeta} drag=${2 * this.params.dampingZeta * constants.omegaSlow} omegaSlow=${constants.omegaSlow}`,
        );
        const backend = await this.openBackend(kind, constants.init);
        return { backend, inputs };
      },
      (backend, inputs) => {
        if (!drawing.gl()) throw new Error('The simulation was set up with no drawing surface.');
        applyYarnSimRuntimeParams(backend, this.params, this.simBuiltOmegaSlow);
        drawing.setupYarn(inputs.centerlines, inputs.meterPerUnit);
        this.keptFrame = null;
        const config = isAsyncBackend(backend) ? drawing.renderVertConfig() : null;
        if (config && isAsyncBackend(backend)) {
          backend.configureRenderVertData({ chartScale: 1 / inputs.meterPerUnit, ...config });
        }
      },
      true,
    );
    if (nothing || !prepared) {
      if (nothing) {
        this.yarnSimStatusText = null;
        this.deps.defer(() => state.endRun());
        this.deps.statusChanged();
      }
      return;
    }
    this.deps.defer(() => state.setSimFailure(null, null));
    this.yarnSimStatusText = { key: 'tesk_yarn_viewer.status.sim_starting' };
    this.deps.statusChanged();
    drawing.markDirty();
  }

  private uploadSimPositions(): void {
    const backend = this.runner.backend;
    if (!backend) return;
    try {
      this.deps.drawing.uploadSimFrame(backend, this.yarnSimMeterPerUnit);
      this.simFrameShown = true;
    } catch (error) {
      this.failOnce(asError(error), 'yarn-view-frame');
    }
    this.deps.drawing.markDirty();
  }

  /** Drops the simulation; with keepPicture its last frame stays drawn. */
  cleanupYarnSim(keepPicture: boolean): void {
    this.keptFrame = keepPicture ? this.shownSimFrame() : null;
    this.appliedCollisionRampRatio = -1;
    this.syncRenderRadiusScale();
    this.simFrameShown = false;
    this.runner.drop();
    if (!keepPicture) this.deps.drawing.cleanupYarn();
    this.yarnSimStatusText = null;
    this.yarnSimCenterlines = null;
    this.detector.reset();
    this.runProgress.begin();
    this.simFrameDue = false;
    this.deps.defer(() => {
      this.deps.state.setSimAgitation(-1);
      this.deps.state.setSimSettled(false);
    });
    this.deps.statusChanged();
  }

  /** What a 3-D export writes: the picture on screen. */
  shownYarn(): ShownYarn {
    const running = this.shownSimFrame(true);
    if (running) return running;
    if (this.keptFrame) return this.keptFrame;
    return { lines: this.yarnView ? this.cachedCenterlines : null, frame: null };
  }

  // The running simulation's frame on screen in chart units, or null when none was shown. A
  // frame that cannot be read fails the export when asked for it; kept frames are best effort.
  private shownSimFrame(strict = false): { lines: YarnCenterlines; frame: Float32Array } | null {
    const backend = this.runner.backend;
    const lines = this.yarnSimCenterlines;
    if (!backend || !lines || !this.simFrameShown) return null;
    const source = isAsyncBackend(backend) ? backend : { getPositions: () => backend.getPositions() };
    try {
      return { lines, frame: simFramePositions(source, lines.positions.length / 3, this.yarnSimMeterPerUnit) };
    } catch (error) {
      if (strict) throw error;
      return null;
    }
  }

  private dropSimKeepRelax(): void {
    this.cleanupYarnSim(true);
    this.deps.defer(() => this.deps.state.endRun());
  }

  // A simulation is installed or its start is preparing one.
  private runLive(): boolean {
    return this.runner.backend !== null || this.runner.isStarting;
  }

  // A setting the simulation was built with changed: the run ends with its picture kept, and
  // the status says why, so Run starts the new simulation at once.
  private dropForChange(cause: keyof SimParams): void {
    if (!this.runLive()) {
      this.cleanupYarnSim(true);
      return;
    }
    const done = this.simStepsCompleted;
    this.dropSimKeepRelax();
    this.yarnSimStatusText = {
      key: 'tesk_yarn_viewer.status.sim_dropped',
      params: { done, total: this.params.totalSteps },
    };
    this.deps.defer(() => this.deps.state.setSimRunEndedBy(cause));
    this.deps.statusChanged();
  }

  private openBackend(kind: SolverBackend, init: YarnSimInit): Promise<AnyYarnSimBackend> {
    if (this.deps.openBackend) return this.deps.openBackend(kind, init);
    return openBackend(() => newSimBackend(kind, pageBackendSources(this.deps.state)), init);
  }

  private setStatus(status: ViewerStatus): void {
    this.statusText = status;
    this.deps.statusChanged();
  }

  // A Settle pressed when it cannot begin: the status line says what it lacks.
  private settleRefused(lacking: 'mesh' | 'surface' | 'gauge'): void {
    this.deps.logError(`tesk yarn view: settle cannot begin without its ${lacking}`, null);
    this.setStatus({ key: `tesk_yarn_viewer.status.settle_no_${lacking}` });
  }

  // A failure of the mesh, the yarn or a frame: said once on the status line and to
  // telemetry, never repeated by later frames; what was drawn stays.
  private failOnce(error: Error, source: string, unknittable = false): void {
    if (this.reportedFailure === error.message) return;
    this.reportedFailure = error.message;
    this.deps.logError(`tesk yarn view: ${source}`, error);
    this.deps.trackError(error, { source });
    if (isModuleLoadFailure(error)) this.setStatus({ key: MODULE_FAILED_KEY });
    else this.setStatus(unknittable ? { unknittable: error.message } : { text: error.message });
  }

  private requireGl(): WebGL2RenderingContext {
    const gl = this.deps.drawing.gl();
    if (!gl) throw new Error('The simulation was set up with no drawing surface.');
    return gl;
  }
}

function meshStats(mesh: StitchMesh): StatusEntry {
  const verts = mesh.polygonNodes.length;
  return {
    key: 'tesk_yarn_viewer.status.mesh_stats',
    params: { nodes: mesh.nodeCount, verts, tris: verts - 2 * mesh.polygonSizes.length },
  };
}

function asError(error: unknown): Error {
  return error instanceof Error ? error : new Error(String(error));
}
