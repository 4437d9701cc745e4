// The simulation orchestration's surface: the start and run blocks and the stretch limit, what
// the commands ask of the yarn viewer, the back ends and the runner, and the settle. The
// back-end contract itself (records, reasons, tiers, the probe and the engine choice) is
// sim-backend's.
export { simRunBlock, simStartBlock, type StartBlockChart } from './blocks.ts';
export { STRETCH_SITE_TEXTS_EN, stretchLimitSite, stretchSiteText } from './stretch.ts';
export {
  SIM_IMAGE_SCALES,
  VIEWER_NOT_MOUNTED,
  YARN_VIEWER_TAG,
  type Sim3dTarget,
  type SimImageFormat,
  type SimImageResolution,
  type SimViewerCommands,
} from './viewer-commands.ts';
export { isAsyncBackend, type AnyYarnSimBackend } from './backends.ts';
export { newSimBackend, openBackend } from './new-backend.ts';
export { pageBackendSources } from './page-backends.ts';
export { YarnSimRunner } from './runner.ts';
export { SettleDetector } from './settle-detector.ts';
export { SLICE_MS, SimPacer, pagePacerClock, type PacerClock } from './sim-pacer.ts';
export { settlePercent } from './settle-percent.ts';
export { prepareAdaptiveStep, renderRadiusScale, type RunView } from './adaptive-step.ts';
export { RunProgress, yarnSimStepComplete, type StatusEntry, type StatusParam } from './after-chunk.ts';
export {
  applySimParamChanges,
  applyYarnSimRuntimeParams,
  canFitYarnSim,
  metresPerUnit,
  runConstants,
  yarnRadiusChart,
  yarnSimInputs,
  type YarnSimInputs,
} from './run-setup.ts';
export { WebGlRelaxSolver } from './webgl-relax-solver.ts';
export { SettleController } from './settle-controller.ts';
