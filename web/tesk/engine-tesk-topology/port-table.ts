// The segment ends of a composition and how they link: every segment of every face numbered
// once, its ends' ports in typed arrays, the end each end is paired with, the connector path
// between paired ends and the ports moved off their template's place. Later phases link and
// unlink ends through it; the chain walk reads it.
import { FaceFrame, unitOr, type Vec3 } from './face-geometry.ts';
import type { MeshFace } from './mesh-types.ts';
import { segmentPolyline } from './segment-polyline.ts';
import type { Edge, PortLocation, TemplateSegment } from './tangle-types.ts';
import { templatePorts, type TemplatePorts } from './template-ports.ts';

/**
 * Segment g is segBase[face] + its index on the face; its ends are 2 g (start) and 2 g + 1
 * (end).
 */
export class PortTable {
  readonly segBase: Int32Array;
  readonly segFace: Int32Array;
  readonly segIndex: Int32Array;
  /** Each segment's template segment. */
  readonly segments: readonly TemplateSegment[];
  /** The end each end is paired with, or -1. */
  readonly pairedEnd: Int32Array;
  /** Per face, its template's port index, which also holds its ends' ports. */
  readonly portsOf: readonly TemplatePorts[];
  readonly frames: readonly FaceFrame[];
  /** Interior points of the connector leaving an end, oriented from it to its partner. Few
   *  ends have one: a flag per end spares the walk a map lookup at every other. */
  private readonly paths = new Map<number, readonly Vec3[]>();
  private readonly hasPath: Uint8Array;
  /** Points of all connector paths held: with the segments' points, a bound on a walk's. */
  private pathPoints = 0;
  /** Ports moved off their template's place, by end, with a flag per end as for paths. */
  private readonly overrides = new Map<number, Vec3>();
  private readonly hasOverride: Uint8Array;
  /** Where each segment's points would start in one run of all of them. */
  readonly lineStart: Int32Array;
  /** The polyline drawLine last drew. */
  readonly line: Float64Array;

  constructor(
    readonly faces: readonly MeshFace[],
    readonly segmentsOf: readonly (readonly TemplateSegment[])[],
    positions: ArrayLike<number>,
    private readonly r: number,
  ) {
    const at = (node: number): Vec3 => [positions[node * 3]!, positions[node * 3 + 1]!, positions[node * 3 + 2]!];
    this.portsOf = segmentsOf.map(templatePorts);
    // The corners and normal of every face in one table.
    const frameTable = new Float64Array(faces.length * FaceFrame.TABLE_STRIDE);
    this.frames = faces.map((face, f) => new FaceFrame(face, at, frameTable, f * FaceFrame.TABLE_STRIDE, positions));
    const segBase = new Int32Array(faces.length + 1);
    for (let f = 0; f < faces.length; f++) segBase[f + 1] = segBase[f]! + segmentsOf[f]!.length;
    const count = segBase[faces.length]!;
    const segFace = new Int32Array(count);
    const segIndex = new Int32Array(count);
    // Filled in order by push: an array made at its full length is kept as a dictionary once
    // large, and a large chart has some hundred thousand segments.
    const segments: TemplateSegment[] = [];
    const lineStart = new Int32Array(count + 1);
    let longest = 0;
    for (let f = 0; f < faces.length; f++) {
      const list = segmentsOf[f]!;
      for (let s = 0, g = segBase[f]!; s < list.length; s++, g++) {
        const segment = list[s]!;
        segFace[g] = f;
        segIndex[g] = s;
        segments.push(segment);
        const points = segment.controlPoints.length + 2;
        lineStart[g + 1] = lineStart[g]! + points;
        longest = Math.max(longest, points);
      }
    }
    this.segBase = segBase;
    this.segFace = segFace;
    this.segIndex = segIndex;
    this.segments = segments;
    this.lineStart = lineStart;
    this.line = new Float64Array(longest * 3);
    this.pairedEnd = new Int32Array(count * 2).fill(-1);
    this.hasPath = new Uint8Array(count * 2);
    this.hasOverride = new Uint8Array(count * 2);
  }

  get segmentCount(): number {
    return this.segFace.length;
  }

  endId(face: number, seg: number, which: 0 | 1): number {
    return (this.segBase[face]! + seg) * 2 + which;
  }

  /** The end of a face's segment at a port, matched by edge code, sub-edge and position to
   *  four decimals (of two ends at one port, the later segment's), or -1. */
  portEnd(face: number, edge: number, edgeIndex: number, param: number): number {
    const end = this.portsOf[face]!.atCode(edge, edgeIndex, param);
    return end < 0 ? -1 : this.segBase[face]! * 2 + end;
  }

  /** The first end on a face's edge within 1e-6 of a position, or null. */
  endAt(face: number, edge: Edge, param: number): number | null {
    const end = this.portsOf[face]!.near(edge, param);
    return end < 0 ? null : this.segBase[face]! * 2 + end;
  }

  locationOfEnd(id: number): PortLocation {
    const seg = this.segments[id >> 1]!;
    return (id & 1) === 0 ? seg.start : seg.end;
  }

  pair(a: number, b: number, path?: readonly Vec3[]): void {
    this.pairedEnd[a] = b;
    this.pairedEnd[b] = a;
    this.setPath(a, undefined);
    this.setPath(b, undefined);
    if (path !== undefined) {
      this.setPath(a, path);
      this.setPath(b, [...path].reverse());
    }
  }

  unpair(a: number): void {
    this.pairedEnd[a] = -1;
    this.setPath(a, undefined);
  }

  private setPath(end: number, path: readonly Vec3[] | undefined): void {
    if (this.hasPath[end] === 1) {
      this.pathPoints -= this.paths.get(end)!.length;
      this.paths.delete(end);
      this.hasPath[end] = 0;
    }
    if (path !== undefined) {
      this.pathPoints += path.length;
      this.paths.set(end, path);
      this.hasPath[end] = 1;
    }
  }

  /** The connector path leaving an end, if its pairing has one. */
  pathFrom(end: number): readonly Vec3[] | undefined {
    return this.hasPath[end] === 1 ? this.paths.get(end) : undefined;
  }

  /** Points a walk of every segment and connector path writes at most. */
  pointBound(): number {
    return this.lineStart[this.segmentCount]! + this.pathPoints;
  }

  /** Moves a port off its template's place; set every override before drawing any line. */
  override(end: number, point: Vec3): void {
    this.overrides.set(end, point);
    this.hasOverride[end] = 1;
  }

  private overrideAt(end: number): Vec3 | undefined {
    return this.hasOverride[end] === 1 ? this.overrides.get(end) : undefined;
  }

  /** Where an end lies: its override, or its port on its face. */
  endPoint(id: number): Vec3 {
    return this.overrideAt(id) ?? this.frames[this.segFace[id >> 1]!]!.portPoint(this.locationOfEnd(id));
  }

  /** Draws segment g's polyline into `line`; returns its point count. */
  drawLine(g: number): number {
    segmentPolyline(
      this.frames[this.segFace[g]!]!,
      this.segments[g]!,
      this.r,
      this.overrideAt(g * 2),
      this.overrideAt(g * 2 + 1),
      this.line,
      0,
    );
    return this.lineStart[g + 1]! - this.lineStart[g]!;
  }

  /** Direction of travel at an end: arriving when it is the segment's end, leaving at a start. */
  directionAt(id: number, leaving: boolean): Vec3 {
    const w = id & 1;
    const n = this.drawLine(id >> 1);
    const line = this.line;
    const [i, j] = w === 0 ? [0, 1] : [n - 2, n - 1];
    const d: Vec3 = [
      line[j * 3]! - line[i * 3]!,
      line[j * 3 + 1]! - line[i * 3 + 1]!,
      line[j * 3 + 2]! - line[i * 3 + 2]!,
    ];
    const dir = unitOr(d, [0, 0, 0]);
    // At a start the polyline leaves; at an end it arrives.
    const forward = w === 0 ? leaving : !leaving;
    return forward ? dir : [-dir[0], -dir[1], -dir[2]];
  }
}
