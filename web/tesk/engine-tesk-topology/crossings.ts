// Strand polylines, crossing detection on a grid and over/under assignment from the sketch's
// rules.
import { fixed3 } from './numbers.ts';
import { sketchPortPosition } from './ports.ts';
import type { Crossing, OverRule, Point2, SignedCrossing, Strand, TangleTemplate } from './tangle-types.ts';

const GRID = 32;

/** Uniform Catmull-Rom through the control points, n samples per span, last point appended. */
export function catmullRom(control: readonly Point2[], n: number): [number, number][] {
  const out: [number, number][] = [];
  const k = control.length;
  for (let i = 0; i + 1 < k; i++) {
    const p1 = control[i]!;
    const p2 = control[i + 1]!;
    const p0 = control[i - 1] ?? p1;
    const p3 = control[i + 2] ?? p2;
    for (let s = 0; s < n; s++) {
      const t = s / n;
      const t2 = t * t;
      const t3 = t2 * t;
      const at = (c: 0 | 1) =>
        0.5 *
        (2 * p1[c] +
          (p2[c] - p0[c]) * t +
          (2 * p0[c] - 5 * p1[c] + 4 * p2[c] - p3[c]) * t2 +
          (3 * p1[c] - p0[c] - 3 * p2[c] + p3[c]) * t3);
      out.push([at(0), at(1)]);
    }
  }
  const last = control[k - 1]!;
  out.push([last[0], last[1]]);
  return out;
}

export function strandControl(sketch: TangleTemplate, strand: Strand): Point2[] {
  return [sketchPortPosition(sketch, strand.from), ...strand.points, sketchPortPosition(sketch, strand.to)];
}

export function strandPolyline(sketch: TangleTemplate, strand: Strand, samples = 24): [number, number][] {
  return catmullRom(strandControl(sketch, strand), samples);
}

export interface CrossingScan {
  readonly crossings: Crossing[];
  readonly polylines: [number, number][][];
}

interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

function segmentBox(p: Point2, q: Point2): Box {
  return { x0: Math.min(p[0], q[0]), y0: Math.min(p[1], q[1]), x1: Math.max(p[0], q[0]), y1: Math.max(p[1], q[1]) };
}

function boxesTouch(a: Box, b: Box): boolean {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

function unit(dx: number, dy: number): Point2 {
  const len = Math.hypot(dx, dy);
  if (!(len > 0)) throw new Error('degenerate direction at crossing');
  return [dx / len, dy / len];
}

/** Crossings of a sketch's strands, with their polylines. */
export function findCrossings(sketch: TangleTemplate, samples = 24): CrossingScan {
  const polylines = sketch.strands.map((s) => strandPolyline(sketch, s, samples));
  return { crossings: crossingsOf(sketch, polylines, samples), polylines };
}

export function crossingsOf(sketch: TangleTemplate, polylines: readonly Point2[][], samples: number): Crossing[] {
  const boxes = polylines.map((line) => line.slice(1).map((q, i) => segmentBox(line[i]!, q)));
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const line of polylines) {
    for (const [x, y] of line) {
      x0 = Math.min(x0, x);
      y0 = Math.min(y0, y);
      x1 = Math.max(x1, x);
      y1 = Math.max(y1, y);
    }
  }
  if (!Number.isFinite(x0)) return [];
  const width = Math.max(x1 - x0, 1e-9);
  const height = Math.max(y1 - y0, 1e-9);
  const cellX = (x: number) => Math.min(GRID - 1, Math.max(0, Math.floor(((x - x0) / width) * GRID)));
  const cellY = (y: number) => Math.min(GRID - 1, Math.max(0, Math.floor(((y - y0) / height) * GRID)));
  // Per strand: grid cell -> segment indices touching it.
  const cells = boxes.map((segs) => {
    const grid = new Map<number, number[]>();
    segs.forEach((b, i) => {
      for (let cy = cellY(b.y0); cy <= cellY(b.y1); cy++) {
        for (let cx = cellX(b.x0); cx <= cellX(b.x1); cx++) {
          const key = cy * GRID + cx;
          const list = grid.get(key);
          if (list === undefined) grid.set(key, [i]);
          else list.push(i);
        }
      }
    });
    return grid;
  });

  const found: Crossing[] = [];
  const stamps = boxes.map((segs) => new Int32Array(segs.length).fill(-1));
  let stamp = 0;
  for (let k = 0; k < polylines.length; k++) {
    for (let f = k; f < polylines.length; f++) {
      const lineA = polylines[k]!;
      const lineB = polylines[f]!;
      const marks = stamps[f]!;
      const pairStart = found.length;
      for (let x = 0; x < boxes[k]!.length; x++) {
        stamp++;
        const box = boxes[k]![x]!;
        const candidates: number[] = [];
        for (let cy = cellY(box.y0); cy <= cellY(box.y1); cy++) {
          for (let cx = cellX(box.x0); cx <= cellX(box.x1); cx++) {
            for (const y of cells[f]!.get(cy * GRID + cx) ?? []) {
              if (marks[y] === stamp) continue;
              marks[y] = stamp;
              if (k === f && y < x + samples) continue;
              candidates.push(y);
            }
          }
        }
        candidates.sort((a, b) => a - b);
        for (const y of candidates) {
          if (!boxesTouch(box, boxes[f]![y]!)) continue;
          const hit = intersect(lineA[x]!, lineA[x + 1]!, lineB[y]!, lineB[y + 1]!);
          if (hit === null) continue;
          const [s, t, u, v] = hit;
          // A crossing at a shared segment end is found twice; only this pair's crossings can match.
          let duplicate = false;
          for (let i = pairStart; i < found.length && !duplicate; i++) {
            const c = found[i]!;
            duplicate = Math.abs(c.aArc - x) <= 1 && Math.abs(c.bArc - y) <= 1 && Math.hypot(c.u - u, c.v - v) <= 0.02;
          }
          if (duplicate) continue;
          const aDir = unit(lineA[x + 1]![0] - lineA[x]![0], lineA[x + 1]![1] - lineA[x]![1]);
          const bDir = unit(lineB[y + 1]![0] - lineB[y]![0], lineB[y + 1]![1] - lineB[y]![1]);
          if (Math.abs(aDir[0] * bDir[1] - aDir[1] * bDir[0]) < 0.05) {
            const a = sketch.strands[k]!.id;
            const b = sketch.strands[f]!.id;
            throw new Error(`tangent crossing between ${a} and ${b} near (${fixed3(u)}, ${fixed3(v)})`);
          }
          found.push({ u, v, aStrand: k, bStrand: f, aArc: x, bArc: y, aAt: x + s, bAt: y + t, aDir, bDir });
        }
      }
    }
  }
  checkPortClearance(sketch, found);
  return found;
}

function checkPortClearance(sketch: TangleTemplate, crossings: readonly Crossing[]): void {
  if (crossings.length === 0) return;
  const ends: [string, Point2][] = [];
  for (const strand of sketch.strands) {
    ends.push(
      [strand.from, sketchPortPosition(sketch, strand.from)],
      [strand.to, sketchPortPosition(sketch, strand.to)],
    );
  }
  for (const c of crossings) {
    for (const [port, [pu, pv]] of ends) {
      if (Math.hypot(c.u - pu, c.v - pv) < 0.03) {
        throw new Error(`crossing too close to port ${port} at (${fixed3(c.u)}, ${fixed3(c.v)})`);
      }
    }
  }
}

/** Parameters and point where two segments cross, or null (parallel segments never cross). */
function intersect(p: Point2, p2: Point2, q: Point2, q2: Point2): [number, number, number, number] | null {
  const rx = p2[0] - p[0];
  const ry = p2[1] - p[1];
  const sx = q2[0] - q[0];
  const sy = q2[1] - q[1];
  const denom = rx * sy - ry * sx;
  if (denom === 0) return null;
  const qpx = q[0] - p[0];
  const qpy = q[1] - p[1];
  const t = (qpx * sy - qpy * sx) / denom;
  const u = (qpx * ry - qpy * rx) / denom;
  if (t < 0 || t > 1 || u < 0 || u > 1) return null;
  return [t, u, p[0] + t * rx, p[1] + t * ry];
}

export function pairKey(a: string, b: string): string {
  return a <= b ? `${a}|${b}` : `${b}|${a}`;
}

/** Crossings grouped by strand-id pair, each group ordered by aAt then bAt; returns each
 *  crossing's index within its group, in the input order. */
export function pairIndices(sketch: TangleTemplate, crossings: readonly Crossing[]): number[] {
  const groups = new Map<string, number[]>();
  crossings.forEach((c, i) => {
    const key = pairKey(sketch.strands[c.aStrand]!.id, sketch.strands[c.bStrand]!.id);
    const list = groups.get(key);
    if (list === undefined) groups.set(key, [i]);
    else list.push(i);
  });
  const index = new Array<number>(crossings.length).fill(0);
  for (const list of groups.values()) {
    list.sort((i, j) => crossings[i]!.aAt - crossings[j]!.aAt || crossings[i]!.bAt - crossings[j]!.bAt);
    list.forEach((ci, rank) => (index[ci] = rank));
  }
  return index;
}

export function signOf(c: Crossing, overIsA: boolean): 1 | -1 {
  const over = overIsA ? c.aDir : c.bDir;
  const under = overIsA ? c.bDir : c.aDir;
  return under[0] * over[1] - under[1] * over[0] > 0 ? 1 : -1;
}

/** Crossings with their over strand taken from the sketch's rules. */
export function assignOversTo(sketch: TangleTemplate, crossings: readonly Crossing[]): SignedCrossing[] {
  const indices = pairIndices(sketch, crossings);
  const used = new Array<boolean>(sketch.overs.length).fill(false);
  const ids = sketch.strands.map((s) => s.id);
  const result = crossings.map((c, i): SignedCrossing => {
    const a = ids[c.aStrand]!;
    const b = ids[c.bStrand]!;
    const index = indices[i]!;
    const key = pairKey(a, b);
    const ruleAt = sketch.overs.findIndex((r, ri) => !used[ri] && r.index === index && pairKey(r.a, r.b) === key);
    if (ruleAt < 0) {
      const [lo, hi] = a <= b ? [a, b] : [b, a];
      throw new Error(
        `no over/under rule for crossing ${index} of pair ${lo}|${hi} at (${fixed3(c.u)}, ${fixed3(c.v)})`,
      );
    }
    used[ruleAt] = true;
    const rule: OverRule = sketch.overs[ruleAt]!;
    const overIsA = a === b ? rule.over === 'a' : (rule.over === 'a' ? rule.a : rule.b) === a;
    return { ...c, overIsA, sign: signOf(c, overIsA), index };
  });
  const left = sketch.overs.filter((_, i) => !used[i]);
  if (left.length > 0) throw new Error(`over/under rules matched no crossing: ${JSON.stringify(left)}`);
  return result;
}

export function assignOvers(sketch: TangleTemplate): SignedCrossing[] {
  return assignOversTo(sketch, findCrossings(sketch).crossings);
}
