// Settle inputs for tests and the benchmark: the page's settings for a chart without turn
// blocks at a stitch of 1 x 1, and a small strip to settle with them.
import type { SolverInputs, TeskEngine } from './tesk-engine.ts';

export type SettleSettings = Omit<
  SolverInputs,
  'nodeCount' | 'fixed' | 'springs' | 'subQuads' | 'subQuadRestAreas' | 'waleStruts' | 'strutRestBends' | 'radialGuards'
>;

export const PAGE_SETTLE_SETTINGS: SettleSettings = {
  kStretch: 2,
  kShear: 0.2,
  kWale: 2,
  kArea: 20,
  kBend: 0,
  kRadial: 100,
  radialGuardRatio: 0.85,
  h: 0.02,
  substeps: 30,
  stitchWidth: 1,
  rowHeight: 1,
};

// A strip of 2 x 3 nodes: the bottom row fixed, springs stretched to 1.5 times their rest.
export function settleStrip(overrides: Partial<SolverInputs> = {}): SolverInputs {
  return {
    nodeCount: 6,
    fixed: Uint8Array.of(1, 1, 0, 0, 0, 0),
    springs: Float64Array.of(0, 1, 1, 2, 3, 1, 4, 5, 1, 0, 2, 1, 1, 3, 1, 2, 4, 1, 3, 5, 1),
    subQuads: Uint32Array.of(0, 1, 3, 2, 2, 3, 5, 4),
    subQuadRestAreas: Float64Array.of(1, 1),
    waleStruts: Uint32Array.of(0, 2, 4, 1, 3, 5),
    strutRestBends: Float64Array.of(0, 0),
    radialGuards: new Float64Array(),
    ...PAGE_SETTLE_SETTINGS,
    ...overrides,
  };
}

export const settleStripStart = () => Float64Array.of(0, 0, 0, 1.5, 0, 0, 0, 1.5, 0, 1.5, 1.5, 0, 0, 3, 0, 1.5, 3, 0);

// Steps a solver as the page does, one call a frame until the largest squared move is below
// 1e-7 or 600 frames have run; positions are settled in place.
export function settleUntilStill(
  engine: TeskEngine,
  solver: number,
  positions: Float64Array,
): { moved: number; frames: number } {
  let moved = Infinity;
  let frames = 0;
  while (moved >= 1e-7 && frames < 600) {
    moved = engine.solverStep(solver, positions);
    frames++;
  }
  return { moved, frames };
}
