// The physical yarn model of a palette yarn: the record, its checks, the model made from a
// weight class, edits that keep derived fields in step, and the reading of stored models.
import { blendFibers, YARN_WEIGHTS, type FiberComponent, type TwistDirection } from './yarn-tables.ts';
import {
  gristTexToCount,
  roundTo1,
  singlesTwist,
  texToWpi,
  twistPerInch,
  weightForWpi,
  wpiToTex,
} from './yarn-formulas.ts';

export type YarnConvention = 'weaving' | 'knitting';

export interface YarnModel {
  readonly id: string;
  readonly name: string;
  readonly color: string;
  readonly fibers: readonly FiberComponent[];
  readonly wpiThickness: number;
  readonly plyCount: number;
  readonly twistDirection: TwistDirection;
  readonly tpi: number;
  readonly fiberTpi: number;
  readonly plyOverlap: number;
  readonly convention: YarnConvention;
  readonly fiberDiameterMicron: number;
  readonly gristTex: number;
  readonly elasticityMPa: number;
  readonly frictionMu: number;
  readonly stiffnessEI: number;
  readonly compressibilityKPa: number;
  readonly sheen: number;
}

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;
const PERCENT_TOLERANCE = 0.01;

function isNonEmptyText(v: unknown): boolean {
  return typeof v === 'string' && v.length > 0;
}

function isFiniteNumber(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

function requirePositive(name: string, v: unknown): void {
  if (!(isFiniteNumber(v) && v > 0)) throw new Error(`${name} must be positive, got ${String(v)}`);
}

/** Raises the first failed check, in a fixed order. */
export function validateYarnModel(model: YarnModel): void {
  if (!isNonEmptyText(model.id)) throw new Error('YarnModel.id must be a non-empty string');
  if (!isNonEmptyText(model.name)) throw new Error('YarnModel.name must be a non-empty string');
  if (!Array.isArray(model.fibers) || model.fibers.length === 0) {
    throw new Error('YarnModel.fibers must contain at least one component');
  }
  const sum = model.fibers.reduce((total, f) => total + (f?.percentage as number), 0);
  if (!(Math.abs(sum - 100) <= PERCENT_TOLERANCE)) {
    throw new Error(`YarnModel.fibers percentages must sum to 100, got ${sum}`);
  }
  for (const f of model.fibers) {
    if (!(isFiniteNumber(f.percentage) && f.percentage > 0)) {
      throw new Error(`Fiber percentage must be positive, got ${String(f.percentage)}`);
    }
    if (!isNonEmptyText(f.fiber)) throw new Error('Fiber name must be non-empty');
  }
  requirePositive('wpiThickness', model.wpiThickness);
  if (!(isFiniteNumber(model.plyCount) && Number.isInteger(model.plyCount) && model.plyCount >= 1)) {
    throw new Error(`plyCount must be a positive integer, got ${String(model.plyCount)}`);
  }
  requirePositive('tpi', model.tpi);
  requirePositive('fiberTpi', model.fiberTpi);
  if (!(isFiniteNumber(model.plyOverlap) && model.plyOverlap >= 1)) {
    throw new Error(`plyOverlap must be at least 1, got ${String(model.plyOverlap)}`);
  }
  if (model.convention !== 'weaving' && model.convention !== 'knitting') {
    throw new Error(`convention must be 'weaving' or 'knitting', got "${String(model.convention)}"`);
  }
  requirePositive('fiberDiameterMicron', model.fiberDiameterMicron);
  requirePositive('gristTex', model.gristTex);
  requirePositive('elasticityMPa', model.elasticityMPa);
  if (!(isFiniteNumber(model.frictionMu) && model.frictionMu >= 0)) {
    throw new Error(`frictionMu must be non-negative, got ${String(model.frictionMu)}`);
  }
  requirePositive('stiffnessEI', model.stiffnessEI);
  requirePositive('compressibilityKPa', model.compressibilityKPa);
  if (!(isFiniteNumber(model.sheen) && model.sheen >= 0 && model.sheen <= 1)) {
    throw new Error(`sheen must be between 0 and 1, got ${String(model.sheen)}`);
  }
  if (typeof model.color !== 'string' || !HEX_COLOR.test(model.color)) {
    throw new Error(`color must be a 6-digit hex string, got "${String(model.color)}"`);
  }
  if (model.twistDirection !== 'S' && model.twistDirection !== 'Z') {
    throw new Error(`twistDirection must be 'S' or 'Z', got "${String(model.twistDirection)}"`);
  }
}

export interface ModelFromWeight {
  readonly id: string;
  readonly name: string;
  readonly color: string;
  readonly weight: string;
  /** One fibre name (taken as 100 %) or a component list. */
  readonly fiber: string | readonly FiberComponent[];
  readonly plyCount?: number;
}

const KNITTING_TWIST_FACTOR = 0.75;

/** A complete model for a knitting yarn of a weight class and fibre blend. */
export function yarnModelFromWeight(input: ModelFromWeight): YarnModel {
  const weight = YARN_WEIGHTS.find((w) => w.name === input.weight);
  if (weight === undefined) throw new Error(`Unknown weight category: "${input.weight}"`);
  const fibers: FiberComponent[] =
    typeof input.fiber === 'string'
      ? [{ fiber: input.fiber, percentage: 100 }]
      : input.fiber.map((f) => ({ fiber: f.fiber, percentage: f.percentage }));
  const blend = blendFibers(fibers);
  const wpi = weight.wpiMid;
  const tex = wpiToTex(wpi);
  const ply = input.plyCount ?? 2;
  const tpi = roundTo1(twistPerInch(tex, blend.twistMultiplier * KNITTING_TWIST_FACTOR));
  const model: YarnModel = {
    id: input.id,
    name: input.name,
    color: input.color,
    fibers,
    wpiThickness: wpi,
    plyCount: ply,
    twistDirection: blend.twistDirection,
    tpi,
    fiberTpi: singlesTwist(tpi, ply),
    plyOverlap: 2,
    convention: 'knitting',
    fiberDiameterMicron: blend.fiberDiameterMicron,
    gristTex: roundTo1(tex),
    elasticityMPa: blend.elasticityMPa,
    frictionMu: blend.frictionMu,
    stiffnessEI: blend.stiffnessEI,
    compressibilityKPa: blend.compressibilityKPa,
    sheen: blend.sheen,
  };
  validateYarnModel(model);
  return model;
}

/** The model a yarn gets when none is given: a worsted wool of 3 plies. */
export function defaultYarnModel(id: string, name: string, color: string): YarnModel {
  return yarnModelFromWeight({ id, name, color, weight: 'worsted', fiber: 'wool', plyCount: 3 });
}

/** The patch's fields replace the model's; fields derived from a changed blend, grist, ply
 *  count or convention follow. The result is validated. */
export function updateYarnModel(model: YarnModel, patch: Partial<YarnModel>): YarnModel {
  let next: YarnModel = { ...model, ...definedFields(patch) };
  if (patch.fibers !== undefined) {
    const blend = blendFibers(next.fibers);
    next = {
      ...next,
      elasticityMPa: blend.elasticityMPa,
      frictionMu: blend.frictionMu,
      stiffnessEI: blend.stiffnessEI,
      compressibilityKPa: blend.compressibilityKPa,
      sheen: blend.sheen,
      fiberDiameterMicron: blend.fiberDiameterMicron,
      twistDirection: blend.twistDirection,
    };
  }
  const twistInputsChanged =
    patch.fibers !== undefined ||
    patch.gristTex !== undefined ||
    patch.plyCount !== undefined ||
    patch.convention !== undefined;
  if (twistInputsChanged) {
    const blend = blendFibers(next.fibers);
    const factor = next.convention === 'knitting' ? KNITTING_TWIST_FACTOR : 1;
    const tpi = roundTo1(twistPerInch(next.gristTex, blend.twistMultiplier * factor));
    next = { ...next, tpi, fiberTpi: singlesTwist(tpi, next.plyCount) };
    if (patch.gristTex !== undefined) next = { ...next, wpiThickness: roundTo1(texToWpi(next.gristTex)) };
  }
  validateYarnModel(next);
  return next;
}

function definedFields<T extends object>(patch: T): Partial<T> {
  return Object.fromEntries(Object.entries(patch).filter(([, v]) => v !== undefined)) as Partial<T>;
}

/** The yarn a model belongs to; its id, name and colour always win over the stored ones. */
export interface YarnIdentity {
  readonly id: string;
  readonly name: string;
  readonly color: string;
}

/**
 * Reads a model as stored in a chart: copies the known fields, fills those that older charts
 * lack, then validates. When the owning yarn is given, its id, name and colour replace the
 * stored ones before the check, so a model is never refused for fields it does not own.
 */
export function normalizeYarnModel(stored: unknown, owner?: YarnIdentity): YarnModel {
  const s = (typeof stored === 'object' && stored !== null ? stored : {}) as Record<string, unknown>;
  const fibers = Array.isArray(s.fibers)
    ? s.fibers.map((f: unknown) => {
        const c = (typeof f === 'object' && f !== null ? f : {}) as Record<string, unknown>;
        return { fiber: c.fiber, percentage: c.percentage } as FiberComponent;
      })
    : s.fibers;
  const tpi = s.tpi as number;
  const plyCount = s.plyCount as number;
  const model = {
    id: owner?.id ?? s.id,
    name: owner?.name ?? s.name,
    color: owner?.color ?? s.color,
    fibers,
    wpiThickness: s.wpiThickness,
    plyCount,
    twistDirection: s.twistDirection,
    tpi,
    // Missing twist of the singles follows from the ply twist; a bad ply count is left for the
    // ordered checks below to report.
    fiberTpi: s.fiberTpi ?? (Number.isInteger(plyCount) && plyCount >= 1 ? singlesTwist(tpi, plyCount) : undefined),
    plyOverlap: s.plyOverlap ?? s.plyDefinition ?? 2,
    convention: s.convention ?? 'weaving',
    fiberDiameterMicron: s.fiberDiameterMicron ?? 27,
    gristTex: s.gristTex,
    elasticityMPa: s.elasticityMPa,
    frictionMu: s.frictionMu,
    stiffnessEI: s.stiffnessEI,
    compressibilityKPa: s.compressibilityKPa,
    sheen: s.sheen,
  } as YarnModel;
  validateYarnModel(model);
  return model;
}

export type YarnLabelParts =
  | { readonly convention: 'knitting'; readonly weight: string; readonly fiber: string }
  | { readonly convention: 'weaving'; readonly count: number; readonly ply: number; readonly fiber: string };

/** The parts the properties panel builds a yarn's label from. */
export function yarnLabelParts(model: YarnModel): YarnLabelParts {
  const first = model.fibers[0];
  if (first === undefined) throw new Error('yarnLabelParts: yarn has no fiber');
  if (model.convention === 'knitting') {
    return { convention: 'knitting', weight: weightForWpi(model.wpiThickness), fiber: first.fiber };
  }
  const count = Math.round(gristTexToCount('Ne', model.gristTex, model.plyCount) * 2) / 2;
  return { convention: 'weaving', count, ply: model.plyCount, fiber: first.fiber };
}
