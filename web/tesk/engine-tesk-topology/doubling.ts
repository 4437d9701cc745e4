// Doubling: a loop worked together with the yarn over lying on it is drawn as its strand plus
// an inner copy offset towards the loop's inside, with over/under rules carried over from the
// outer strands.
import { assignOvers, findCrossings, pairIndices, pairKey } from './crossings.ts';
import { fixed3, round4 } from './numbers.ts';
import { legsAtLevel, sketchPortPosition } from './ports.ts';
import { cumulativeArc, withPortExits } from './sketch-template.ts';
import type {
  NestedLoops,
  OverRule,
  Point2,
  ReachSide,
  SignedCrossing,
  Strand,
  TangleTemplate,
} from './tangle-types.ts';
import { validateSketch } from './validate-sketch.ts';

interface CopyRequest {
  readonly outer: number;
  readonly from: string;
  readonly to: string;
}

function countOf(list: readonly number[] | undefined, value: number): number {
  return (list ?? []).filter((v) => v === value).length;
}

/** Doubles the listed consumed loops; an index listed k times gets k inner copies. */
export function doubleLoops(sketch: TangleTemplate, loops: readonly number[], offset?: number): TangleTemplate {
  const d = offset ?? sketch.doubledOffset ?? 0.05;
  const remaining = [...loops];
  let current = sketch;
  // Refuse a third copy before any geometry is built.
  const nested = sketch.nested;
  if (nested !== undefined && typeof nested !== 'object') {
    throw new Error('doubling a strand of a tile whose every loop is nested is not built');
  }
  for (const l of new Set(loops)) {
    const total = countOf(nested?.below, l) + countOf(loops, l);
    if (total > 2) throw new Error(`consumed loop ${l} has ${total} strands already; one more is not built`);
  }
  while (remaining.length > 0) {
    const distinct = [...new Set(remaining)];
    current = doubleStep(current, distinct, d);
    for (const l of distinct) remaining.splice(remaining.indexOf(l), 1);
  }
  return current;
}

function doubleStep(sketch: TangleTemplate, loops: readonly number[], offset: number): TangleTemplate {
  const nested = sketch.nested;
  if (nested !== undefined && typeof nested !== 'object') {
    throw new Error('doubling a strand of a tile whose every loop is nested is not built');
  }
  const below = [...(nested?.below ?? [])];
  const above = [...(nested?.above ?? [])];
  const reach = [...(nested?.reach ?? [])];
  const copies: CopyRequest[] = [];
  for (const l of loops) {
    const c = countOf(nested?.below, l);
    if (c >= 2) throw new Error(`consumed loop ${l} has ${c + 1} strands already; one more is not built`);
    const [legL, legR] = legsAtLevel(c);
    const [innerL, innerR] = legsAtLevel(c + 1);
    const leaving = sketch.strands.findIndex((s) => s.from === `b${l}.${legL}`);
    const arriving = sketch.strands.findIndex((s) => s.to === `b${l}.${legR}`);
    if (leaving < 0 || arriving < 0) {
      throw new Error(
        `consumed loop ${l} does not leave b${l}.${legL} and come back to b${l}.${legR}; doubling it is not built`,
      );
    }
    const out = sketch.strands[leaving]!;
    const back = sketch.strands[arriving]!;
    if (leaving === arriving) {
      copies.push({ outer: leaving, from: `b${l}.${innerL}`, to: `b${l}.${innerR}` });
    } else {
      const top = /^t(\d+)\.(l|il|i2l)$/.exec(out.to);
      const topBack = /^t(\d+)\.(r|ir|i2r)$/.exec(back.from);
      const reachOut = /^(le|re)_t\.l$/.exec(out.to);
      const reachBack = /^(le|re)_t\.r$/.exec(back.from);
      if (top && topBack && top[1] === topBack[1]) {
        const s = Number(top[1]);
        const level = ['l', 'il', 'i2l'].indexOf(top[2]!);
        if (['r', 'ir', 'i2r'].indexOf(topBack[2]!) !== level || countOf(above, s) !== level) {
          throw new Error(`produced loop ${s} is not the innermost strand of its port`);
        }
        if (level >= 2) throw new Error(`produced loop ${s} has ${level + 1} strands already; one more is not built`);
        const [topL, topR] = legsAtLevel(level + 1);
        copies.push({ outer: leaving, from: `b${l}.${innerL}`, to: `t${s}.${topL}` });
        copies.push({ outer: arriving, from: `t${s}.${topR}`, to: `b${l}.${innerR}` });
        above.push(s);
      } else if (reachOut && reachBack && reachOut[1] === reachBack[1]) {
        const side = reachOut[1]!;
        copies.push({ outer: leaving, from: `b${l}.${innerL}`, to: `${side}_t.il` });
        copies.push({ outer: arriving, from: `${side}_t.ir`, to: `b${l}.${innerR}` });
        reach.push(side === 'le' ? 'left' : 'right');
      } else {
        throw new Error(
          `consumed loop ${l} is not one strand, a loop that goes straight on to one top port, nor a crown through one reach pair; doubling it is not built`,
        );
      }
    }
    below.push(l);
  }
  const newNested: { below: number[]; above: number[]; reach?: ReachSide[] } = {
    below: below.sort((a, b) => a - b),
    above: above.sort((a, b) => a - b),
  };
  if (reach.length > 0) newNested.reach = reach.sort();
  return withInnerCopies(sketch, copies, newNested, offset);
}

/** Gives the crown through one reach pair an inner copy between the pair's inner ports. */
export function doubleReachPair(sketch: TangleTemplate, side: ReachSide, offset?: number): TangleTemplate {
  const prefix = side === 'left' ? 'le_t' : 're_t';
  const ends = new Set([`${prefix}.l`, `${prefix}.r`]);
  const crown = sketch.strands.findIndex((s) => ends.has(s.from) && ends.has(s.to) && s.from !== s.to);
  if (crown < 0) throw new Error(`no crown comes in and goes out through the ${side} reach pair`);
  const nested = sketch.nested;
  if (nested !== undefined && typeof nested !== 'object') {
    throw new Error('doubling a strand of a tile whose every loop is nested is not built');
  }
  if ((nested?.reach ?? []).includes(side)) throw new Error(`the ${side} reach pair is doubled already`);
  const strand = sketch.strands[crown]!;
  const inner = (port: string) => (port.endsWith('.l') ? `${prefix}.il` : `${prefix}.ir`);
  const newNested: NestedLoops = {
    below: [...(nested?.below ?? [])],
    above: [...(nested?.above ?? [])],
    reach: [...(nested?.reach ?? []), side].sort(),
  };
  return withInnerCopies(
    sketch,
    [{ outer: crown, from: inner(strand.from), to: inner(strand.to) }],
    newNested,
    offset ?? sketch.doubledOffset ?? 0.05,
  );
}

function smoothstep(x: number): number {
  const t = Math.max(0, Math.min(1, x));
  return t * t * (3 - 2 * t);
}

function signedDistance(p: Point2, a: Point2, b: Point2): number {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len = Math.hypot(dx, dy);
  if (len === 0) return 0;
  return (dx * (p[1] - a[1]) - dy * (p[0] - a[0])) / len;
}

function segmentHit(p: Point2, p2: Point2, q: Point2, q2: Point2): Point2 | null {
  const rx = p2[0] - p[0];
  const ry = p2[1] - p[1];
  const sx = q2[0] - q[0];
  const sy = q2[1] - q[1];
  const denom = rx * sy - ry * sx;
  if (denom === 0) return null;
  const t = ((q[0] - p[0]) * sy - (q[1] - p[1]) * sx) / denom;
  const u = ((q[0] - p[0]) * ry - (q[1] - p[1]) * rx) / denom;
  if (t < 0 || t > 1 || u < 0 || u > 1) return null;
  return [p[0] + t * rx, p[1] + t * ry];
}

function cutSelfLoops(points: Point2[]): Point2[] {
  const out = [...points];
  for (let i = 0; i + 1 < out.length; i++) {
    for (let j = out.length - 2; j > i + 1; j--) {
      const hit = segmentHit(out[i]!, out[i + 1]!, out[j]!, out[j + 1]!);
      if (hit !== null) {
        out.splice(i + 1, j - i, hit);
        break;
      }
    }
  }
  return out;
}

function resampleEven(points: readonly Point2[], spacing: number): Point2[] {
  const arc = cumulativeArc(points);
  const length = arc[arc.length - 1]!;
  const n = Math.max(1, Math.round(length / spacing));
  const out: Point2[] = [];
  let k = 0;
  for (let i = 0; i <= n; i++) {
    const s = (length * i) / n;
    while (k < points.length - 2 && arc[k + 1]! < s) k++;
    const span = arc[k + 1]! - arc[k]!;
    const f = span > 0 ? (s - arc[k]!) / span : 0;
    const a = points[k]!;
    const b = points[k + 1]!;
    out.push([round4(a[0] + (b[0] - a[0]) * f), round4(a[1] + (b[1] - a[1]) * f)]);
  }
  return out;
}

function innerCopy(
  sketch: TangleTemplate,
  line: readonly Point2[],
  outer: Strand,
  request: CopyRequest,
  d: number,
): Strand {
  const start = sketchPortPosition(sketch, request.from);
  const end = sketchPortPosition(sketch, request.to);
  const n = line.length;
  const ds = signedDistance(start, line[0]!, line[1]!);
  const de = signedDistance(end, line[n - 2]!, line[n - 1]!);
  if (ds === 0 || de === 0) throw new Error(`strand ${outer.id} stands still at its port`);
  if (Math.sign(ds) !== Math.sign(de)) {
    throw new Error(`the inner ports ${request.from} and ${request.to} are not on one side of strand ${outer.id}`);
  }
  const target = Math.sign(ds) * d;
  const arc = cumulativeArc(line);
  const length = arc[n - 1]!;
  const startReach = 3 * Math.abs(ds);
  const endReach = 3 * Math.abs(de);
  const moved: Point2[] = [start];
  for (let i = 1; i < n - 1; i++) {
    const tx = line[i + 1]![0] - line[i - 1]![0];
    const ty = line[i + 1]![1] - line[i - 1]![1];
    const len = Math.hypot(tx, ty);
    if (len === 0) throw new Error('a strand stands still along its path');
    const s = arc[i]!;
    let off = target;
    if (s < startReach && s <= length - s) off = ds + (target - ds) * smoothstep(s / startReach);
    else if (length - s < endReach) off = de + (target - de) * smoothstep((length - s) / endReach);
    moved.push([line[i]![0] - (ty / len) * off, line[i]![1] + (tx / len) * off]);
  }
  moved.push(end);
  const cut = cutSelfLoops(moved);
  const kept = cut.filter(
    (p) =>
      Math.hypot(p[0] - start[0], p[1] - start[1]) >= Math.abs(ds) / 2 &&
      Math.hypot(p[0] - end[0], p[1] - end[1]) >= Math.abs(de) / 2,
  );
  if (kept.length < 2) throw new Error(`strand ${outer.id} is too short to double`);
  return { id: `${outer.id}i`, from: request.from, to: request.to, points: resampleEven(kept, 0.025) };
}

function withInnerCopies(
  sketch: TangleTemplate,
  copies: readonly CopyRequest[],
  nested: NestedLoops,
  offset: number,
): TangleTemplate {
  const source = assignOvers(sketch);
  const ids = sketch.strands.map((s) => s.id);
  for (const c of source) {
    if (c.aStrand === c.bStrand && copies.some((q) => q.outer === c.aStrand)) {
      throw new Error(`strand ${ids[c.aStrand]} crosses itself; doubling it is not built`);
    }
  }
  const d = offset / Math.max(1, sketch.consumes);
  const { polylines } = findCrossings({ ...sketch, overs: [] });
  const exits = withPortExits(sketch, polylines);
  const taken = new Set(ids);
  const newStrands: Strand[] = [...sketch.strands];
  const outerOf: number[] = sketch.strands.map((_, i) => i);
  for (const request of copies) {
    const outer = sketch.strands[request.outer]!;
    const id = `${outer.id}i`;
    if (taken.has(id)) throw new Error(`strand id ${id} is taken`);
    taken.add(id);
    newStrands.push(innerCopy(sketch, exits[request.outer]!, outer, request, d));
    outerOf.push(request.outer);
  }
  const ribbons: Record<string, string> = { ...(sketch.ribbons ?? {}) };
  for (const request of copies) {
    const outerId = ids[request.outer]!;
    const ribbon = ribbons[outerId] ?? outerId;
    ribbons[outerId] = ribbon;
    ribbons[`${outerId}i`] = ribbon;
  }
  const draft: TangleTemplate = { ...sketch, nested, strands: newStrands, overs: [], ribbons };
  validateSketch(draft);
  const found = findCrossings(draft).crossings;
  const newIds = newStrands.map((s) => s.id);
  for (const c of found) {
    if (c.aStrand !== c.bStrand && outerOf[c.aStrand] === outerOf[c.bStrand]) {
      throw new Error(
        `the two copies of strand ${ids[outerOf[c.aStrand]!]} cross near (${fixed3(c.u)}, ${fixed3(c.v)}): no room to double it`,
      );
    }
  }
  const copied = new Set(copies.map((q) => q.outer));
  const expected = source.reduce(
    (sum, c) => sum + (copied.has(c.aStrand) ? 2 : 1) * (copied.has(c.bStrand) ? 2 : 1),
    0,
  );
  if (found.length !== expected) {
    throw new Error(
      `the doubled tile has ${found.length} crossings, its strands ask for ${expected}: no room to double`,
    );
  }
  const indices = pairIndices(draft, found);
  const byNewPair = new Map<string, number[]>();
  found.forEach((c, i) => {
    const key = pairKey(newIds[c.aStrand]!, newIds[c.bStrand]!);
    const list = byNewPair.get(key);
    if (list === undefined) byNewPair.set(key, [i]);
    else list.push(i);
  });
  const overs: OverRule[] = [];
  for (const list of byNewPair.values()) {
    const first = found[list[0]!]!;
    const oa = outerOf[first.aStrand]!;
    const ob = outerOf[first.bStrand]!;
    const lead = Math.min(oa, ob);
    const sourceGroup = source
      .filter((c) => (c.aStrand === oa && c.bStrand === ob) || (c.aStrand === ob && c.bStrand === oa))
      .sort((p, q) => atOn(p, lead) - atOn(q, lead));
    const newGroup = [...list].sort((p, q) => atOnNew(found[p]!, lead, outerOf) - atOnNew(found[q]!, lead, outerOf));
    if (sourceGroup.length !== newGroup.length) {
      const c = found[list[0]!]!;
      throw new Error(
        `${newIds[c.aStrand]} and ${newIds[c.bStrand]} cross ${newGroup.length} times, ${ids[oa]} and ${ids[ob]} ${sourceGroup.length} times: no room to double the strand`,
      );
    }
    newGroup.forEach((ci, k) => {
      const c = found[ci]!;
      const s = sourceGroup[k]!;
      const a = newIds[c.aStrand]!;
      const b = newIds[c.bStrand]!;
      const index = indices[ci]!;
      if (c.aStrand === c.bStrand) {
        overs.push({ a, b, index, over: s.overIsA ? 'a' : 'b' });
        return;
      }
      const overOuter = s.overIsA ? s.aStrand : s.bStrand;
      const overNew = outerOf[c.aStrand] === overOuter ? a : b;
      const [lo, hi] = a <= b ? [a, b] : [b, a];
      overs.push({ a: lo, b: hi, index, over: overNew === lo ? 'a' : 'b' });
    });
  }
  const result: TangleTemplate = { ...draft, overs };
  assignOvers(result);
  return result;
}

function atOn(c: SignedCrossing, strand: number): number {
  return c.aStrand === strand ? c.aAt : c.bAt;
}

function atOnNew(
  c: { aStrand: number; bStrand: number; aAt: number; bAt: number },
  strand: number,
  outerOf: readonly number[],
): number {
  return outerOf[c.aStrand] === strand ? c.aAt : c.bAt;
}
