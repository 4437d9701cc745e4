// The interface every yarn simulation back end implements (page CPU, page GPU, the desktop
// shell's native plug-in), its records, and the misuse texts they share.
import type { SimSetters } from './settings.ts';

export type MemoryTier = 'default' | 'mid';

export interface YarnSimInit {
  positions: Float32Array;
  curveLengths: Uint32Array;
  pinnedIndices: Uint32Array;
  radiiPerCurve: Float32Array;
  kssPerCurve: Float32Array;
  kbtPerCurve: Float32Array;
  frictionPerCurve: Float32Array;
  tensionPerCurve: Float32Array;
  linearDensityPerCurve: Float32Array;
  kFriction: number;
  massInflation: number;
  restCurvature: 'straight';
  restScale?: Float32Array;
  restScaleMin?: Float32Array;
}

export interface YarnSimStepResult {
  steps_completed: number;
  total_steps: number;
  energy: number;
  max_displacement: number;
  converged: boolean;
  n_verts: number;
  n_segs: number;
  n_contacts: number;
  collision_overflow_entries: number;
  lbvh_stack_drop_entries: number;
  lbvh_refit_incomplete_entries: number;
}

// Asks an asynchronous engine for the renderer's per-vertex data with every chunk.
export interface RenderVertDataConfig {
  chartScale: number;
  baseFrameNormals: Float32Array;
  twistAngles: Float32Array;
}

// The setters come from the settings table (settings.ts).
export interface YarnSimBackend extends SimSetters {
  init(device: unknown, init: YarnSimInit): Promise<void>;
  step(chunk: number): YarnSimStepResult;
  stepAsync(chunk: number): Promise<YarnSimStepResult>;
  readbackPositionsAsync(): Promise<Float32Array>;
  readbackOrientationsAsync(): Promise<Float32Array>;
  configureRenderVertData(config: RenderVertDataConfig): void;
  hasRenderVertData(): boolean;
  getRenderVertData(): Float32Array;
  getPositions(): Float32Array;
  getOrientations(): Float32Array;
  getRestLengths(): Float32Array;
  destroy(): Promise<void>;
}

export const simBackendTexts = {
  usedEarly: 'The simulation was used before it finished starting.',
  usedLate: 'The simulation was used after it was closed.',
  startedTwice: 'The simulation was started twice.',
  ownDevice: 'The simulation was handed a graphics device, and it opens its own.',
  blockingStep: 'The graphics simulation was asked for a step without waiting, which it cannot do.',
  renderLinkTwice: "The simulation's link to the renderer was set up twice.",
  renderLinkMissing: "The simulation's link to the renderer was read before it was set up.",
  renderNoData: 'The simulation has no data for the renderer yet.',
  closedWhileStarting: 'The simulation was closed while it was starting.',
  tierEcho: (given: string, asked: string) =>
    `The simulation started at memory tier ${given}, although tier ${asked} was asked for.`,
} as const;

// Why an engine that has started must be given up again before its back end takes it: the back
// end was closed while it started, or the engine runs at another tier than was asked. The
// engines themselves open only the asked tier; this guards against a mismatched one. null when
// the start stands.
export function startRefusal(closed: boolean, startedTier: string, askedTier: MemoryTier): string | null {
  if (closed) return simBackendTexts.closedWhileStarting;
  if (startedTier !== askedTier) return simBackendTexts.tierEcho(startedTier, askedTier);
  return null;
}
