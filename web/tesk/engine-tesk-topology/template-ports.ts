// Where the ends of a template's segments lie, indexed once per template: a composition asks
// for the end at some port of every face, and the faces of one stitch kind share a template.
import type { Edge, PortLocation, TemplateSegment } from './tangle-types.ts';

/** Edges as small numbers, for tables over typed arrays. */
export const EDGE_CODES: Readonly<Record<Edge, number>> = { left: 0, right: 1, bottom: 2, top: 3 };
export const LEFT = 0;
export const RIGHT = 1;
export const BOTTOM = 2;
export const TOP = 3;
const EDGES: readonly Edge[] = ['left', 'right', 'bottom', 'top'];

/** Ends are numbered within the template: 2 * segment + (0 start, 1 end). */
export class TemplatePorts {
  /** Edge code and sub-edge (4 * edgeIndex + code), then the position to four decimals. */
  private readonly exact = new Map<number, Map<number, number>>();
  /** Answers of `near`, by edge code and position asked for. */
  private readonly nearby = new Map<number, Map<number, number>>();
  /** Segments that start and end on the top edge (loops). */
  readonly topLoops: number;
  /** Per end: its port's edge code, sub-edge and position on the edge. Kept per template
   *  rather than per face: a few small tables stay in cache while a composition reads them
   *  for every face. */
  readonly endEdge: Uint8Array;
  readonly endEdgeIndex: Float64Array;
  readonly endParam: Float64Array;
  /** 1 for a segment that starts and ends on the top edge. */
  readonly loop: Uint8Array;

  constructor(private readonly segments: readonly TemplateSegment[]) {
    let loops = 0;
    this.endEdge = new Uint8Array(segments.length * 2);
    this.endEdgeIndex = new Float64Array(segments.length * 2);
    this.endParam = new Float64Array(segments.length * 2);
    this.loop = new Uint8Array(segments.length);
    segments.forEach((segment, s) => {
      // Later entries overwrite earlier ones: of two ends at one port, the later segment's,
      // and of one segment's two, its end.
      this.index(segment.start, 2 * s);
      this.index(segment.end, 2 * s + 1);
      if (segment.start.edge === 'top' && segment.end.edge === 'top') {
        loops++;
        this.loop[s] = 1;
      }
    });
    this.topLoops = loops;
  }

  private index(location: PortLocation, end: number): void {
    this.endEdge[end] = EDGE_CODES[location.edge];
    this.endEdgeIndex[end] = location.edgeIndex;
    this.endParam[end] = location.param;
    if (!Number.isInteger(location.edgeIndex)) return;
    const key = 4 * location.edgeIndex + EDGE_CODES[location.edge];
    const at = Math.round(location.param * 1e4);
    if (Number.isNaN(at)) return;
    let list = this.exact.get(key);
    if (list === undefined) this.exact.set(key, (list = new Map()));
    list.set(at, end);
  }

  /** The end at a port, matched by edge, sub-edge and position to four decimals, or -1. */
  at(edge: Edge, edgeIndex: number, param: number): number {
    return this.atCode(EDGE_CODES[edge], edgeIndex, param);
  }

  /** `at` for an edge given by its code (see EDGE_CODES). */
  atCode(code: number, edgeIndex: number, param: number): number {
    if (!Number.isInteger(edgeIndex)) return this.scanAt(EDGES[code]!, edgeIndex, param);
    return this.exact.get(4 * edgeIndex + code)?.get(Math.round(param * 1e4)) ?? -1;
  }

  /** `at` for a sub-edge number no template uses, by walking the segments. */
  private scanAt(edge: Edge, edgeIndex: number, param: number): number {
    const at = Math.round(param * 1e4);
    const here = (loc: PortLocation) =>
      loc.edge === edge && loc.edgeIndex === edgeIndex && Math.round(loc.param * 1e4) === at;
    for (let s = this.segments.length - 1; s >= 0; s--) {
      if (here(this.segments[s]!.end)) return 2 * s + 1;
      if (here(this.segments[s]!.start)) return 2 * s;
    }
    return -1;
  }

  /** The first end (segments in order, a start before its end) on an edge within 1e-6 of a
   *  position, any sub-edge, or -1. */
  near(edge: Edge, param: number): number {
    const code = EDGE_CODES[edge];
    let answers = this.nearby.get(code);
    if (answers === undefined) this.nearby.set(code, (answers = new Map()));
    let end = answers.get(param);
    if (end === undefined) {
      end = -1;
      for (let s = 0; s < this.segments.length && end < 0; s++) {
        const seg = this.segments[s]!;
        if (seg.start.edge === edge && Math.abs(seg.start.param - param) < 1e-6) end = 2 * s;
        else if (seg.end.edge === edge && Math.abs(seg.end.param - param) < 1e-6) end = 2 * s + 1;
      }
      answers.set(param, end);
    }
    return end;
  }
}

const indexed = new WeakMap<readonly TemplateSegment[], TemplatePorts>();

/** The port index of a template's segments, made on first use. */
export function templatePorts(segments: readonly TemplateSegment[]): TemplatePorts {
  let ports = indexed.get(segments);
  if (ports === undefined) indexed.set(segments, (ports = new TemplatePorts(segments)));
  return ports;
}
