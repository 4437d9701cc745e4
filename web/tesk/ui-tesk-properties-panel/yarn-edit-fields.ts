// The physical yarn editor's rules: what each field shows and which typed values it accepts,
// as the partial model an accepted edit reports. The model's own formulas do the conversions.
import {
  YARN_WEIGHTS,
  countToGristTex,
  gristTexToCount,
  roundTo1,
  weightForWpi,
  type CountSystem,
  type YarnModel,
} from '../chart-model/api.ts';
import { typedNumber } from './chart-setup.ts';

export type YardageUnit = 'm' | 'yd';
const METRES_PER_UNIT: Record<YardageUnit, number> = { m: 1, yd: 0.9144 };

/** The number fields of the editor and what each accepts. */
export type NumberField =
  | 'plyCount'
  | 'wpiThickness'
  | 'plyOverlap'
  | 'tpi'
  | 'fiberTpi'
  | 'elasticityMPa'
  | 'frictionMu'
  | 'stiffnessEI'
  | 'compressibilityKPa'
  | 'fiberDiameterMicron'
  | 'sheen';

const positive = (n: number) => Number.isFinite(n) && n > 0;

const ACCEPTS: Record<NumberField, (n: number) => boolean> = {
  plyCount: (n) => Number.isInteger(n) && n >= 1,
  wpiThickness: positive,
  plyOverlap: (n) => positive(n) && n >= 1,
  tpi: positive,
  fiberTpi: positive,
  elasticityMPa: positive,
  frictionMu: positive,
  stiffnessEI: positive,
  compressibilityKPa: positive,
  fiberDiameterMicron: positive,
  sheen: (n) => Number.isFinite(n) && n >= 0 && n <= 1,
};

/** The patch a typed value makes, or null when the field does not accept it. */
export function numberFieldPatch(field: NumberField, text: string): Partial<YarnModel> | null {
  const value = typedNumber(text);
  if (value === null || !ACCEPTS[field](value)) return null;
  return { [field]: value };
}

/** The fibre the select shows: the first of the blend, wool for a yarn without one. */
export function shownFiber(model: YarnModel): string {
  return model.fibers[0]?.fiber ?? 'wool';
}

/** The weight category whose middle WPI is nearest the yarn's (the earlier one on a tie). */
export function shownWeight(model: YarnModel): string {
  return weightForWpi(model.wpiThickness);
}

export function weightPatch(weight: string): Partial<YarnModel> | null {
  const found = YARN_WEIGHTS.find((w) => w.name === weight);
  return found === undefined ? null : { wpiThickness: found.wpiMid };
}

export function shownCount(model: YarnModel, system: CountSystem): number {
  return roundTo1(gristTexToCount(system, model.gristTex, model.plyCount));
}

export function countPatch(model: YarnModel, system: CountSystem, text: string): Partial<YarnModel> | null {
  const value = typedNumber(text);
  if (value === null || !positive(value)) return null;
  return gristPatch(countToGristTex(system, value, model.plyCount));
}

/** Length per 100 g in the unit, whole. */
export function shownYardage(model: YarnModel, unit: YardageUnit): number {
  return Math.round(100000 / model.gristTex / METRES_PER_UNIT[unit]);
}

export function yardagePatch(text: string, unit: YardageUnit): Partial<YarnModel> | null {
  const value = typedNumber(text);
  if (value === null || !positive(value)) return null;
  return gristPatch(Math.round((100000 / (value * METRES_PER_UNIT[unit])) * 10) / 10);
}

/** A grist the model can hold: extreme counts that round to 0 or overflow change nothing. */
function gristPatch(gristTex: number): Partial<YarnModel> | null {
  return positive(gristTex) ? { gristTex } : null;
}
