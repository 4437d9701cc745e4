// The checks of the simulation commands' arguments, declared on the commands so the registry
// refuses a bad argument before the handler runs and anything changes. Each reading function
// answers the argument as the handler uses it, or throws what is wrong with it.
import { argumentOf, type ArgumentPrompt, type CommandArgument } from '../system-command-registry/api.ts';
import {
  OFFERED_RANGES,
  SIM_FILE_DEFAULTS,
  checkOfferedRange,
  isSavedSimParamKey,
  isSolverBackend,
  readSimParam,
  type SimParams,
} from '../store-tesk-sim/api.ts';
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

// A key of the parameter set and a value a document's section would read back, within the
// range the panel offers, so a bad value is never stored (and autosaved into a document that
// then fails to open) and no run is endless. A value out of range is refused with the
// parameter's own sentence (its name and range; subdivision's as the sim state words it).
export function checkSetParamArgument(arg: unknown): SetParamArgument {
  const { key, value } = checkSetParamShape(arg);
  if (key === 'solverBackend') return { key, value };
  checkOfferedRange(key, value);
  try {
    return { key, value: readSimParam(key, value) };
  } catch (error) {
    const reason = error instanceof Error ? error.message : String(error);
    throw new Error(`The simulation parameter ${key} cannot be ${describe(value)} (${reason}).`);
  }
}

// What the registry's declared check accepts: a known key with a value of its kind. The range
// is the handler's check, so its refusal keeps the parameter's own sentence.
function checkSetParamShape(arg: unknown): SetParamArgument {
  const { key, value } = record(arg, 'Setting a simulation parameter');
  if (key === 'solverBackend') {
    if (!isSolverBackend(value)) {
      throw new Error(`The simulation parameter solverBackend cannot be ${describe(value)}; it is "webgpu" or "cpu".`);
    }
    return { key, value };
  }
  if (!isSavedSimParamKey(key)) throw new Error(`There is no simulation parameter named ${describe(key)}.`);
  const kind = typeof SIM_FILE_DEFAULTS[key];
  const fits = key === 'yarnFullnessOverride' ? typeof value === 'object' : typeof value === kind;
  if (!fits) throw new Error(`The simulation parameter ${key} cannot be ${describe(value)}.`);
  return { key, value: value as SimParams[keyof SimParams] };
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

// A declared check made of a reading function: it accepts what the function reads.
function declared<T>(expects: string, read: (value: unknown) => T): CommandArgument<unknown> {
  return argumentOf.check(expects, (value) => {
    try {
      read(value);
      return true;
    } catch {
      return false;
    }
  });
}

// The parameters the palette offers, each by the name the simulation tab gives it; the value
// is then asked for within that parameter's range. The rest (switches, the solver) have
// commands of their own or no name a knitter knows.
const NAMED_PARAMS: Readonly<Partial<Record<keyof typeof OFFERED_RANGES, string>>> = {
  tension: 'tesk_props.sim.field.tension',
  totalSteps: 'tesk_props.sim.total_steps',
  massC: 'tesk_props.sim.field.mass_c',
  dampingZeta: 'tesk_props.sim.field.damping_zeta',
  subdivisionMultiplier: 'tesk_props.sim.field.subdivision',
  timestep: 'tesk_props.sim.field.timestep',
  numIterations: 'tesk_props.sim.field.iterations',
  kFriction: 'tesk_props.sim.field.friction_k',
  barrierThicknessMultiplier: 'tesk_props.sim.field.barrier_thickness',
  collisionRatio: 'tesk_props.sim.field.collision_radius',
  detectionPeriod: 'tesk_props.sim.field.detection_period',
  detectionScaler: 'tesk_props.sim.field.detection_scaler',
  accelerationRatio: 'tesk_props.sim.field.accel_ratio',
  kssBase: 'tesk_props.sim.field.kss_base',
  kssMultiplier: 'tesk_props.sim.field.kss_multiplier',
  kbtBase: 'tesk_props.sim.field.kbt_base',
  kbtMultiplier: 'tesk_props.sim.field.kbt_multiplier',
  frictionCoeff: 'tesk_props.sim.field.friction_mu',
  kCollision: 'tesk_props.sim.field.barrier_stiffness',
  hardCoreFraction: 'tesk_props.sim.field.hard_core',
};

const valuePrompt = (key: unknown): ArgumentPrompt => {
  const range = typeof key === 'string' ? OFFERED_RANGES[key as keyof typeof OFFERED_RANGES] : undefined;
  return range === undefined
    ? { kind: 'number', min: -Infinity, max: Infinity, whole: false }
    : { kind: 'number', min: range.min, max: range.max, whole: range.integer };
};

export const SET_PARAM_ARGUMENT = argumentOf.prompting(
  declared(
    'an object {key, value}: a simulation parameter and a value of its kind within the range the panel offers (solverBackend "webgpu" or "cpu")',
    checkSetParamShape,
  ),
  {
    kind: 'fields',
    fields: [
      { name: 'key', prompt: { kind: 'choice', choices: Object.keys(NAMED_PARAMS), labelKeys: NAMED_PARAMS } },
      { name: 'value', prompt: valuePrompt(undefined), follows: ({ key }) => valuePrompt(key) },
    ],
  },
);
// The palette asks for the export's settings one after the other.
export const EXPORT_IMAGE_ARGUMENT = argumentOf.prompting(
  declared(
    'an object {format: "png", "jpg" or "bmp"; resolution: "low", "medium" or "high"}',
    checkExportImageArgument,
  ),
  {
    kind: 'fields',
    fields: [
      { name: 'format', prompt: { kind: 'choice', choices: IMAGE_FORMATS } },
      { name: 'resolution', prompt: { kind: 'choice', choices: ['low', 'medium', 'high'] } },
    ],
  },
);
export const EXPORT_3D_ARGUMENT = argumentOf.prompting(
  declared(
    'an object {target: "yarn-usda", "yarn-obj" or "yarn-tubes-glb"; tubeSides: 6, 8 or 12 with "yarn-tubes-glb"}',
    checkExport3dArgument,
  ),
  {
    kind: 'fields',
    fields: [
      { name: 'target', prompt: { kind: 'choice', choices: TARGETS } },
      { name: 'tubeSides', prompt: { kind: 'number', min: 6, max: 12, whole: true } },
    ],
  },
);
