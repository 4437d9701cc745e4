// Reach fragments: the piece of a bind-off loop that passes over a neighbouring stitch, drawn
// in that neighbour's tile, and the lookup of the fragment for a host.
import { rules, strand } from './base-sketches.ts';
import { findCrossings } from './crossings.ts';
import type { OverRule, Point2, ReachFragment, ReachSide, TangleTemplate } from './tangle-types.ts';

function fragment(side: ReachSide, loopsPerCell: number, points: Point2[], overs: string): ReachFragment {
  const s = side === 'left' ? strand('RL', 'le_t.l', 'le_t.r', ...points) : strand('RR', 're_t.l', 're_t.r', ...points);
  return { loopsPerCell, strands: [s], overs: rules(overs) };
}

const LEFT: readonly ReachFragment[] = [
  fragment(
    'left',
    0,
    [
      [0.6, 0.5],
      [0.9, 0.6],
    ],
    'b0.l/RL: a, b; b0.r/RL: b, a',
  ),
  fragment(
    'left',
    1,
    [
      [0.675, 0.75],
      [0.55, 0.85],
    ],
    't0.l/RL: a, b; t0.r/RL: b, a',
  ),
  fragment(
    'left',
    2,
    [
      [0.425, 0.85],
      [0.4, 0.95],
    ],
    't0.l/RL: a, b; t0.r/RL: b, a',
  ),
  fragment(
    'left',
    3,
    [
      [0.325, 0.85],
      [0.35, 0.9],
    ],
    't0.l/RL: a, b; t0.r/RL: b, a',
  ),
];

const RIGHT: readonly ReachFragment[] = [
  fragment(
    'right',
    0,
    [
      [0.1, 0.6],
      [0.4, 0.5],
    ],
    'b0.l/RR: b, a; b0.r/RR: a, b',
  ),
  fragment(
    'right',
    1,
    [
      [0.4, 0.975],
      [0.3, 0.925],
    ],
    't0.l/RR: b, a; t0.r/RR: a, b',
  ),
  fragment(
    'right',
    2,
    [
      [0.6, 0.95],
      [0.575, 0.85],
    ],
    't0.r/RR: b, a; t1.r/RR: a, b',
  ),
  fragment(
    'right',
    3,
    [
      [0.65, 0.9],
      [0.675, 0.85],
    ],
    't1.r/RR: b, a; t2.r/RR: a, b',
  ),
];

const TERMINAL: Readonly<Record<ReachSide, ReachFragment>> = {
  left: fragment(
    'left',
    0,
    [
      [0.575, 0.35],
      [0.775, 0.425],
    ],
    'b0.l/RL: a, b, b, a',
  ),
  right: fragment(
    'right',
    0,
    [
      [0.225, 0.425],
      [0.425, 0.35],
    ],
    'b0.l/RR: a, b, b, a',
  ),
};

const CTI_KEYS = new Set(['cti2', 'cti4', 'cti6']);

/** The generated fragment of a Christmas-tree host with t produced loops. */
export function christmasTreeFragment(host: TangleTemplate, side: ReachSide): ReachFragment {
  const t = host.produces;
  const reach =
    side === 'left'
      ? strand('RL', 'le_t.l', 'le_t.r', [1.1 / t, 0.94], [1.1 / t, 0.975])
      : strand('RR', 're_t.l', 're_t.r', [1 - 1.1 / t, 0.975], [1 - 1.1 / t, 0.94]);
  const probe: TangleTemplate = {
    ...host,
    reach: side,
    strands: [...host.strands, reach],
    overs: [],
  };
  const reachIndex = host.strands.length;
  const hits = new Map<number, number[]>();
  for (const c of findCrossings(probe).crossings) {
    if (c.aStrand !== reachIndex && c.bStrand !== reachIndex) continue;
    const other = c.aStrand === reachIndex ? c.bStrand : c.aStrand;
    hits.set(other, [...(hits.get(other) ?? []), c.v]);
  }
  if (hits.size !== 2) throw new Error('CTI reach must wrap exactly two outer crown legs');
  const loop = side === 'left' ? 0 : t - 1;
  const wanted = new Set([`t${loop}.l`, `t${loop}.r`]);
  const overs: OverRule[] = [];
  for (const [other, vs] of hits) {
    const hostStrand = host.strands[other]!;
    const port = wanted.has(hostStrand.from) ? hostStrand.from : wanted.has(hostStrand.to) ? hostStrand.to : null;
    if (vs.length !== 2 || port === null) throw new Error('CTI reach must cross each outer crown leg twice');
    // Rule indices run along the pair's first strand; the host's first crossing with the reach
    // is whichever the host meets first, so give the rule by height and let the composer map it.
    const lowerFirst = vs[0]! <= vs[1]!;
    const hostOnTopAtLower = side === 'left';
    const first = lowerFirst === hostOnTopAtLower ? 'a' : 'b';
    overs.push(
      { a: port, b: reach.id, index: 0, over: first },
      { a: port, b: reach.id, index: 1, over: first === 'a' ? 'b' : 'a' },
    );
  }
  return { loopsPerCell: t, strands: [reach], overs };
}

/** The reach fragment a host takes on one side, or null. */
export function reachFragmentFor(hostKey: string, host: TangleTemplate, side: ReachSide): ReachFragment | null {
  if (host.terminal !== undefined) return TERMINAL[side];
  const base = hostKey.split('~')[0]!;
  if (CTI_KEYS.has(base) && host.produces === Number(base.slice(3)) + 1) return christmasTreeFragment(host, side);
  return (side === 'left' ? LEFT : RIGHT)[host.produces] ?? null;
}
