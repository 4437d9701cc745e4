// Around each chunk of the yarn simulation: the collision-radius ramp (thin contact tubes
// first, for yarn fuller than the ramp starts at), the adaptive time step, and the chunk's
// size. Pure functions plus the step the viewer's render loop hands the runner.
import type { SimParams } from '../store-tesk-sim/api.ts';
import type { AnyYarnSimBackend } from './backends.ts';

export const MIN_ADAPTIVE_DT = 5e-6;

export interface RampSettings {
  rampFeasibleFullness: number;
  rampHoldSteps: number;
  rampSteps: number;
}

export interface RampSchedule {
  start: number;
  holdSteps: number;
  rampSteps: number;
}

export function rampSchedule(fullness: number, settings: RampSettings): RampSchedule {
  if (!(fullness > 0))
    throw new Error(`The fullness given to the thickness ramp is ${fullness}; it must be above zero.`);
  const { rampFeasibleFullness, rampHoldSteps, rampSteps } = settings;
  if (!(rampFeasibleFullness > 0) || !(rampSteps > 0) || !(rampHoldSteps >= 0)) {
    throw new Error(
      `The thickness ramp is ${JSON.stringify(settings)}; its start and its length must be above zero, and its hold zero or more.`,
    );
  }
  return { start: Math.min(1, rampFeasibleFullness / fullness), holdSteps: rampHoldSteps, rampSteps };
}

export function rampRatio(steps: number, schedule: RampSchedule): number {
  if (!(steps >= 0)) throw new Error(`The count of finished steps is ${steps}; it must be zero or more.`);
  const { start, holdSteps, rampSteps } = schedule;
  if (!(start > 0 && start <= 1) || !(rampSteps > 0) || !(holdSteps >= 0)) {
    throw new Error(
      `The thickness ramp's schedule is ${JSON.stringify(schedule)}; its start must be above 0 and at most 1, its length above zero, and its hold zero or more.`,
    );
  }
  if (steps <= holdSteps) return start;
  const i = (steps - holdSteps) / rampSteps;
  return i >= 1 ? 1 : start + (1 - start) * i;
}

export function clampAdaptiveDt(dt: number, timestep: number): number {
  return Math.min(Math.max(dt === 0 ? MIN_ADAPTIVE_DT : dt, MIN_ADAPTIVE_DT), timestep);
}

// Aims at a largest move of 0.2 yarn radii a chunk: shrink at once (to a quarter at most),
// grow slowly while the move stays under half the aim.
export function nextAdaptiveDt(dt: number, move: number, radius: number, timestep: number): number {
  const target = 0.2 * radius;
  let scale = 1;
  if (move > target) scale = Math.max(0.25, Math.sqrt(target / move));
  else if (move < 0.5 * target) scale = 1.15;
  return Math.min(Math.max(dt * scale, MIN_ADAPTIVE_DT), timestep);
}

export type RunParams = Pick<
  SimParams,
  | 'timestep'
  | 'numIterations'
  | 'adaptiveStepping'
  | 'rampFeasibleFullness'
  | 'rampHoldSteps'
  | 'rampSteps'
  | 'rampRenderRadius'
  | 'totalSteps'
>;

// The viewer's run-time values this code reads and writes.
export interface RunView {
  adaptiveDt: number;
  simStepsCompleted: number;
  appliedCollisionRampRatio: number;
  simBuiltFullness: number;
  simYarnRadiusM: number;
  readonly params: RunParams;
  syncRenderRadiusScale(): void;
}

export function applyCollisionRamp(view: RunView, backend: AnyYarnSimBackend): void {
  if (!(view.simBuiltFullness > 0)) throw new Error("A step began before the yarn's fullness was recorded.");
  const ratio = rampRatio(view.simStepsCompleted, rampSchedule(view.simBuiltFullness, view.params));
  if (ratio === view.appliedCollisionRampRatio) return;
  backend.setCollisionRadiusScale(ratio);
  view.appliedCollisionRampRatio = ratio;
  view.syncRenderRadiusScale();
}

// The chunk's size, after the ramp and the step for this chunk are set on the back end.
export function prepareAdaptiveStep(view: RunView, backend: AnyYarnSimBackend): number {
  applyCollisionRamp(view, backend);
  const { timestep, numIterations, adaptiveStepping } = view.params;
  if (adaptiveStepping) {
    view.adaptiveDt = clampAdaptiveDt(view.adaptiveDt, timestep);
    backend.setTimestep(view.adaptiveDt);
    backend.setNumIterations(Math.max(numIterations, 8));
    return 2;
  }
  if (view.adaptiveDt !== 0) {
    backend.setTimestep(timestep);
    backend.setNumIterations(numIterations);
    view.adaptiveDt = 0;
  }
  return 1;
}

// The drawn radius scale: the applied ramp when the drawn radius follows it, else 1.
export function renderRadiusScale(view: Pick<RunView, 'appliedCollisionRampRatio' | 'params'>): number {
  return view.params.rampRenderRadius && view.appliedCollisionRampRatio > 0 ? view.appliedCollisionRampRatio : 1;
}
