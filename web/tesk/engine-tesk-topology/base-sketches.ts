// The hand-drawn tangle sketches, as data: strands with their interior control points and one
// over/under rule per crossing ("C0/W0: a, b" gives the rules of that pair in crossing order,
// a meaning the first named strand lies on top).
import type { OverRule, Point2, Strand, TangleTemplate } from './tangle-types.ts';

export function strand(id: string, from: string, to: string, ...points: Point2[]): Strand {
  return { id, from, to, points };
}

export function rules(text: string): OverRule[] {
  const out: OverRule[] = [];
  for (const part of text.split(';')) {
    const trimmed = part.trim();
    if (trimmed === '') continue;
    const [pair = '', list = ''] = trimmed.split(':');
    const [a = '', b = ''] = pair.trim().split('/');
    list
      .split(',')
      .map((o) => o.trim())
      .forEach((over, index) => out.push({ a, b, index, over: over === 'a' ? 'a' : 'b' }));
  }
  return out;
}

const W_KNIT = [
  strand('W0', 'L', 't0.l', [0.44, 0.3], [0.44, 0.62]),
  strand('W1', 't0.r', 'R', [0.56, 0.62], [0.56, 0.3]),
];

function consumed(i: number, ...points: Point2[]): Strand {
  return strand(`C${i}`, `b${i}.l`, `b${i}.r`, ...points);
}

const KNIT: TangleTemplate = {
  consumes: 1,
  produces: 1,
  strands: [consumed(0, [0.3, 0.35], [0.5, 0.5], [0.7, 0.35]), ...W_KNIT],
  overs: rules('C0/W0: a, b; C0/W1: b, a'),
};

const KTBL: TangleTemplate = {
  consumes: 1,
  produces: 1,
  strands: [
    consumed(0, [0.35, 0.1], [0.6, 0.225], [0.65, 0.45], [0.5, 0.55], [0.35, 0.45], [0.4, 0.225], [0.65, 0.1]),
    ...W_KNIT,
  ],
  overs: rules('C0/C0: b; C0/W0: b, a; C0/W1: a, b'),
};

// The bar runs from p.l on the right edge to p.r on the left edge.
const M1L: TangleTemplate = {
  consumes: 0,
  produces: 1,
  bar: true,
  strands: [strand('C0', 'p.l', 'p.r', [0.3, 0.35], [0.5, 0.5], [0.725, 0.35]), ...W_KNIT],
  overs: rules('C0/C0: a; C0/W0: a, b; C0/W1: b, a'),
};

const SL1B: TangleTemplate = {
  consumes: 1,
  produces: 1,
  strands: [
    strand('C0a', 'b0.l', 't0.l', [0.3, 0.5]),
    strand('C0b', 't0.r', 'b0.r', [0.7, 0.5]),
    strand('W0', 'L', 'R', [0.5, 0.3]),
  ],
  overs: rules('C0a/W0: a; C0b/W0: a'),
};

const SL1KB_STRANDS = [
  strand('C0a', 'b0.l', 't0.r', [0.35, 0.25], [0.6, 0.65]),
  strand('C0b', 't0.l', 'b0.r', [0.4, 0.65], [0.65, 0.25]),
  strand('W0', 'L', 'R', [0.5, 0.3]),
];

const SL1KB: TangleTemplate = {
  consumes: 1,
  produces: 1,
  strands: SL1KB_STRANDS,
  overs: rules('C0a/C0b: a; C0a/W0: a; C0b/W0: a'),
};

const SL1KF: TangleTemplate = {
  consumes: 1,
  produces: 1,
  strands: SL1KB_STRANDS,
  overs: rules('C0a/C0b: a; C0a/W0: b; C0b/W0: b'),
};

const YO: TangleTemplate = {
  consumes: 0,
  produces: 1,
  strands: [strand('W0', 'L', 't0.l', [0.3, 0.65]), strand('W1', 't0.r', 'R', [0.65, 0.65])],
  overs: [],
};

const BYO: TangleTemplate = {
  consumes: 0,
  produces: 1,
  strands: [strand('W0', 'L', 't0.r', [0.575, 0.675]), strand('W1', 't0.l', 'R', [0.425, 0.675])],
  overs: rules('W0/W1: a'),
};

const CO: TangleTemplate = {
  consumes: 0,
  produces: 1,
  strands: [strand('W0', 'L', 't0.r', [0.575, 0.625]), strand('W1', 't0.l', 'R', [0.425, 0.625])],
  overs: rules('W0/W1: b'),
};

const YO2: TangleTemplate = {
  consumes: 0,
  produces: 2,
  strands: [
    strand('W0', 'L', 't0.l'),
    strand('W1', 't0.r', 't1.l', [0.375, 0.725], [0.5, 0.625], [0.625, 0.725]),
    strand('W2', 't1.r', 'R'),
  ],
  overs: [],
};

const SL1YO: TangleTemplate = {
  consumes: 1,
  produces: 1,
  nested: { below: [], above: [0] },
  strands: [
    strand('C0a', 'b0.l', 't0.il', [0.33, 0.4], [0.38, 0.75]),
    strand('C0b', 't0.ir', 'b0.r', [0.62, 0.75], [0.67, 0.4]),
    strand('W0', 'L', 't0.l', [0.14, 0.4], [0.24, 0.72]),
    strand('W1', 't0.r', 'R', [0.76, 0.72], [0.86, 0.4]),
  ],
  overs: [],
};

const SL2YO: TangleTemplate = {
  consumes: 2,
  produces: 2,
  nested: { below: [], above: [0, 1] },
  strands: [
    strand('C0a', 'b0.l', 't0.il', [0.16, 0.4], [0.19, 0.75]),
    strand('C0b', 't0.ir', 'b0.r', [0.31, 0.75], [0.34, 0.4]),
    strand('C1a', 'b1.l', 't1.il', [0.66, 0.4], [0.69, 0.75]),
    strand('C1b', 't1.ir', 'b1.r', [0.81, 0.75], [0.84, 0.4]),
    strand('W0', 'L', 't0.l', [0.06, 0.42], [0.11, 0.75]),
    strand('W1', 't0.r', 't1.l', [0.4, 0.86], [0.5, 0.82], [0.6, 0.86]),
    strand('W2', 't1.r', 'R', [0.89, 0.75], [0.94, 0.42]),
  ],
  overs: [],
};

const BRK2: TangleTemplate = {
  consumes: 2,
  produces: 2,
  strands: [
    consumed(0, [0.165, 0.33], [0.25, 0.49], [0.335, 0.33]),
    consumed(1, [0.665, 0.33], [0.75, 0.49], [0.835, 0.33]),
    strand('W0', 'L', 't0.l', [0.22, 0.28], [0.22, 0.74]),
    strand('W1', 't0.r', 't1.l', [0.28, 0.74], [0.28, 0.28], [0.72, 0.28], [0.72, 0.74]),
    strand('W2', 't1.r', 'R', [0.78, 0.74], [0.78, 0.28]),
  ],
  overs: rules('C0/W0: a, b; C0/W1: b, a; C1/W1: a, b; C1/W2: b, a'),
};

const BOL: TangleTemplate = {
  consumes: 1,
  produces: 0,
  yarnless: true,
  reach: 'left',
  strands: [strand('C0a', 'b0.l', 'le_t.l', [0.3, 0.45]), strand('C0b', 'le_t.r', 'b0.r', [0.45, 0.6])],
  overs: [],
};

const BOLE: TangleTemplate = {
  consumes: 1,
  produces: 0,
  terminal: 'L',
  crossingClearance: 2.5,
  doubledOffset: 0.03,
  strands: [consumed(0, [0.3, 0.4], [0.35, 0.875], [0.6, 0.7]), strand('W0', 'L', 'e.l', [0.35, 0.625], [0.375, 0.95])],
  overs: rules('C0/W0: a, b'),
};

const BORE: TangleTemplate = {
  consumes: 1,
  produces: 0,
  terminal: 'R',
  crossingClearance: 2.5,
  doubledOffset: 0.03,
  strands: [consumed(0, [0.4, 0.7], [0.65, 0.875], [0.7, 0.4]), strand('W0', 'R', 'e.r', [0.65, 0.625], [0.625, 0.95])],
  overs: rules('C0/W0: b, a'),
};

const CINCH: TangleTemplate = {
  consumes: 1,
  produces: 0,
  apex: true,
  apexDouble: true,
  strands: [
    consumed(0, [0.35, 0.75], [0.65, 0.75]),
    strand('W0', 'R', 'L', [0.5, 0.6]),
    strand('W1', 'wu.r', 'wu.l', [0.5, 0.68]),
  ],
  overs: rules('C0/W0: b, a; C0/W1: b, a'),
};

const W_DEC = [
  strand('W0', 'L', 't0.l', [0.45, 0.3], [0.45, 0.65]),
  strand('W1', 't0.r', 'R', [0.55, 0.65], [0.55, 0.3]),
];

const K2TOG: TangleTemplate = {
  consumes: 2,
  produces: 1,
  strands: [
    consumed(0, [0.15, 0.35], [0.35, 0.6], [0.675, 0.55], [0.525, 0.15], [0.35, 0.05]),
    consumed(1, [0.35, 0.2], [0.35, 0.425], [0.55, 0.5], [0.825, 0.325]),
    strand('W0', 'L', 't0.l', [0.4, 0.3], [0.4, 0.65]),
    strand('W1', 't0.r', 'R', [0.6, 0.65], [0.6, 0.3]),
  ],
  overs: rules('C0/W0: a, b; C1/W1: b, a; C0/C1: a, a; C0/W1: b, a; C1/W0: a, b'),
};

const K3TOG: TangleTemplate = {
  consumes: 3,
  produces: 1,
  strands: [
    consumed(0, [0.15, 0.375], [0.4, 0.6], [0.625, 0.525], [0.55, 0.1], [0.3, 0.075]),
    consumed(1, [0.4, 0.4], [0.5, 0.55], [0.6, 0.4]),
    consumed(2, [0.725, 0.15], [0.475, 0.15], [0.45, 0.4], [0.575, 0.425], [0.9, 0.35]),
    ...W_DEC,
  ],
  overs: rules(
    'C0/W0: a, b; C0/C1: a, a; C1/W0: a, b; C1/W1: b, a; C1/C2: a, a; C2/W1: b, a; C0/W1: b, a; C0/C2: a, a; C2/W0: a, b',
  ),
};

const SK2P_STRANDS = [
  consumed(0, [0.125, 0.175], [0.3, 0.425], [0.5, 0.525], [0.525, 0.35], [0.45, 0.125], [0.3, 0.1]),
  consumed(1, [0.433, 0.35], [0.5, 0.45], [0.567, 0.35]),
  consumed(2, [0.75, 0.075], [0.475, 0.125], [0.375, 0.375], [0.375, 0.575], [0.6, 0.575], [0.875, 0.225]),
  ...W_DEC,
];

const SK2P: TangleTemplate = {
  consumes: 3,
  produces: 1,
  strands: SK2P_STRANDS,
  overs: rules(
    'C0/W0: a, b; C0/C1: a, a; C1/W0: a, b; C1/W1: b, a; C2/W0: a, b; C2/W1: b, a; C0/C2: b, b; C1/C2: b, b; C0/W1: b, a',
  ),
};

const CDD: TangleTemplate = {
  consumes: 3,
  produces: 1,
  strands: SK2P_STRANDS,
  overs: rules(
    'C0/W0: a, b; C0/C1: b, b; C1/W0: a, b; C1/W1: b, a; C2/W0: a, b; C2/W1: b, a; C0/C2: b, b; C1/C2: a, a; C0/W1: b, a',
  ),
};

const K4TOG: TangleTemplate = {
  consumes: 4,
  produces: 1,
  strands: [
    consumed(0, [0.13, 0.4], [0.32, 0.64], [0.6, 0.6], [0.55, 0.125], [0.28, 0.12]),
    consumed(1, [0.24, 0.26], [0.28, 0.5], [0.5, 0.6], [0.575, 0.525], [0.575, 0.275], [0.5, 0.15]),
    consumed(2, [0.56, 0.2], [0.375, 0.175], [0.375, 0.425], [0.5, 0.475], [0.72, 0.42]),
    consumed(3, [0.8, 0.175], [0.48, 0.25], [0.4, 0.35], [0.54, 0.39], [0.78, 0.36], [0.91, 0.18]),
    ...W_DEC,
  ],
  overs: rules(
    'C0/W0: a, b; C0/W1: b, a; C1/W0: a, b; C1/W1: b, a; C2/W0: a, b; C2/W1: b, a; C3/W0: a, b; C3/W1: b, a; ' +
      'C0/C1: a, a; C0/C2: a, a; C0/C3: a, a; C1/C2: a, a; C1/C3: a, a; C2/C3: a, a',
  ),
};

function frontBack(c0: Point2[], overs: string): TangleTemplate {
  return {
    consumes: 1,
    produces: 2,
    strands: [
      consumed(0, ...c0),
      strand('S1', 't1.r', 'R', [0.6, 0.3]),
      strand('S2', 't0.r', 't1.l', [0.4, 0.65], [0.25, 0.175], [0.5, 0.25]),
      strand('S3', 'L', 't0.l', [0.275, 0.4]),
    ],
    overs: rules(overs),
  };
}

const KFB = frontBack(
  [
    [0.375, 0.4],
    [0.175, 0.425],
    [0.125, 0.5],
    [0.3, 0.65],
    [0.5, 0.55],
    [0.675, 0.325],
  ],
  'C0/S1: b, a; C0/S2: a, b, a, b; C0/S3: b, a',
);

const PFB = frontBack(
  [
    [0.375, 0.4],
    [0.275, 0.525],
    [0.175, 0.3],
    [0.325, 0.25],
    [0.5, 0.55],
    [0.675, 0.325],
  ],
  'C0/C0: b; C0/S1: a, b; C0/S2: b, a, b, a; C0/S3: a, b',
);

function threeLoops(c0: Point2[], s: Point2[][], overs: string): TangleTemplate {
  return {
    consumes: 1,
    produces: 3,
    strands: [
      consumed(0, ...c0),
      strand('S0', 'L', 't0.l', ...s[0]!),
      strand('S1', 't0.r', 't1.l', ...s[1]!),
      strand('S2', 't1.r', 't2.l', ...s[2]!),
      strand('S3', 't2.r', 'R', ...s[3]!),
    ],
    overs: rules(overs),
  };
}

const KFBF = threeLoops(
  [
    [0.675, 0.35],
    [0.4, 0.45],
    [0.1, 0.475],
    [0.17, 0.6],
    [0.425, 0.675],
    [0.625, 0.675],
    [0.875, 0.575],
    [0.88, 0.3],
  ],
  [
    [
      [0.18, 0.42],
      [0.16, 0.75],
    ],
    [
      [0.27, 0.75],
      [0.275, 0.3],
      [0.45, 0.3],
      [0.45, 0.75],
    ],
    [
      [0.55, 0.75],
      [0.55, 0.3],
      [0.75, 0.3],
      [0.74, 0.75],
    ],
    [
      [0.85, 0.75],
      [0.84, 0.4],
    ],
  ],
  'C0/S0: a, b; C0/S1: b, a, b, a; C0/S2: a, b, a, b; C0/S3: b, a',
);

const KPK = threeLoops(
  [
    [0.2, 0.15],
    [0.325, 0.325],
    [0.7, 0.325],
    [0.8, 0.15],
  ],
  [
    [
      [0.3, 0.15],
      [0.15, 0.75],
    ],
    [
      [0.27, 0.75],
      [0.375, 0.25],
      [0.375, 0.75],
      [0.45, 0.25],
      [0.45, 0.75],
    ],
    [
      [0.55, 0.75],
      [0.55, 0.25],
      [0.65, 0.75],
      [0.65, 0.25],
      [0.74, 0.75],
    ],
    [
      [0.85, 0.75],
      [0.725, 0.15],
    ],
  ],
  'C0/S0: a, b; C0/S1: b, a, b, a; C0/S2: a, b, a, b; C0/S3: b, a',
);

const CTRDBLINC = threeLoops(
  [
    [0.35, 0.1],
    [0.65, 0.2],
    [0.725, 0.425],
    [0.65, 0.575],
    [0.525, 0.6],
    [0.425, 0.475],
    [0.425, 0.275],
    [0.575, 0.275],
    [0.575, 0.425],
    [0.425, 0.45],
    [0.275, 0.325],
    [0.35, 0.2],
    [0.65, 0.1],
  ],
  [
    [
      [0.275, 0.2],
      [0.3, 0.625],
    ],
    [
      [0.375, 0.65],
      [0.375, 0.35],
      [0.45, 0.35],
      [0.475, 0.6],
    ],
    [
      [0.525, 0.6],
      [0.55, 0.35],
      [0.625, 0.35],
      [0.625, 0.65],
    ],
    [
      [0.7, 0.625],
      [0.725, 0.2],
    ],
  ],
  'C0/C0: b, b; C0/S0: b, a; C0/S1: b, a, b, a; C0/S2: a, b, a, b; C0/S3: a, b',
);

const K1YOK1 = threeLoops(
  [
    [0.3, 0.35],
    [0.5, 0.56],
    [0.7, 0.35],
  ],
  [
    [
      [0.375, 0.25],
      [0.35, 0.625],
    ],
    [
      [0.4, 0.62],
      [0.45, 0.45],
      [0.48, 0.62],
    ],
    [
      [0.525, 0.625],
      [0.55, 0.45],
      [0.6, 0.625],
    ],
    [
      [0.65, 0.625],
      [0.625, 0.25],
    ],
  ],
  'C0/S0: a, b; C0/S1: b, a; C0/S2: a, b; C0/S3: b, a',
);

const BR4STINC: TangleTemplate = {
  consumes: 1,
  produces: 5,
  strands: [
    consumed(0, [0.3, 0.35], [0.5, 0.6], [0.7, 0.35]),
    strand('S0', 'L', 't0.l', [0.345, 0.27], [0.325, 0.625]),
    strand('S1', 't0.r', 't1.l', [0.4, 0.625], [0.42, 0.45], [0.44, 0.625]),
    strand('S2', 't1.r', 't2.l', [0.452, 0.625], [0.472, 0.46], [0.492, 0.625]),
    strand('S3', 't2.r', 't3.l', [0.508, 0.625], [0.528, 0.46], [0.548, 0.625]),
    strand('S4', 't3.r', 't4.l', [0.56, 0.625], [0.58, 0.45], [0.6, 0.625]),
    strand('S5', 't4.r', 'R', [0.675, 0.625], [0.655, 0.27]),
  ],
  overs: rules('C0/S0: a, b; C0/S1: b, a; C0/S2: a, b; C0/S3: b, a; C0/S4: a, b; C0/S5: b, a'),
};

function bunny(c: Point2[][], s1: Point2[], overs: string): TangleTemplate {
  return {
    consumes: 3,
    produces: 2,
    strands: [
      consumed(0, ...c[0]!),
      consumed(1, ...c[1]!),
      consumed(2, ...c[2]!),
      strand('S0', 'L', 't0.l', [0.34, 0.26], [0.34, 0.66]),
      strand('S1', 't0.r', 't1.l', ...s1),
      strand('S2', 't1.r', 'R', [0.66, 0.66], [0.66, 0.26]),
    ],
    overs: rules(overs),
  };
}

const BUNNYEARS = bunny(
  [
    [
      [0.12, 0.3],
      [0.3, 0.52],
      [0.44, 0.4],
      [0.3, 0.1],
    ],
    [
      [0.4, 0.15],
      [0.3, 0.62],
      [0.5, 0.72],
      [0.7, 0.62],
      [0.6, 0.15],
    ],
    [
      [0.7, 0.1],
      [0.56, 0.4],
      [0.7, 0.52],
      [0.88, 0.3],
    ],
  ],
  [
    [0.4, 0.66],
    [0.42, 0.24],
    [0.58, 0.24],
    [0.6, 0.66],
  ],
  'C0/S0: a, b; C0/S1: b, a; C1/S0: a, b; C1/S1: b, b; C1/S2: b, a; C2/S1: a, b; C2/S2: b, a; C0/C1: b, b; C1/C2: a, a',
);

const BUNNYEARSBK = bunny(
  [
    [
      [0.2, 0.45],
      [0.3, 0.65],
      [0.45, 0.65],
      [0.45, 0.35],
      [0.3, 0.075],
    ],
    [
      [0.425, 0.2],
      [0.35, 0.35],
      [0.35, 0.5],
      [0.5, 0.45],
      [0.65, 0.5],
      [0.65, 0.35],
      [0.575, 0.2],
    ],
    [
      [0.65, 0.125],
      [0.55, 0.35],
      [0.55, 0.65],
      [0.7, 0.65],
      [0.8, 0.45],
    ],
  ],
  [
    [0.4, 0.66],
    [0.45, 0.55],
    [0.55, 0.55],
    [0.6, 0.66],
  ],
  'C0/S0: a, b; C0/S1: b, a; C2/S1: a, b; C2/S2: b, a; C1/S0: a, b; C1/S2: b, a; C0/C1: a, a; C1/C2: b, b',
);

const CTI4: TangleTemplate = {
  consumes: 1,
  produces: 5,
  zHalfWidth: 0.08,
  strands: [
    strand('C0a', 'b0.l', 't2.l', [0.42, 0.25], [0.46, 0.7]),
    strand('C0b', 't2.r', 'b0.r', [0.54, 0.7], [0.58, 0.25]),
    strand('S2', 't4.r', 'R', [0.925, 0.475], [0.85, 0.15], [0.2, 0.1], [0.175, 0.05], [0.9, 0.075]),
    strand(
      'S3',
      't0.l',
      't4.l',
      [0.125, 0.25],
      [0.7, 0.15],
      [0.65, 0.2],
      [0.35, 0.2],
      [0.375, 0.275],
      [0.725, 0.3],
      [0.825, 0.4],
    ),
    strand(
      'S4',
      't3.r',
      't0.r',
      [0.75, 0.4],
      [0.375, 0.325],
      [0.375, 0.375],
      [0.6, 0.375],
      [0.6, 0.425],
      [0.4, 0.425],
      [0.25, 0.575],
    ),
    strand(
      'S5',
      't1.l',
      't3.l',
      [0.325, 0.725],
      [0.375, 0.5],
      [0.625, 0.5],
      [0.6, 0.55],
      [0.4, 0.55],
      [0.425, 0.6],
      [0.6, 0.65],
    ),
    strand('S6', 'L', 't1.r', [0.55, 0.825]),
  ],
  overs: rules(
    'C0b/S2: b, a; C0a/S2: a, b; C0b/S3: b, a, b; C0a/S3: b, a, b; S3/S6: a; S4/S6: a; C0a/S5: b, a, b; S5/S6: a; ' +
      'C0a/S6: a, b; C0b/S6: b, a; C0a/S4: b, a, b; C0b/S4: b, a, b; C0b/S5: b, a, b',
  ),
};

/** Base sketches by name. */
export const BASE_SKETCHES: Readonly<Record<string, TangleTemplate>> = Object.freeze({
  knit: KNIT,
  ktbl: KTBL,
  m1l: M1L,
  sl1b: SL1B,
  sl1kb: SL1KB,
  sl1kf: SL1KF,
  yo: YO,
  byo: BYO,
  co: CO,
  yo2: YO2,
  sl1yo: SL1YO,
  sl2yo: SL2YO,
  brk2: BRK2,
  bol: BOL,
  bole: BOLE,
  bore: BORE,
  cinch: CINCH,
  k2tog: K2TOG,
  k3tog: K3TOG,
  sk2p: SK2P,
  cdd: CDD,
  k4tog: K4TOG,
  kfb: KFB,
  pfb: PFB,
  kfbf: KFBF,
  kpk: KPK,
  ctrdblinc: CTRDBLINC,
  k1yok1: K1YOK1,
  br4stinc: BR4STINC,
  bunnyears: BUNNYEARS,
  bunnyearsbk: BUNNYEARSBK,
  cti4: CTI4,
});
