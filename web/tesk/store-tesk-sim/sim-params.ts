// The simulation parameters: the two constant sets, the document section's record
// (SimParamsV1) written from a parameter set and read back with every check, and the yarn
// fullness the viewer and the properties panel derive from them. Pure; any thread.
import { UnsupportedChartVersionError } from '../chart-model/api.ts';
import type { SolverBackend } from '../sim-backend/api.ts';

export type { SolverBackend };

export interface YarnFullnessOverride {
  value: number;
  spi: number;
  wpi: number;
}

export interface SavedSimParams {
  pinCorners: boolean;
  backside: boolean;
  yarnFullnessOverride: YarnFullnessOverride | null;
  plainTubes: boolean;
  outlines: boolean;
  tension: number;
  subdivisionMultiplier: number;
  kssBase: number;
  kssMultiplier: number;
  kbtBase: number;
  kbtMultiplier: number;
  massC: number;
  dampingZeta: number;
  kFriction: number;
  frictionCoeff: number;
  kCollision: number;
  barrierThicknessMultiplier: number;
  hardCoreFraction: number;
  collisionRatio: number;
  rampRenderRadius: boolean;
  rampFeasibleFullness: number;
  rampHoldSteps: number;
  rampSteps: number;
  timestep: number;
  numIterations: number;
  totalSteps: number;
  collisionsEnabled: boolean;
  adaptiveStepping: boolean;
  detectionPeriod: number;
  detectionScaler: number;
  accelerationRatio: number;
}

export interface SimParams extends SavedSimParams {
  solverBackend: SolverBackend;
}

export interface SimParamsV1 {
  version: 1;
  params: SavedSimParams & { yarnPinCorners: boolean };
}

// Key order here is the section's key order and the order a section is read in.
export const SIM_FILE_DEFAULTS: Readonly<SavedSimParams> = Object.freeze({
  pinCorners: true,
  backside: false,
  yarnFullnessOverride: null,
  plainTubes: false,
  outlines: true,
  tension: 0,
  subdivisionMultiplier: 2,
  kssBase: 10,
  kssMultiplier: 1,
  kbtBase: 1e-8,
  kbtMultiplier: 1,
  massC: 0.01,
  dampingZeta: 1,
  kFriction: 500,
  frictionCoeff: 0.5,
  kCollision: 0.01,
  barrierThicknessMultiplier: 1,
  hardCoreFraction: 0.05,
  collisionRatio: 1,
  rampRenderRadius: false,
  rampFeasibleFullness: 0.1,
  rampHoldSteps: 5,
  rampSteps: 50,
  timestep: 4e-4,
  numIterations: 4,
  totalSteps: 5000,
  collisionsEnabled: true,
  adaptiveStepping: true,
  detectionPeriod: 2,
  detectionScaler: 1.2,
  accelerationRatio: 1,
});

export const NEW_DOCUMENT_SIM_PARAMS: Readonly<SimParams> = Object.freeze({
  ...SIM_FILE_DEFAULTS,
  pinCorners: false,
  adaptiveStepping: false,
  solverBackend: 'webgpu',
});

const SAVED_KEYS = Object.keys(SIM_FILE_DEFAULTS) as Array<keyof SavedSimParams>;
const MAX_INT = 2147483647;

type Range = (value: number) => boolean;
const above =
  (low: number): Range =>
  (value) =>
    value > low;
const atLeast =
  (low: number): Range =>
  (value) =>
    value >= low;
const integer =
  (low: number, high: number): Range =>
  (value) =>
    Number.isSafeInteger(value) && value >= low && value <= high;

// Accepted ranges of the numeric parameters; a number without an entry takes any finite value.
const RANGES: Partial<Record<keyof SavedSimParams, Range>> = {
  tension: (value) => value >= 0 && value < 1,
  subdivisionMultiplier: (value) => value >= 0.25 && value <= 4,
  kssBase: above(0),
  kssMultiplier: above(0),
  kbtBase: above(0),
  kbtMultiplier: above(0),
  massC: above(0),
  dampingZeta: atLeast(0),
  kFriction: atLeast(0),
  frictionCoeff: atLeast(0),
  kCollision: above(0),
  barrierThicknessMultiplier: (value) => value > 0 && value <= 1,
  hardCoreFraction: (value) => value > 0 && value < 1,
  collisionRatio: (value) => value > 0 && value <= 1,
  rampFeasibleFullness: above(0),
  rampHoldSteps: integer(0, MAX_INT),
  rampSteps: integer(1, MAX_INT),
  timestep: above(0),
  numIterations: integer(1, MAX_INT),
  totalSteps: integer(1, MAX_INT),
  detectionPeriod: integer(0, MAX_INT),
  detectionScaler: above(1),
  accelerationRatio: above(0),
};

/** The range the properties panel offers for a numeric parameter, which bounds the work of a
 *  simulation (iterations per step, steps per run, the step itself): a value from a file
 *  outside it is clamped with a warning, one from a command refused. The ramp's parameters
 *  have no field; they are bounded by the steps of a run and the largest yarn fullness. */
export interface OfferedRange {
  readonly min: number;
  readonly max: number;
  readonly integer: boolean;
}

export type NumericSimParam = {
  [K in keyof SavedSimParams]: SavedSimParams[K] extends number ? K : never;
}[keyof SavedSimParams];

const offered = (min: number, max: number, integer = false): OfferedRange => Object.freeze({ min, max, integer });

export const OFFERED_RANGES: Readonly<Record<NumericSimParam, OfferedRange>> = Object.freeze({
  tension: offered(0, 0.5),
  subdivisionMultiplier: offered(0.25, 4),
  kssBase: offered(1e-10, 500),
  kssMultiplier: offered(0.001, 1000),
  kbtBase: offered(1e-12, 1),
  kbtMultiplier: offered(0.001, 1000),
  massC: offered(0.0001, 1000),
  dampingZeta: offered(0, 100),
  kFriction: offered(0, 10000),
  frictionCoeff: offered(0, 1000),
  kCollision: offered(1e-8, 1),
  barrierThicknessMultiplier: offered(0.01, 1),
  hardCoreFraction: offered(0.05, 0.9),
  collisionRatio: offered(0.1, 1),
  rampFeasibleFullness: offered(0.01, 0.5),
  rampHoldSteps: offered(0, 100000, true),
  rampSteps: offered(1, 100000, true),
  timestep: offered(0.00001, 0.01),
  numIterations: offered(1, 100, true),
  totalSteps: offered(1, 100000, true),
  detectionPeriod: offered(0, 20, true),
  detectionScaler: offered(1.05, 3),
  accelerationRatio: offered(0.5, 2),
});

export const SUBDIVISION_RANGE_TEXT = 'Subdivision must be between 0.25 and 4.';

function isNumericParam(key: string): key is NumericSimParam {
  return Object.hasOwn(OFFERED_RANGES, key);
}

function rangeText({ min, max, integer }: OfferedRange): string {
  return integer ? `a whole number from ${min} to ${max}` : `between ${min} and ${max}`;
}

function withinRange(value: number, { min, max, integer }: OfferedRange): boolean {
  return Number.isFinite(value) && value >= min && value <= max && (!integer || Number.isInteger(value));
}

/** Refuses a numeric parameter's value outside the range the panel offers, naming the
 *  parameter and its range (subdivision with its own sentence); other keys pass. */
export function checkOfferedRange(key: keyof SimParams, value: unknown): void {
  if (!isNumericParam(key)) return;
  const range = OFFERED_RANGES[key];
  if (typeof value === 'number' && withinRange(value, range)) return;
  if (key === 'subdivisionMultiplier') throw new Error(SUBDIVISION_RANGE_TEXT);
  throw new Error(`The simulation parameter ${key} must be ${rangeText(range)}; it was given ${String(value)}.`);
}

export const INVALID_SIM_SETTINGS = 'Invalid Tesk simulation settings';
export const INVALID_FULLNESS_OVERRIDE = 'Invalid Tesk yarn fullness override';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The section record of a parameter set; fails only when the set lacks a saved key. */
export function writeSimSection(params: Readonly<Partial<SimParams>>): SimParamsV1 {
  const out: Record<string, unknown> = {};
  for (const key of SAVED_KEYS) {
    if (!Object.hasOwn(params, key)) throw new Error(`Missing Tesk simulation parameter: ${key}`);
    const value = params[key];
    out[key] = key === 'yarnFullnessOverride' && value !== null ? { ...(value as YarnFullnessOverride) } : value;
  }
  out.yarnPinCorners = out.pinCorners;
  return { version: 1, params: out as unknown as SimParamsV1['params'] };
}

function readOverride(value: unknown): YarnFullnessOverride | null {
  if (value === null) return null;
  if (!isRecord(value)) throw new Error(INVALID_SIM_SETTINGS);
  const { value: fullness, spi, wpi } = value;
  const finite = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n);
  if (!finite(fullness) || fullness < 0.08 || fullness > 0.5 || !finite(spi) || spi <= 0 || !finite(wpi) || wpi <= 0) {
    throw new Error(INVALID_FULLNESS_OVERRIDE);
  }
  return { value: fullness, spi, wpi };
}

/** One saved parameter as a section holds it, with the section's checks (type, finite,
 *  accepted range); answers the value to keep. */
export function readSimParam(key: keyof SavedSimParams, value: unknown): SavedSimParams[keyof SavedSimParams] {
  if (key === 'yarnFullnessOverride') return readOverride(value);
  const expected = typeof SIM_FILE_DEFAULTS[key];
  if (typeof value !== expected || (typeof value === 'number' && !Number.isFinite(value))) {
    throw new Error(`Invalid Tesk simulation parameter: ${key}`);
  }
  const range = RANGES[key];
  if (typeof value === 'number' && range && !range(value)) {
    throw new Error(`Unsupported Tesk simulation parameter ${key}: ${value}`);
  }
  return value as SavedSimParams[keyof SavedSimParams];
}

export function isSavedSimParamKey(key: unknown): key is keyof SavedSimParams {
  return typeof key === 'string' && (SAVED_KEYS as readonly string[]).includes(key);
}

export function isSolverBackend(value: unknown): value is SolverBackend {
  return value === 'webgpu' || value === 'cpu';
}

/** A value a file holds (already checked) within the range the panel offers: clamped, with a
 *  warning, when outside it. */
function clampToOffered(key: keyof SavedSimParams, value: unknown, warn: (message: string) => void): unknown {
  if (!isNumericParam(key) || typeof value !== 'number') return value;
  const { min, max } = OFFERED_RANGES[key];
  if (value >= min && value <= max) return value;
  const clamped = Math.min(max, Math.max(min, value));
  warn(`Tesk simulation parameter ${key} ${value} is outside the range ${min} to ${max}; ${clamped} is used.`);
  return clamped;
}

/** Reads and checks a section's data; the result holds the 31 saved parameters, each within
 *  the range the panel offers (`warn` hears of every value clamped into it). */
export function readSimSection(
  data: unknown,
  warn: (message: string) => void = () => undefined,
): { version: 1; params: SavedSimParams } {
  if (!isRecord(data)) throw new Error(INVALID_SIM_SETTINGS);
  if (data.version !== 1) throw new UnsupportedChartVersionError(data.version);
  const params = data.params;
  if (!isRecord(params)) throw new Error(INVALID_SIM_SETTINGS);
  const out: Record<string, unknown> = {};
  for (const key of SAVED_KEYS) {
    const value = readSimParam(key, Object.hasOwn(params, key) ? params[key] : undefined);
    out[key] = clampToOffered(key, value, warn);
  }
  return { version: 1, params: out as unknown as SavedSimParams };
}

export interface FullnessGauge {
  stitchesPerUnit: number;
  unit: 'inch' | 'cm';
}

export function stitchesPerInch(gauge: FullnessGauge): number {
  if (!(gauge.stitchesPerUnit > 0)) throw new Error(`stitchesPerUnit must be positive, got ${gauge.stitchesPerUnit}`);
  return gauge.unit === 'inch' ? gauge.stitchesPerUnit : gauge.stitchesPerUnit * 2.54;
}

export function defaultYarnFullness(spi: number, wpi: number): number {
  if (!(spi > 0)) throw new Error(`stitchesPerInch must be positive, got ${spi}`);
  if (!(wpi > 0)) throw new Error(`wpiThickness must be positive, got ${wpi}`);
  return Math.max(0.08, Math.min(0.4, (0.6 * spi) / wpi));
}

/** The override applies only while the gauge and the first yarn's wraps per inch it was typed
 *  under still hold exactly. */
export function resolveYarnFullness(override: YarnFullnessOverride | null, gauge: FullnessGauge, wpi: number): number {
  const spi = stitchesPerInch(gauge);
  if (override !== null && override.spi === spi && override.wpi === wpi) return override.value;
  return defaultYarnFullness(spi, wpi);
}
