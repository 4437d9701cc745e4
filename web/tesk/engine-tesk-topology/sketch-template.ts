// From a sketch to a yarn template: port exits at right angles, lift bumps at crossings,
// control points every second polyline sample, and a check that the extracted template
// still realises the sketch's tangle.
import { canonicalFrom, canonicalTangle, RankTables, tangleFingerprint } from './canonical.ts';
import { assignOversTo, crossingsOf, findCrossings, signOf, strandPolyline } from './crossings.ts';
import { hermitePoint } from './hermite.ts';
import { fixed3, round4 } from './numbers.ts';
import { inwardNormal, portEdge, portLocation } from './ports.ts';
import {
  DEFAULT_STYLE,
  type Point2,
  type SignedCrossing,
  type SketchStyle,
  type StyleOverride,
  type TangleTemplate,
  type TemplateSegment,
  type YarnTemplate,
} from './tangle-types.ts';

export const CACHE_LIMIT = 300;

/** A map emptied when it passes the cache limit. */
export class BoundedCache<V> {
  private readonly entries = new Map<string, V>();

  get(key: string): V | undefined {
    return this.entries.get(key);
  }

  set(key: string, value: V): void {
    if (this.entries.size >= CACHE_LIMIT) this.entries.clear();
    this.entries.set(key, value);
  }

  delete(key: string): void {
    this.entries.delete(key);
  }

  keys(): IterableIterator<string> {
    return this.entries.keys();
  }

  clear(): void {
    this.entries.clear();
  }

  get size(): number {
    return this.entries.size;
  }
}

export function resolveStyle(sketch: TangleTemplate, override?: StyleOverride | null): SketchStyle {
  const style = { ...DEFAULT_STYLE, ...(override ?? {}) };
  if (sketch.crossingClearance !== undefined) style.crossingClearance = sketch.crossingClearance;
  if (sketch.zHalfWidth !== undefined) style.zHalfWidth = sketch.zHalfWidth;
  return style;
}

/** Reshapes the start of a polyline so it leaves its port along the edge's inward normal. */
function exitStart(line: [number, number][], normal: Point2): void {
  if (line.length < 6) return;
  let arc = 0;
  let j = -1;
  for (let i = 1; i <= line.length - 3; i++) {
    arc += Math.hypot(line[i]![0] - line[i - 1]![0], line[i]![1] - line[i - 1]![1]);
    if (arc >= 0.08) {
      j = i;
      break;
    }
  }
  if (j < 3) return;
  const port = line[0]!;
  const target = line[j]!;
  const chord = Math.hypot(target[0] - port[0], target[1] - port[1]);
  if (chord <= 1e-6) return;
  const next = line[j + 1]!;
  const dx = next[0] - target[0];
  const dy = next[1] - target[1];
  const len = Math.hypot(dx, dy) || 1;
  const ta: Point2 = [normal[0] * chord, normal[1] * chord];
  const tb: Point2 = [(dx / len) * chord, (dy / len) * chord];
  for (let i = 1; i < j; i++) line[i] = hermitePoint(port, target, ta, tb, i / j) as [number, number];
}

/** Polylines with port exits applied at both ends. */
export function withPortExits(sketch: TangleTemplate, polylines: readonly [number, number][][]): [number, number][][] {
  return polylines.map((source, si) => {
    const strand = sketch.strands[si]!;
    const line = source.map((p): [number, number] => [p[0], p[1]]);
    exitStart(line, inwardNormal(portEdge(strand.from)));
    line.reverse();
    exitStart(line, inwardNormal(portEdge(strand.to)));
    line.reverse();
    return line;
  });
}

export function cumulativeArc(line: readonly Point2[]): number[] {
  const arc = [0];
  for (let i = 1; i < line.length; i++) {
    arc.push(arc[i - 1]! + Math.hypot(line[i]![0] - line[i - 1]![0], line[i]![1] - line[i - 1]![1]));
  }
  return arc;
}

function arcAt(arc: readonly number[], at: number): number {
  const i = Math.min(Math.floor(at), arc.length - 2);
  const f = at - i;
  return arc[i]! + (arc[i + 1]! - arc[i]!) * f;
}

interface Bump {
  readonly at: number;
  readonly sign: 1 | -1;
  readonly other: number;
}

function liftAt(
  s: number,
  strand: number,
  bumps: readonly Bump[],
  style: SketchStyle,
  ribbonOf: ((strand: number) => string) | null,
): number {
  const contribution = (b: Bump) => {
    const d = Math.abs(s - b.at);
    return d < style.zHalfWidth
      ? b.sign * style.crossingClearance * 0.5 * (1 + Math.cos((Math.PI * d) / style.zHalfWidth))
      : 0;
  };
  let total = 0;
  if (ribbonOf === null) {
    for (const b of bumps) total += contribution(b);
  } else {
    const perStrand = new Map<number, number>();
    for (const b of bumps) {
      if (b.other === strand) total += contribution(b);
      else perStrand.set(b.other, (perStrand.get(b.other) ?? 0) + contribution(b));
    }
    const perRibbon = new Map<string, number>();
    for (const [other, value] of perStrand) {
      const ribbon = ribbonOf(other);
      const best = perRibbon.get(ribbon);
      if (best === undefined || Math.abs(value) > Math.abs(best)) perRibbon.set(ribbon, value);
    }
    for (const value of perRibbon.values()) total += value;
  }
  return Math.max(-style.crossingClearance, Math.min(style.crossingClearance, total));
}

function ribbonLookup(sketch: TangleTemplate): ((strand: number) => string) | null {
  const ribbons = sketch.ribbons;
  if (ribbons === undefined) return null;
  return (strand) => {
    const id = sketch.strands[strand]!.id;
    return ribbons[id] ?? `#${id}`;
  };
}

/** The template of a sketch under a style, without caching. */
export function computeTemplate(
  sketch: TangleTemplate,
  override?: StyleOverride | null,
  ranks = new RankTables(),
): YarnTemplate {
  const style = resolveStyle(sketch, override);
  const canonical = canonicalTangle(sketch, ranks);
  const { crossings: raw, polylines } = findCrossings(sketch);
  const crossings = assignOversTo(sketch, raw);
  const lines = withPortExits(sketch, polylines);
  const arcs = lines.map(cumulativeArc);
  const bumps = sketch.strands.map(() => [] as Bump[]);
  for (const c of crossings) {
    bumps[c.aStrand]!.push({ at: arcAt(arcs[c.aStrand]!, c.aAt), sign: c.overIsA ? 1 : -1, other: c.bStrand });
    bumps[c.bStrand]!.push({ at: arcAt(arcs[c.bStrand]!, c.bAt), sign: c.overIsA ? -1 : 1, other: c.aStrand });
  }
  const ribbonOf = ribbonLookup(sketch);
  const segments = sketch.strands.map((strand, si): TemplateSegment => {
    const line = lines[si]!;
    const arc = arcs[si]!;
    const controlPoints = [];
    for (let i = 2; i < line.length - 1; i += 2) {
      const z = liftAt(arc[i]!, si, bumps[si]!, style, ribbonOf);
      controlPoints.push({ u: round4(line[i]![0]), v: round4(line[i]![1]), z: round4(z) });
    }
    return { start: portLocation(sketch, strand.from), end: portLocation(sketch, strand.to), controlPoints };
  });
  checkRealisation(sketch, segments, tangleFingerprint(canonical), canonical.signs.length, ranks);
  return { segments };
}

function checkRealisation(
  sketch: TangleTemplate,
  segments: readonly TemplateSegment[],
  expected: string,
  expectedCount: number,
  ranks: RankTables,
): void {
  const rebuilt: TangleTemplate = {
    ...sketch,
    overs: [],
    strands: sketch.strands.map((s, i) => ({
      ...s,
      points: segments[i]!.controlPoints.map((p): Point2 => [p.u, p.v]),
    })),
  };
  const samples = 6;
  const polylines = rebuilt.strands.map((s) => strandPolyline(rebuilt, s, samples));
  const raw = crossingsOf(rebuilt, polylines, samples);
  const lifts = segments.map((seg) => [0, ...seg.controlPoints.map((p) => p.z), 0]);
  const liftOf = (strand: number, at: number) => {
    const list = lifts[strand]!;
    return list[Math.max(0, Math.min(list.length - 1, Math.round(at / samples)))]!;
  };
  const signed = raw.map((c): SignedCrossing => {
    const za = liftOf(c.aStrand, c.aAt);
    const zb = liftOf(c.bStrand, c.bAt);
    if (Math.abs(za - zb) <= 1e-6)
      throw new Error(`ambiguous z at extracted crossing (${fixed3(c.u)}, ${fixed3(c.v)})`);
    const overIsA = za > zb;
    return { ...c, overIsA, sign: signOf(c, overIsA), index: 0 };
  });
  const found = tangleFingerprint(canonicalFrom(rebuilt, signed, ranks.rankOf(rebuilt)));
  if (found !== expected) {
    throw new Error(
      `sketch template does not realize the tangle: expected ${expectedCount} crossings (${expected}), extracted ${signed.length} (${found})`,
    );
  }
}

/** Templates per sketch and style, computed once. */
export class TemplateCache {
  private readonly templates = new BoundedCache<YarnTemplate>();
  readonly ranks = new RankTables();

  template(sketch: TangleTemplate, override?: StyleOverride | null): YarnTemplate {
    const key = JSON.stringify(sketch) + JSON.stringify(override ?? null);
    const cached = this.templates.get(key);
    if (cached !== undefined) return cached;
    const template = computeTemplate(sketch, override, this.ranks);
    this.templates.set(key, template);
    return template;
  }

  clear(): void {
    this.templates.clear();
  }
}

/** Template as JSON text with a two-space indent. */
export function templateToJson(template: YarnTemplate): string {
  return JSON.stringify(template, null, 2);
}

export function templateFromJson(text: string): YarnTemplate {
  const data: unknown = JSON.parse(text);
  const segments = (data as { segments?: unknown } | null)?.segments;
  if (!Array.isArray(segments)) throw new Error('Template must have segments array');
  for (const seg of segments) {
    const s = seg as { start?: unknown; end?: unknown; controlPoints?: unknown } | null;
    if (
      s === null ||
      typeof s !== 'object' ||
      s.start === undefined ||
      s.end === undefined ||
      !Array.isArray(s.controlPoints)
    ) {
      throw new Error('Each segment needs start, end, and controlPoints');
    }
  }
  return data as YarnTemplate;
}
