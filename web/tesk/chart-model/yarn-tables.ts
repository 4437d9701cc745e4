// Fibre properties, weight classes and count systems of the physical yarn model.

export type TwistDirection = 'S' | 'Z';

export interface FiberProperties {
  readonly name: string;
  readonly densityGCm3: number;
  readonly fiberDiameterMicron: number;
  readonly elasticityMPa: number;
  readonly frictionMu: number;
  readonly stiffnessEI: number;
  readonly compressibilityKPa: number;
  readonly sheen: number;
  readonly twistMultiplier: number;
  readonly defaultTwistDirection: TwistDirection;
}

/** name, density, fibre diameter, elasticity, friction, stiffness, compressibility, sheen,
 *  twist multiplier. */
type FiberRow = readonly [string, number, number, number, number, number, number, number, number];

const FIBER_ROWS: readonly FiberRow[] = [
  ['cotton', 1.52, 15, 8000, 0.25, 30, 80, 0.25, 4],
  ['mercerized cotton', 1.52, 15, 7000, 0.2, 25, 90, 0.55, 4],
  ['linen', 1.5, 20, 15000, 0.22, 80, 120, 0.4, 3],
  ['hemp', 1.48, 25, 12000, 0.25, 70, 100, 0.25, 3.5],
  ['wool', 1.31, 27, 3000, 0.35, 50, 20, 0.15, 3.5],
  ['merino', 1.31, 19, 2800, 0.35, 40, 15, 0.15, 3],
  ['alpaca', 1.32, 27, 2500, 0.28, 30, 18, 0.2, 3],
  ['cashmere', 1.3, 16, 2000, 0.3, 20, 12, 0.2, 2.5],
  ['mohair', 1.3, 32, 3500, 0.3, 35, 15, 0.2, 2.5],
  ['silk (mulberry)', 1.34, 12, 10000, 0.18, 25, 60, 0.85, 3.5],
  ['silk (tussah)', 1.32, 16, 6000, 0.22, 35, 50, 0.5, 3.5],
  ['bamboo', 1.52, 15, 4000, 0.19, 15, 40, 0.55, 3.5],
  ['tencel', 1.5, 12, 9000, 0.15, 20, 50, 0.7, 3.5],
  ['rayon', 1.52, 15, 4000, 0.2, 15, 40, 0.55, 3.5],
  ['modal', 1.52, 13, 5000, 0.18, 18, 45, 0.55, 3.5],
  ['nylon', 1.14, 20, 3000, 0.2, 25, 45, 0.5, 3.5],
  ['polyester', 1.38, 20, 12000, 0.2, 35, 50, 0.5, 3.5],
  ['acrylic', 1.17, 22, 4000, 0.25, 30, 25, 0.3, 3.5],
];

/** The 18 fibres in table order. */
export const FIBERS: readonly FiberProperties[] = Object.freeze(
  FIBER_ROWS.map(
    ([
      name,
      densityGCm3,
      fiberDiameterMicron,
      elasticityMPa,
      frictionMu,
      stiffnessEI,
      compressibilityKPa,
      sheen,
      twistMultiplier,
    ]) =>
      Object.freeze({
        name,
        densityGCm3,
        fiberDiameterMicron,
        elasticityMPa,
        frictionMu,
        stiffnessEI,
        compressibilityKPa,
        sheen,
        twistMultiplier,
        defaultTwistDirection: 'S' as const,
      }),
  ),
);

export const FIBER_NAMES: readonly string[] = Object.freeze(FIBERS.map((f) => f.name));

/** The table row of a fibre, matched after lower-casing the name. */
export function fiberProperties(name: string): FiberProperties {
  const key = String(name).toLowerCase();
  const found = FIBERS.find((f) => f.name === key);
  if (found === undefined) {
    throw new Error(`Unknown fiber: "${name}". Known fibers: ${FIBER_NAMES.join(', ')}`);
  }
  return found;
}

export interface FiberComponent {
  readonly fiber: string;
  readonly percentage: number;
}

export type BlendedProperties = Omit<FiberProperties, 'name' | 'defaultTwistDirection'> & {
  readonly twistDirection: TwistDirection;
};

/** Percentage-weighted sum of every numeric property; the twist direction of the first. */
export function blendFibers(fibers: readonly FiberComponent[]): BlendedProperties {
  if (fibers.length === 0) throw new Error('Cannot blend zero fibers');
  const sum = {
    densityGCm3: 0,
    fiberDiameterMicron: 0,
    elasticityMPa: 0,
    frictionMu: 0,
    stiffnessEI: 0,
    compressibilityKPa: 0,
    sheen: 0,
    twistMultiplier: 0,
  };
  for (const component of fibers) {
    const props = fiberProperties(component.fiber);
    const share = component.percentage / 100;
    for (const key of Object.keys(sum) as (keyof typeof sum)[]) sum[key] += props[key] * share;
  }
  return { ...sum, twistDirection: fiberProperties(fibers[0]!.fiber).defaultTwistDirection };
}

export interface YarnWeight {
  readonly name: string;
  readonly wpiMin: number;
  readonly wpiMax: number;
  readonly wpiMid: number;
}

/** Weight classes by wraps per inch, in table order (ties go to the earlier one). */
export const YARN_WEIGHTS: readonly YarnWeight[] = Object.freeze(
  [
    { name: 'lace', wpiMin: 28, wpiMax: 40, wpiMid: 32 },
    { name: 'fingering', wpiMin: 14, wpiMax: 18, wpiMid: 16 },
    { name: 'dk', wpiMin: 11, wpiMax: 14, wpiMid: 12 },
    { name: 'worsted', wpiMin: 9, wpiMax: 11, wpiMid: 10 },
    { name: 'aran', wpiMin: 8, wpiMax: 9, wpiMid: 8.5 },
    { name: 'bulky', wpiMin: 6, wpiMax: 8, wpiMid: 7 },
  ].map((w) => Object.freeze(w)),
);

/** Ne and Nm count one single; tex and denier the whole yarn. */
export const COUNT_SYSTEMS = Object.freeze(['Ne', 'Nm', 'tex', 'denier'] as const);
export type CountSystem = (typeof COUNT_SYSTEMS)[number];
