// The checks of the simulation commands' arguments: each answers the argument as the handler
// uses it, or throws the sentence the user reads, before anything changes.
import { isSavedSimParamKey, isSolverBackend, readSimParam, type SimParams } from '../store-tesk-sim/api.ts';
import {
  SIM_IMAGE_SCALES,
  type Sim3dTarget,
  type SimImageFormat,
  type SimImageResolution,
} from '../sim-orchestration/api.ts';

function describe(value: unknown): string {
  if (value === undefined) return 'nothing';
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

function record(value: unknown, what: string): Record<string, unknown> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new Error(`${what} takes an object, not ${describe(value)}.`);
  }
  return value as Record<string, unknown>;
}

export interface SetParamArgument {
  key: keyof SimParams;
  value: SimParams[keyof SimParams];
}

// A key of the parameter set and a value a document's section would read back, so a bad value
// is never stored (and autosaved into a document that then fails to open).
export function checkSetParamArgument(arg: unknown): SetParamArgument {
  const { key, value } = record(arg, 'Setting a simulation parameter');
  if (key === 'solverBackend') {
    if (!isSolverBackend(value)) {
      throw new Error(`The simulation parameter solverBackend cannot be ${describe(value)}; it is "webgpu" or "cpu".`);
    }
    return { key, value };
  }
  if (!isSavedSimParamKey(key)) throw new Error(`There is no simulation parameter named ${describe(key)}.`);
  try {
    return { key, value: readSimParam(key, value) };
  } catch (error) {
    const reason = error instanceof Error ? error.message : String(error);
    throw new Error(`The simulation parameter ${key} cannot be ${describe(value)} (${reason}).`);
  }
}

const IMAGE_FORMATS: readonly SimImageFormat[] = ['png', 'jpg', 'bmp'];
const TARGETS: readonly Sim3dTarget[] = ['yarn-usda', 'yarn-obj', 'yarn-tubes-glb'];
const TUBE_SIDES = [6, 8, 12];

export function checkExportImageArgument(arg: unknown): { format: SimImageFormat; scale: number } {
  const { format, resolution } = record(arg, 'Exporting a simulation image');
  if (!IMAGE_FORMATS.includes(format as SimImageFormat)) {
    throw new Error(`A simulation image is saved as "png", "jpg" or "bmp", not ${describe(format)}.`);
  }
  if (typeof resolution !== 'string' || !Object.hasOwn(SIM_IMAGE_SCALES, resolution)) {
    throw new Error(`A simulation image's resolution is "low", "medium" or "high", not ${describe(resolution)}.`);
  }
  return { format: format as SimImageFormat, scale: SIM_IMAGE_SCALES[resolution as SimImageResolution] };
}

export function checkExport3dArgument(arg: unknown): { target: Sim3dTarget; tubeSides: number | undefined } {
  const { target, tubeSides } = record(arg, 'Exporting the simulated yarn');
  if (!TARGETS.includes(target as Sim3dTarget)) {
    throw new Error(
      `The simulated yarn is saved as "yarn-usda", "yarn-obj" or "yarn-tubes-glb", not ${describe(target)}.`,
    );
  }
  if (target !== 'yarn-tubes-glb') return { target: target as Sim3dTarget, tubeSides: undefined };
  if (!TUBE_SIDES.includes(tubeSides as number)) {
    throw new Error(`Yarn tubes have 6, 8 or 12 sides, not ${describe(tubeSides)}.`);
  }
  return { target, tubeSides: tubeSides as number };
}
