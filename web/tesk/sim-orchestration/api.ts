// The simulation orchestration's surface: the start and run blocks and the stretch limit, what
// the commands ask of the yarn viewer, the back ends and the runner, and the settle. The
// back-end contract itself (records, reasons, tiers, the probe and the engine choice) is
// sim-backend's.
export { simRunBlock, simStartBlock, type SimRunBlock, type SimStartBlock, type StartBlockChart } from './blocks.ts';
export {
  STRETCH_SITE_TEXTS_EN,
  assertStretchWithinLimit,
  stretchLimitCheck,
  stretchLimitSite,
  stretchSiteText,
  type StretchCheck,
} from './stretch.ts';
export {
  SIM_IMAGE_SCALES,
  VIEWER_NOT_MOUNTED,
  YARN_VIEWER_TAG,
  type Sim3dTarget,
  type SimImageFormat,
  type SimImageResolution,
  type SimViewerCommands,
} from './viewer-commands.ts';
export {
  deviceLossOf,
  isAsyncBackend,
  type AnyYarnSimBackend,
  type DeviceLoss,
  type SyncYarnSimBackend,
} from './backends.ts';
export { CpuYarnSimBackend } from './cpu-backend.ts';
export { WebGpuYarnSimBackend, type GpuYarnSimEngine, type GpuYarnSimModule } from './webgpu-backend.ts';
export { newSimBackend, openBackend, type BackendSources } from './new-backend.ts';
export { pageBackendSources } from './page-backends.ts';
export { YarnSimRunner, type PreparedRun, type RunnerFailurePhase, type RunnerHooks } from './runner.ts';
export { SettleDetector, type SettleReading } from './settle-detector.ts';
export { ChunkPacer, MAX_CHUNK_REPEAT } from './chunk-pacer.ts';
export { settlePercent } from './settle-percent.ts';
export {
  MIN_ADAPTIVE_DT,
  applyCollisionRamp,
  clampAdaptiveDt,
  nextAdaptiveDt,
  prepareAdaptiveStep,
  rampRatio,
  rampSchedule,
  renderRadiusScale,
  type RampSchedule,
  type RunView,
} from './adaptive-step.ts';
export {
  RunProgress,
  yarnSimStepComplete,
  type AfterChunkHooks,
  type StatusEntry,
  type StatusParam,
} from './after-chunk.ts';
export {
  YARN_LINEAR_DENSITY,
  applySimParamChanges,
  applyYarnSimRuntimeParams,
  canFitYarnSim,
  changedSimParams,
  effectiveContactStiffness,
  metresPerUnit,
  runConstants,
  yarnRadiusChart,
  yarnSimInputs,
  type ParamChangeHooks,
  type RunConstants,
  type YarnSimInputs,
} from './run-setup.ts';
export {
  GPU_SETTLE_NODES,
  SETTLE_MAX_FRAMES,
  SETTLE_STOP_MOVE,
  meshForRelaxation,
  relaxLists,
  relaxSolverParams,
  type RelaxMesh,
  type RelaxSolverParams,
} from './relax-inputs.ts';
export { buildGPUAdjacency, type GpuAdjacency } from './gpu-adjacency.ts';
export { WebGlRelaxSolver } from './webgl-relax-solver.ts';
export { SettleController, type SettleHooks, type SettleSolver } from './settle-controller.ts';
