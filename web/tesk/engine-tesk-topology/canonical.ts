// The canonical tangle: strands ordered by where they leave the tile's boundary and the
// crossings numbered as they are met, so two drawings of one topology give one fingerprint.
import { assignOvers } from './crossings.ts';
import { dipPorts, legsAtLevel, nestingCount, portSet, reachSlotPorts } from './ports.ts';
import type { CanonicalPass, CanonicalTangle, SignedCrossing, TangleTemplate } from './tangle-types.ts';
import { validateSketch } from './validate-sketch.ts';

const MAX_RANK_TABLES = 300;

/** Boundary rank tables, keyed by arity and port flags. */
export class RankTables {
  private readonly tables = new Map<string, ReadonlyMap<string, number>>();

  rankOf(sketch: TangleTemplate): ReadonlyMap<string, number> {
    const key = JSON.stringify([
      sketch.consumes,
      sketch.produces,
      sketch.bar,
      sketch.reach,
      sketch.yarnless,
      sketch.terminal,
      sketch.apexDouble,
      sketch.lead,
      sketch.nested,
      sketch.wraps,
      sketch.wrapped,
      sketch.turn,
      sketch.passes,
    ]);
    let table = this.tables.get(key);
    if (table === undefined) {
      if (this.tables.size >= MAX_RANK_TABLES) this.tables.clear();
      table = boundaryRanks(sketch);
      this.tables.set(key, table);
    }
    return table;
  }
}

function innerLegs(edge: 'b' | 't', index: number, levels: number, side: 'l' | 'r', ascending: boolean): string[] {
  const out: string[] = [];
  for (let level = 1; level <= levels; level++) out.push(`${edge}${index}.${legsAtLevel(level)[side === 'l' ? 0 : 1]}`);
  return ascending ? out : out.reverse();
}

function boundaryWalk(sketch: TangleTemplate): string[] {
  if (sketch.turn !== undefined) {
    const ports = portSet(sketch);
    const up = sketch.turn.startsWith('up');
    const corners = ports.slice(3);
    const u = (p: string) => {
      const which = p.slice(-2).replace('.', '');
      const base = which === 'y' ? 0.3 : which === 'lo' ? 0.6 : 0.8;
      return p[2] === 'l' ? base : 1 - base;
    };
    corners.sort((a, b) => (up ? u(b) - u(a) : u(a) - u(b)));
    if (sketch.turn.endsWith('L')) return ['L', ...corners, 'll.hi', 'll.lo'];
    if (sketch.turn === 'upR') return ['R', 'lr.lo', 'lr.hi', ...corners];
    return [...corners, 'R', 'lr.lo', 'lr.hi'];
  }
  const walk: string[] = ['e.l', 'L', 'p.r'];
  const dips = dipPorts(sketch);
  for (let i = 0; i < sketch.consumes; i++) {
    const levels = nestingCount(sketch.nested, 'b', i);
    walk.push(`b${i}.l`, ...innerLegs('b', i, levels, 'l', true), ...innerLegs('b', i, levels, 'r', false));
    if (i === sketch.consumes - 1) walk.push(...dips);
    walk.push(`b${i}.r`);
  }
  if (sketch.consumes === 0) walk.push(...dips);
  walk.push('p.l', 'R', 'lr.lo', 'lr.hi', 'wu.r', 'wu.l', 'e.r', 're_t.r', 're_t.ir', 're_t.il', 're_t.l');
  const slots = reachSlotPorts(sketch);
  const wrappedSlots = sketch.wrapped !== undefined ? slots.slice(0, 4 * sketch.wrapped) : [];
  const passSlots = sketch.wrapped !== undefined ? slots.slice(4 * sketch.wrapped) : slots;
  for (let i = sketch.produces - 1; i >= 0; i--) {
    const levels = nestingCount(sketch.nested, 't', i);
    walk.push(`t${i}.r`, ...innerLegs('t', i, levels, 'r', true), ...innerLegs('t', i, levels, 'l', false));
    if (i === 0) walk.push(...[...wrappedSlots].reverse());
    walk.push(`t${i}.l`);
  }
  walk.push(...[...passSlots].reverse());
  walk.push('le_t.r', 'le_t.ir', 'le_t.il', 'le_t.l', 'll.hi', 'll.lo');
  return walk;
}

function boundaryRanks(sketch: TangleTemplate): ReadonlyMap<string, number> {
  const has = new Set(portSet(sketch));
  const ranks = new Map<string, number>();
  for (const port of boundaryWalk(sketch)) if (has.has(port) && !ranks.has(port)) ranks.set(port, ranks.size);
  return ranks;
}

/** Canonical form from crossings whose over strands are known. */
export function canonicalFrom(
  sketch: TangleTemplate,
  crossings: readonly SignedCrossing[],
  ranks: ReadonlyMap<string, number>,
): CanonicalTangle {
  const order = sketch.strands
    .map((_, i) => i)
    .sort((a, b) => ranks.get(sketch.strands[a]!.from)! - ranks.get(sketch.strands[b]!.from)!);
  // Passages of every strand: [arc position, crossing index, over].
  const passages = sketch.strands.map(() => [] as [number, number, boolean][]);
  crossings.forEach((c, i) => {
    passages[c.aStrand]!.push([c.aAt, i, c.overIsA]);
    passages[c.bStrand]!.push([c.bAt, i, !c.overIsA]);
  });
  const numbers = new Map<number, number>();
  const signs: number[] = [];
  const strands = order.map((si) => {
    const strand = sketch.strands[si]!;
    const list = passages[si]!.sort((p, q) => p[0] - q[0]);
    const passes: CanonicalPass[] = list.map(([, ci, over]) => {
      let x = numbers.get(ci);
      if (x === undefined) {
        x = numbers.size;
        numbers.set(ci, x);
        signs.push(crossings[ci]!.sign);
      }
      return { x, over };
    });
    return { id: strand.id, from: strand.from, to: strand.to, passes };
  });
  return { consumes: sketch.consumes, produces: sketch.produces, strands, signs };
}

export function canonicalTangle(sketch: TangleTemplate, ranks: RankTables = new RankTables()): CanonicalTangle {
  validateSketch(sketch);
  return canonicalFrom(sketch, assignOvers(sketch), ranks.rankOf(sketch));
}

export function tangleFingerprint(tangle: CanonicalTangle): string {
  return JSON.stringify({
    c: tangle.consumes,
    p: tangle.produces,
    s: tangle.strands.map((s) => ({ f: s.from, t: s.to, p: s.passes })),
    g: tangle.signs,
  });
}
