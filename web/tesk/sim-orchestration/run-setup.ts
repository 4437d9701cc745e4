// What a yarn simulation run is built from and how its settings reach the engine: the inputs
// in metres, the fit check that bounds the points before any engine exists, the run
// constants (mass inflation, slow angular frequency) and init record, the effective contact
// stiffnesses, the run-time settings in their order, and the live parameter changes. Pure
// apart from the back-end calls.
import type { YarnCenterlines } from '../engine-tesk-topology/api.ts';
import type { SimParams } from '../store-tesk-sim/api.ts';
import type { MemoryTier, YarnSimInit } from '../sim-backend/api.ts';
import type { AnyYarnSimBackend } from './backends.ts';
import { tierLimits } from '../sim-backend/api.ts';

export const YARN_LINEAR_DENSITY = 0.0001476;

export interface YarnSimInputs {
  centerlines: YarnCenterlines;
  positionsM: Float32Array;
  radiiM: Float32Array;
  kssArr: Float32Array;
  kbtArr: Float32Array;
  fricArr: Float32Array;
  tensionArr: Float32Array;
  densityArr: Float32Array;
  meterPerUnit: number;
  yarnRadiusChart: number;
  fullness: number;
}

export type InputParams = Pick<
  SimParams,
  'kssBase' | 'kssMultiplier' | 'kbtBase' | 'kbtMultiplier' | 'frictionCoeff' | 'tension'
>;

// The yarn radius in chart units: half the fullness of a stitch's width.
export function yarnRadiusChart(stitchesPerUnit: number, fullness: number): number {
  return (1 / stitchesPerUnit) * fullness * 0.5;
}

export function metresPerUnit(unit: 'inch' | 'cm'): number {
  return unit === 'inch' ? 0.0254 : 0.01;
}

export function yarnSimInputs(
  centerlines: YarnCenterlines,
  unit: 'inch' | 'cm',
  params: InputParams,
  radiusChart: number,
  fullness: number,
): YarnSimInputs {
  const meterPerUnit = metresPerUnit(unit);
  const curves = centerlines.curveLengths.length;
  const perCurve = (value: number) => new Float32Array(curves).fill(value);
  return {
    centerlines,
    positionsM: centerlines.positions.map((v) => v * meterPerUnit),
    radiiM: perCurve(radiusChart * meterPerUnit),
    kssArr: perCurve(params.kssBase * params.kssMultiplier),
    kbtArr: perCurve(params.kbtBase * params.kbtMultiplier),
    fricArr: perCurve(params.frictionCoeff),
    tensionArr: perCurve(params.tension),
    densityArr: perCurve(YARN_LINEAR_DENSITY),
    meterPerUnit,
    yarnRadiusChart: radiusChart,
    fullness,
  };
}

// Whether a run of so many points fits the tier and the yarn is within its stretch limit.
export function canFitYarnSim(points: number, tier: MemoryTier, stretchRatio: number): boolean {
  return points <= tierLimits(tier).maxSimVerts && stretchRatio < 1;
}

export function effectiveContactStiffness(
  params: Pick<SimParams, 'subdivisionMultiplier' | 'kCollision' | 'kFriction'>,
): {
  kCollision: number;
  kFriction: number;
} {
  const s2 = params.subdivisionMultiplier ** 2;
  return { kCollision: params.kCollision / s2, kFriction: (params.kFriction * 16) / s2 };
}

export interface RunConstants {
  init: YarnSimInit;
  massInflation: number;
  omegaSlow: number;
}

export type ConstantParams = Pick<
  SimParams,
  'collisionRatio' | 'massC' | 'timestep' | 'subdivisionMultiplier' | 'kCollision' | 'kFriction'
>;

function curveCheck(inputs: YarnSimInputs): void {
  const points = inputs.positionsM.length / 3;
  let total = 0;
  for (const length of inputs.centerlines.curveLengths) total += length;
  if (!Number.isInteger(points) || total !== points) {
    throw new Error(`The yarn's curves hold ${total} points, and its positions ${inputs.positionsM.length / 3}.`);
  }
  for (const pinned of inputs.centerlines.pinnedIndices) {
    if (pinned >= points) throw new Error(`A pinned point (${pinned}) lies beyond the yarn's ${points} points.`);
  }
}

export function runConstants(inputs: YarnSimInputs, params: ConstantParams): RunConstants {
  curveCheck(inputs);
  const { positionsM: p, centerlines } = inputs;
  const radii = inputs.radiiM.map((r) => r * params.collisionRatio);
  let segments = 0;
  let length = 0;
  let start = 0;
  for (const count of centerlines.curveLengths) {
    for (let i = start + 1; i < start + count; i++) {
      length += Math.hypot(p[3 * i]! - p[3 * i - 3]!, p[3 * i + 1]! - p[3 * i - 2]!, p[3 * i + 2]! - p[3 * i - 1]!);
      segments += 1;
    }
    start += count;
  }
  if (segments === 0) throw new Error('There is no yarn to simulate.');
  const piece = length / segments;
  const low = [Infinity, Infinity, Infinity];
  const high = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < p.length; i++) {
    low[i % 3] = Math.min(low[i % 3]!, p[i]!);
    high[i % 3] = Math.max(high[i % 3]!, p[i]!);
  }
  const span = Math.max(high[0]! - low[0]!, high[1]! - low[1]!, high[2]! - low[2]!);
  const kmax = Math.max(...inputs.kssArr);
  const dmin = Math.min(...inputs.densityArr);
  if (!(piece > 0 && span > 0 && kmax > 0 && dmin > 0 && params.massC > 0)) {
    throw new Error(
      `The simulation's constants cannot be worked out from these: piece length ${piece}, span ${span}, stiffness ${kmax}, yarn weight ${dmin}, mass factor ${params.massC}.`,
    );
  }
  const massInflation = (params.massC * kmax * params.timestep ** 2) / (dmin * piece ** 2);
  const omegaSlow = (Math.PI * Math.sqrt(kmax / (dmin * massInflation))) / span;
  const init: YarnSimInit = {
    positions: p,
    curveLengths: centerlines.curveLengths,
    pinnedIndices: centerlines.pinnedIndices,
    radiiPerCurve: radii,
    kssPerCurve: inputs.kssArr,
    kbtPerCurve: inputs.kbtArr,
    frictionPerCurve: inputs.fricArr,
    tensionPerCurve: inputs.tensionArr,
    linearDensityPerCurve: inputs.densityArr,
    kFriction: effectiveContactStiffness(params).kFriction,
    massInflation,
    restCurvature: 'straight',
    ...(centerlines.restScale ? { restScale: centerlines.restScale } : {}),
    ...(centerlines.restScaleMin ? { restScaleMin: centerlines.restScaleMin } : {}),
  };
  return { init, massInflation, omegaSlow };
}

export type RuntimeParams = Pick<
  SimParams,
  | 'totalSteps'
  | 'timestep'
  | 'dampingZeta'
  | 'numIterations'
  | 'detectionPeriod'
  | 'detectionScaler'
  | 'accelerationRatio'
  | 'kCollision'
  | 'kFriction'
  | 'subdivisionMultiplier'
  | 'barrierThicknessMultiplier'
  | 'hardCoreFraction'
  | 'collisionsEnabled'
>;

export function applyYarnSimRuntimeParams(backend: AnyYarnSimBackend, params: RuntimeParams, omegaSlow: number): void {
  backend.setTotalSteps(params.totalSteps);
  backend.setTimestep(params.timestep);
  if (!(omegaSlow > 0))
    throw new Error("The simulation's live settings were applied before its constants were worked out.");
  backend.setDrag(2 * params.dampingZeta * omegaSlow);
  backend.setNumIterations(params.numIterations);
  backend.setDetectionPeriod(params.detectionPeriod);
  backend.setDetectionScaler(params.detectionScaler);
  backend.setAccelerationRatio(params.accelerationRatio);
  const effective = effectiveContactStiffness(params);
  backend.setKCollision(effective.kCollision);
  backend.setKFriction(effective.kFriction);
  backend.setBarrierThicknessMultiplier(params.barrierThicknessMultiplier);
  backend.setHardCoreFraction(params.hardCoreFraction);
  backend.setCollisionsEnabled(params.collisionsEnabled);
}

// What the viewer does for a change of parameters.
export interface ParamChangeHooks {
  backend: AnyYarnSimBackend | null;
  omegaSlow: number;
  yarnShown: boolean;
  resyncRenderRadius(): void;
  // Drops the simulation, keeping its last picture; cause is the setting that changed.
  dropKeepPicture(cause: keyof SimParams): void;
  recompose(): void;
  redrawYarn(): void;
  redraw(): void;
}

const PASSED_ON = {
  barrierThicknessMultiplier: 'setBarrierThicknessMultiplier',
  hardCoreFraction: 'setHardCoreFraction',
  timestep: 'setTimestep',
  numIterations: 'setNumIterations',
  totalSteps: 'setTotalSteps',
  collisionsEnabled: 'setCollisionsEnabled',
  detectionPeriod: 'setDetectionPeriod',
  detectionScaler: 'setDetectionScaler',
  accelerationRatio: 'setAccelerationRatio',
} as const;
const RECOMPOSED: readonly (keyof SimParams)[] = ['yarnFullnessOverride', 'subdivisionMultiplier', 'pinCorners'];
const DROPPED: readonly (keyof SimParams)[] = [
  'solverBackend',
  'tension',
  'kssBase',
  'kssMultiplier',
  'kbtBase',
  'kbtMultiplier',
  'frictionCoeff',
  'collisionRatio',
  'massC',
];

export function changedSimParams(before: Readonly<SimParams>, after: Readonly<SimParams>): Set<keyof SimParams> {
  const changed = new Set<keyof SimParams>();
  for (const key of Object.keys(after) as (keyof SimParams)[]) if (before[key] !== after[key]) changed.add(key);
  return changed;
}

export function applySimParamChanges(
  before: Readonly<SimParams>,
  after: Readonly<SimParams>,
  hooks: ParamChangeHooks,
): void {
  const changed = changedSimParams(before, after);
  if (changed.size === 0) return;
  const backend = hooks.backend;
  if (backend) {
    const effective = effectiveContactStiffness(after);
    if (changed.has('kFriction')) backend.setKFriction(effective.kFriction);
    if (changed.has('kCollision')) backend.setKCollision(effective.kCollision);
    if (changed.has('dampingZeta')) {
      if (!(hooks.omegaSlow > 0)) {
        throw new Error('Damping was changed on a running simulation whose constants were not worked out.');
      }
      backend.setDrag(2 * after.dampingZeta * hooks.omegaSlow);
    }
    for (const [key, setter] of Object.entries(PASSED_ON) as [
      keyof typeof PASSED_ON,
      (typeof PASSED_ON)[keyof typeof PASSED_ON],
    ][]) {
      if (changed.has(key)) (backend[setter] as (value: unknown) => void).call(backend, after[key]);
    }
  }
  if (changed.has('rampRenderRadius')) hooks.resyncRenderRadius();
  if (hooks.yarnShown) {
    const recomposed = RECOMPOSED.find((key) => changed.has(key));
    const dropped = DROPPED.find((key) => changed.has(key));
    if (recomposed !== undefined) {
      hooks.dropKeepPicture(recomposed);
      hooks.recompose();
    } else if (dropped !== undefined) {
      hooks.dropKeepPicture(dropped);
    }
    if (changed.has('plainTubes')) hooks.redrawYarn();
  }
  if (changed.has('outlines') || changed.has('backside')) hooks.redraw();
}
