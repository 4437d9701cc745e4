// The simulation tab's parameter fields: their ranges, how a committed text becomes a value
// (or is ignored), and the yarn fullness the field shows and stores. Pure.
import type { Gauge, Yarn } from '../chart-model/api.ts';
import {
  resolveYarnFullness,
  stitchesPerInch,
  type SavedSimParams,
  type YarnFullnessOverride,
} from '../store-tesk-sim/api.ts';

export type NumericParam = {
  [K in keyof SavedSimParams]: SavedSimParams[K] extends number ? K : never;
}[keyof SavedSimParams];

export interface ParamField {
  readonly key: NumericParam;
  readonly labelKey: string;
  readonly min: number;
  readonly max: number;
  readonly step: number;
  readonly integer: boolean;
}

const field = (key: NumericParam, label: string, min: number, max: number, step: number, integer = false) =>
  Object.freeze({ key, labelKey: `tesk_props.sim.field.${label}`, min, max, step, integer });

export const TAUTNESS_FIELD: ParamField = field('tension', 'tension', 0, 0.5, 0.05);

/** The advanced block's fields, in two runs with a rule between them. */
export const ADVANCED_FIELDS: readonly (readonly ParamField[])[] = [
  [
    field('massC', 'mass_c', 0.0001, 1000, 0.01),
    field('dampingZeta', 'damping_zeta', 0, 100, 0.05),
    field('subdivisionMultiplier', 'subdivision', 0.25, 4, 0.25),
    field('timestep', 'timestep', 0.00001, 0.01, 0.0001),
    field('numIterations', 'iterations', 1, 100, 1, true),
    field('kFriction', 'friction_k', 0, 10000, 10),
    field('barrierThicknessMultiplier', 'barrier_thickness', 0.01, 1, 0.05),
    field('collisionRatio', 'collision_radius', 0.1, 1, 0.05),
    field('detectionPeriod', 'detection_period', 0, 20, 1, true),
    field('detectionScaler', 'detection_scaler', 1.05, 3, 0.05),
    field('accelerationRatio', 'accel_ratio', 0.5, 2, 0.05),
  ],
  [
    field('kssBase', 'kss_base', 1e-10, 500, 0.1),
    field('kssMultiplier', 'kss_multiplier', 0.001, 1000, 0.1),
    field('kbtBase', 'kbt_base', 1e-12, 1, 1e-9),
    field('kbtMultiplier', 'kbt_multiplier', 0.001, 1000, 0.1),
    field('frictionCoeff', 'friction_mu', 0, 1000, 0.05),
    field('kCollision', 'barrier_stiffness', 1e-8, 1, 1e-5),
    field('hardCoreFraction', 'hard_core', 0.05, 0.9, 0.05),
  ],
];

export const TOTAL_STEPS_FIELD = { min: 1, max: 100000, step: 100 } as const;
export const FULLNESS_FIELD = { min: 0.08, max: 0.5, step: 0.05 } as const;

/** A committed text as the field's value: read as an integer or a decimal, sent only when
 *  finite and within the range; anything else is ignored (null). */
export function fieldValue(text: string, range: { min: number; max: number; integer?: boolean }): number | null {
  const value = range.integer ? Number.parseInt(text.trim(), 10) : Number.parseFloat(text.trim());
  return Number.isFinite(value) && value >= range.min && value <= range.max ? value : null;
}

interface FullnessChart {
  readonly gauge: Gauge;
  readonly yarns: readonly Yarn[];
}

function firstYarnWpi(chart: FullnessChart): number {
  const first = chart.yarns[0];
  if (first === undefined) throw new Error('renderFullnessField: palette is empty');
  return first.model.wpiThickness;
}

/** The fullness the field shows: the override while the gauge and first yarn it was typed
 *  under still hold, else the automatic value. */
export function shownFullness(override: YarnFullnessOverride | null, chart: FullnessChart): number {
  return resolveYarnFullness(override, chart.gauge, firstYarnWpi(chart));
}

/** The override a committed fullness text stores, or null when it is ignored. */
export function fullnessOverride(text: string, chart: FullnessChart): YarnFullnessOverride | null {
  const value = fieldValue(text, FULLNESS_FIELD);
  if (value === null) return null;
  return { value, spi: stitchesPerInch(chart.gauge), wpi: firstYarnWpi(chart) };
}
