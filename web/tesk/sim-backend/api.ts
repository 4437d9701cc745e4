// The simulation back-end contract, below both its users and its implementations: the
// back-end interface and records, the table of live settings, the shared misuse texts and the
// failure reasons, the memory tiers, the start-up probe and the choice of engines from what the
// machine has. The orchestration drives back ends through it; the native client, the
// WebAssembly engine and the simulation state implement or read it without reaching up into
// the orchestration.
export type { MemoryTier, YarnSimInit, YarnSimStepResult, RenderVertDataConfig, YarnSimBackend } from './backend.ts';
export { simBackendTexts, startRefusal } from './backend.ts';
export { SIM_SETTINGS, SIM_SETTING_METHODS, simSetting, simSettingNumber, type SimSettingMethod } from './settings.ts';
export type { SimFailureReason, SimLabel, SimActionKind } from './reasons.ts';
export {
  SimConditionError,
  appReason,
  trimSentence,
  reasonFromWireError,
  reasonFromError,
  simReasons,
  SIM_LABELS,
} from './reasons.ts';
export {
  SIM_MEMORY_TIERS,
  chooseSimTier,
  isMemoryTier,
  requiredLimitsForTier,
  simCellLimit,
  simTierOverride,
  tierFromAdapterLimits,
  tierLimits,
  type AdapterLimits,
  type TierRecord,
} from './tiers.ts';
export {
  adapterFacts,
  pageProbeEnvironment,
  probeWebGpu,
  webgpuEntry,
  type ProbeEnvironment,
  type SimProbeResult,
} from './probe.ts';
export {
  chooseSimEngines,
  engineChoiceLine,
  isSoftwareAdapter,
  simEnginesRun,
  withSolverSetting,
  type AdapterFacts,
  type EngineCause,
  type GpuFacts,
  type SettleEngine,
  type SimEngineChoice,
  type SolverBackend,
} from './engine-choice.ts';
