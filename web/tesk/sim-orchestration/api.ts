// The simulation orchestration's surface: the back-end interface and records, the shared
// misuse texts and the failure reasons.
export type { MemoryTier, YarnSimInit, YarnSimStepResult, RenderVertDataConfig, YarnSimBackend } from './backend.ts';
export { simBackendTexts } from './backend.ts';
export type { SimFailureReason, SimLabel, SimActionKind } from './reasons.ts';
export {
  SimConditionError,
  appReason,
  trimSentence,
  reasonFromWireError,
  reasonFromError,
  SIM_LABELS,
} from './reasons.ts';
