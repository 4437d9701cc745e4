// TESK_SIM_STATE@1: the simulation state store and its document section, the two constant
// parameter sets, the section's reader and writer (the document lifecycle checks a section
// with readSimSection before anything is replaced) and the yarn fullness.
import { serviceToken } from '../kernel/service-token.ts';
import type { TeskSimStateImpl } from './sim-state.ts';

export {
  NEW_DOCUMENT_SIM_PARAMS,
  OFFERED_RANGES,
  SIM_FILE_DEFAULTS,
  checkOfferedRange,
  isSavedSimParamKey,
  isSolverBackend,
  readSimParam,
  readSimSection,
  resolveYarnFullness,
  stitchesPerInch,
  writeSimSection,
} from './sim-params.ts';
export type { SavedSimParams, SimParams, SolverBackend, YarnFullnessOverride } from './sim-params.ts';
export { SIM_SECTION_NAME } from './sim-state.ts';
export type { SimStage, StretchSite, StretchDrawn } from './sim-state.ts';
export type { TeskSimStateImpl } from './sim-state.ts';

export const TESK_SIM_STATE = serviceToken<TeskSimStateImpl>('TESK_SIM_STATE@1');
