// The simulation back-end contract, below both its users and its implementations: the
// back-end interface and records, the table of live settings, the shared misuse texts and the
// failure reasons, the memory tiers, the start-up probe and the choice of engines from what the
// machine has. The orchestration drives back ends through it; the native client, the
// WebAssembly engine and the simulation state implement or read it without reaching up into
// the orchestration.
export type { MemoryTier, YarnSimInit, YarnSimStepResult, RenderVertDataConfig, YarnSimBackend } from './backend.ts';
export { simBackendTexts, startRefusal } from './backend.ts';
export { SIM_SETTING_METHODS, simSetting, simSettingNumber, type SimSettingMethod } from './settings.ts';
export type { SimFailureReason } from './reasons.ts';
export { SimConditionError, trimSentence, reasonFromError, simReasons } from './reasons.ts';
export { simCellLimit, tierLimits } from './tiers.ts';
export { probeWebGpu, type SimProbeResult } from './probe.ts';
export {
  chooseSimEngines,
  engineChoiceLine,
  simEnginesRun,
  withOpenedNativeDevice,
  withSolverSetting,
  type SimEngineChoice,
  type SolverBackend,
} from './engine-choice.ts';
