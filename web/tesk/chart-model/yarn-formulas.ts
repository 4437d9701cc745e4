// Textile formulas: grist, wraps per inch, twist, counts. Pure; each raises a one-line error
// for an input outside its domain.
import { YARN_WEIGHTS, type CountSystem } from './yarn-tables.ts';

/** Cotton count (Ne) of one tex: Ne = 590.5 / tex. */
const NE_TEX = 590.5;
const WPI_FACTOR = 1041;
const WPI_EXPONENT = 0.747;

export function roundTo1(x: number): number {
  return Math.round(x * 10) / 10;
}

function isPositive(x: unknown): x is number {
  return typeof x === 'number' && x > 0;
}

function isPositiveInteger(x: unknown): x is number {
  return typeof x === 'number' && Number.isInteger(x) && x >= 1;
}

export function texToWpi(tex: number): number {
  if (!isPositive(tex)) throw new Error(`tex must be positive, got ${tex}`);
  return WPI_FACTOR * Math.pow(tex, -WPI_EXPONENT);
}

export function wpiToTex(wpi: number): number {
  if (!isPositive(wpi)) throw new Error(`wpi must be positive, got ${wpi}`);
  return Math.pow(WPI_FACTOR / wpi, 1 / WPI_EXPONENT);
}

/** Ply twist in turns per inch for a grist and a twist multiplier. */
export function twistPerInch(tex: number, multiplier: number): number {
  const ne = NE_TEX / tex;
  if (!(ne > 0)) throw new Error(`Cannot derive TPI: tex=${tex} gives non-positive Ne`);
  return multiplier * Math.sqrt(ne);
}

/** Twist of the singles from the ply twist, to one decimal. */
export function singlesTwist(tpi: number, plyCount: number): number {
  if (!isPositiveInteger(plyCount)) throw new Error(`plyCount must be a positive integer, got ${plyCount}`);
  return roundTo1(tpi * Math.sqrt(plyCount));
}

/** Number of fibres the 3-D rendering draws around one ply. */
export function fibersAroundPly(fiberDiameterMicron: number): number {
  if (!isPositive(fiberDiameterMicron)) {
    throw new Error(`fiberDiameterMicron must be positive, got ${fiberDiameterMicron}`);
  }
  return (20 * 27) / fiberDiameterMicron;
}

/** The weight class whose middle is nearest; on a tie the earlier class wins. */
export function weightForWpi(wpi: number): string {
  if (!isPositive(wpi)) throw new Error(`wpi must be positive, got ${wpi}`);
  let best = YARN_WEIGHTS[0]!;
  for (const weight of YARN_WEIGHTS) {
    if (Math.abs(wpi - weight.wpiMid) < Math.abs(wpi - best.wpiMid)) best = weight;
  }
  return best.name;
}

function unknownSystem(system: never): never {
  throw new Error(`Unknown count system: ${String(system)}`);
}

/** Grist in tex of a yarn given in a count system (Ne and Nm per single). */
export function countToGristTex(system: CountSystem, count: number, plyCount: number): number {
  switch (system) {
    case 'Ne':
    case 'Nm':
      if (!isPositive(count)) throw new Error(`singlesCount must be positive, got ${count}`);
      if (!isPositiveInteger(plyCount)) throw new Error(`plyCount must be a positive integer, got ${plyCount}`);
      return ((system === 'Ne' ? NE_TEX : 1000) / count) * plyCount;
    case 'tex':
    case 'denier':
      if (!isPositive(count)) throw new Error(`count must be positive, got ${count}`);
      return system === 'tex' ? count : count / 9;
    default:
      return unknownSystem(system);
  }
}

/** A grist in tex expressed in a count system (Ne and Nm give the count of one single). */
export function gristTexToCount(system: CountSystem, gristTex: number, plyCount: number): number {
  switch (system) {
    case 'Ne':
    case 'Nm': {
      if (!isPositive(gristTex)) throw new Error(`tex must be positive, got ${gristTex}`);
      if (!(typeof plyCount === 'number' && plyCount >= 1)) throw new Error(`plyCount must be >= 1, got ${plyCount}`);
      const single = gristTex / plyCount;
      return (system === 'Ne' ? NE_TEX : 1000) / single;
    }
    case 'tex':
    case 'denier':
      if (!isPositive(gristTex)) throw new Error(`gristTex must be positive, got ${gristTex}`);
      return system === 'tex' ? gristTex : gristTex * 9;
    default:
      return unknownSystem(system);
  }
}

/** Lower case, every run of characters other than a-z and 0-9 made "_", no "_" at the ends. */
export function labelSlug(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '_')
    .replace(/^_+|_+$/g, '');
}
