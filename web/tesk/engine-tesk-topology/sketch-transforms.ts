// Whole-sketch transforms: the mirror image, the view from the other side of the fabric, and
// the flip of every rule between two different strands.
import { findCrossings, pairIndices, pairKey, assignOvers } from './crossings.ts';
import { fixed3, round6 } from './numbers.ts';
import { mirrorPort, portEdge } from './ports.ts';
import type { NestedLoops, OverRule, ReachSide, TangleTemplate, TurnKind } from './tangle-types.ts';

const TURN_MIRROR: Readonly<Record<TurnKind, TurnKind>> = { upL: 'upR', upR: 'upL', downL: 'downR', downR: 'downL' };

function swapSide(side: ReachSide): ReachSide {
  return side === 'left' ? 'right' : 'left';
}

function mirrorNested(sketch: TangleTemplate): TangleTemplate['nested'] {
  const nested = sketch.nested;
  if (typeof nested !== 'object') return nested;
  const flip = (list: readonly number[] | undefined, arity: number) =>
    list === undefined ? undefined : list.map((i) => arity - 1 - i).sort((a, b) => a - b);
  const out: { below?: number[]; above?: number[]; reach?: ReachSide[] } = {};
  const below = flip(nested.below, sketch.consumes);
  const above = flip(nested.above, sketch.produces);
  if (below !== undefined) out.below = below;
  if (above !== undefined) out.above = above;
  if (nested.reach !== undefined) out.reach = nested.reach.map(swapSide).sort();
  return out as NestedLoops;
}

export function mirrorSketch(sketch: TangleTemplate): TangleTemplate {
  const mirrored: { -readonly [K in keyof TangleTemplate]: TangleTemplate[K] } = { ...sketch };
  if (sketch.reach === 'left' || sketch.reach === 'right') mirrored.reach = swapSide(sketch.reach);
  if (sketch.terminal !== undefined) mirrored.terminal = sketch.terminal === 'L' ? 'R' : 'L';
  if (sketch.lead === 'left' || sketch.lead === 'right') mirrored.lead = swapSide(sketch.lead);
  if (sketch.turn !== undefined) mirrored.turn = TURN_MIRROR[sketch.turn];
  if (sketch.nested !== undefined) mirrored.nested = mirrorNested(sketch);
  if (sketch.portAt !== undefined) {
    const portAt: Record<string, number> = {};
    for (const [port, value] of Object.entries(sketch.portAt)) {
      const edge = portEdge(port);
      portAt[mirrorPort(sketch, port)] = edge === 'left' || edge === 'right' ? value : round6(1 - value);
    }
    mirrored.portAt = portAt;
  }
  mirrored.strands = sketch.strands.map((s) => ({
    id: s.id,
    from: mirrorPort(sketch, s.to),
    to: mirrorPort(sketch, s.from),
    points: [...s.points].reverse().map(([u, v]): [number, number] => [1 - u, v]),
  }));
  mirrored.overs = mirroredRules(sketch, { ...mirrored, overs: [] });
  return mirrored;
}

function mirroredRules(source: TangleTemplate, target: TangleTemplate): OverRule[] {
  if (source.overs.length === 0) return [];
  const sourceCrossings = assignOvers(source);
  const ids = source.strands.map((s) => s.id);
  const targetCrossings = findCrossings(target).crossings;
  const indices = pairIndices(target, targetCrossings);
  const taken = new Set<number>();
  return targetCrossings.map((c, i): OverRule => {
    const a = ids[c.aStrand]!;
    const b = ids[c.bStrand]!;
    const key = pairKey(a, b);
    let best = -1;
    let bestDistance = Infinity;
    sourceCrossings.forEach((s, si) => {
      if (taken.has(si) || pairKey(ids[s.aStrand]!, ids[s.bStrand]!) !== key) return;
      const d = Math.hypot(1 - s.u - c.u, s.v - c.v);
      if (d < bestDistance) {
        bestDistance = d;
        best = si;
      }
    });
    if (best < 0 || bestDistance > 0.02) {
      throw new Error(`lambda: no source crossing matches mirrored crossing at (${fixed3(c.u)}, ${fixed3(c.v)})`);
    }
    taken.add(best);
    const source = sourceCrossings[best]!;
    const index = indices[i]!;
    if (a === b) return { a, b, index, over: source.overIsA ? 'b' : 'a' };
    const overId = source.overIsA ? ids[source.aStrand]! : ids[source.bStrand]!;
    const [lo, hi] = a <= b ? [a, b] : [b, a];
    return { a: lo, b: hi, index, over: overId === lo ? 'a' : 'b' };
  });
}

function invert(rule: OverRule): OverRule {
  return { ...rule, over: rule.over === 'a' ? 'b' : 'a' };
}

/** The sketch seen from the other side of the fabric. */
export function purlView(sketch: TangleTemplate): TangleTemplate {
  return { ...sketch, strands: sketch.strands.map((s) => ({ ...s })), overs: sketch.overs.map(invert) };
}

export function flipOversExceptSelf(sketch: TangleTemplate): TangleTemplate {
  return { ...sketch, overs: sketch.overs.map((r) => (r.a === r.b ? r : invert(r))) };
}
