// Yarn the faces' templates do not draw, added after the walk as chains of their own: the
// turn at the selvedge from one pass to the next, and the skip along a course over stitches
// that carry no working yarn.
import type { Composition, TurningSettings, YarnSpan } from './composition-types.ts';
import type { Vec3 } from './face-geometry.ts';
import type { FaceNeighbours } from './face-neighbours.ts';
import { length3, PointChain } from './point-chain.ts';
import type { PortTable } from './port-table.ts';
import type { PassContinuation } from './stitch-passes.ts';

const dist = (a: Vec3, b: Vec3) => length3(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

/** Whether a face has its working yarn's port on a side edge. */
const hasWorkingPort = (table: PortTable, f: number, edge: 'left' | 'right') => table.endAt(f, edge, 0.3) !== null;

/** Where a face's working yarn leaves or enters it on a side edge. */
const workingPort = (table: PortTable, f: number, edge: 'left' | 'right') => table.endPoint(table.endAt(f, edge, 0.3)!);

/** Adds a chain of one span. */
function single(out: Composition, points: Vec3[], span: YarnSpan, key: string): void {
  const chain = new PointChain(points.length);
  const index = out.spans.length;
  out.spans.push(span);
  out.groupKeys.push(key);
  for (const p of points) chain.push(p, index);
  out.chains.push(chain);
}

function edgeSpan(table: PortTable, face: number, points: Vec3[], kind: 'selvedgeTurn' | 'courseSkip'): YarnSpan {
  let drawn = 0;
  for (let i = 1; i < points.length; i++) drawn += dist(points[i - 1]!, points[i]!);
  const f = table.faces[face]!;
  return {
    faceIdx: face,
    stitchId: f.stitchId,
    heightScale: f.heightScale ?? 1,
    selvedgeTurn: kind === 'selvedgeTurn',
    courseSkip: kind === 'courseSkip',
    connector: false,
    drawnLength: drawn,
    chordLength: dist(points[0]!, points[points.length - 1]!),
    rowMin: f.row,
    rowMax: f.row,
  };
}

export interface TurnInput {
  readonly table: PortTable;
  readonly neighbours: FaceNeighbours;
  readonly continuations: readonly PassContinuation[];
  readonly turning: TurningSettings;
  readonly r: number;
}

/** Turns from each pass to the one it goes on to, bowed outwards at the selvedge (flat
 *  fabric only: a round one goes on along its seam). */
export function addSelvedgeTurns(input: TurnInput, out: Composition): void {
  const { table, neighbours, continuations, turning, r } = input;
  const faces = table.faces;
  const { rows, rowNumbers } = neighbours;
  const slideChart = continuations.includes('slide');
  const turnChart = continuations.includes('mid-course-turn');
  const lastRow = rowNumbers[rowNumbers.length - 1]!;
  const controls = [...turning.controlPoints].sort((a, b) => a.t - b.t);
  const hasMiddle = controls.some((c) => Math.abs(c.t - 0.5) <= 0.01);
  for (const p of rowNumbers) {
    if (p === lastRow) continue;
    const q = slideChart && !(p === 0 && continuations[0] === 'selvedge-turn') ? p + 2 : p + 1;
    if (q > lastRow) continue;
    const rowP = rows.get(p)!;
    const rowQ = rows.get(q);
    if (rowQ === undefined) throw new Error(`pass ${p} goes on to pass ${q}, which has no faces`);
    const midCourse = continuations[p] === 'mid-course-turn';
    const castOn = faces[rowP[0]!]!.stitchId === 'co';
    let rightEdge: boolean;
    if (midCourse) rightEdge = faces[rowP[0]!]!.side === 'WS';
    else if (castOn) rightEdge = faces[rowQ[0]!]!.side === 'WS';
    else rightEdge = faces[rowP[0]!]!.side === 'RS';
    if (turnChart && !midCourse) rightEdge = !rightEdge;
    const edge = rightEdge ? 'right' : 'left';
    // The face nearest the turning edge that carries the working yarn there.
    const find = (list: readonly number[], row: number) => {
      const step = rightEdge ? -1 : 1;
      for (let k = rightEdge ? list.length - 1 : 0; k >= 0 && k < list.length; k += step) {
        if (hasWorkingPort(table, list[k]!, edge)) return list[k]!;
      }
      throw new Error(`row ${row} has no face carrying a working-yarn port at ${edge}@0.3`);
    };
    const exitFace = find(rowP, p);
    const entryFace = find(rowQ, q);
    const P = workingPort(table, exitFace, edge);
    const Q = workingPort(table, entryFace, edge);
    const s = rightEdge ? 1 : -1;
    const k = !slideChart || castOn ? 0 : continuations[p] === 'slide' ? 2 : -2;
    const points: Vec3[] = [P];
    let inserted = hasMiddle;
    const middlePoint = (): Vec3 => [
      (P[0] + Q[0]) / 2 + s * turning.arcOffsetMultiplier * r,
      (P[1] + Q[1]) / 2,
      (P[2] + Q[2]) / 2 + k * r,
    ];
    for (const c of controls) {
      if (!inserted && c.t > 0.5) {
        points.push(middlePoint());
        inserted = true;
      }
      points.push([
        P[0] + (Q[0] - P[0]) * c.t + s * c.offsetMultiplier * r,
        P[1] + (Q[1] - P[1]) * c.t,
        P[2] + (Q[2] - P[2]) * c.t + (c.z + k) * r,
      ]);
    }
    if (!inserted) points.push(middlePoint());
    points.push(Q);
    single(out, points, edgeSpan(table, exitFace, points, 'selvedgeTurn'), `turn:${p}`);
  }
}

/** Skips along each course from the last face that hands the working yarn on to the next
 *  that takes it, over two or more faces between that carry none. */
export function addCourseSkips(table: PortTable, neighbours: FaceNeighbours, out: Composition): void {
  for (const p of neighbours.rowNumbers) {
    const list = neighbours.rows.get(p)!;
    let remembered = -1;
    list.forEach((f, place) => {
      if (hasWorkingPort(table, f, 'left')) {
        if (remembered >= 0 && place - remembered >= 2) {
          const from = list[remembered]!;
          const points = [workingPort(table, from, 'right'), workingPort(table, f, 'left')];
          single(out, points, edgeSpan(table, from, points, 'courseSkip'), `skip:${p}:${place}`);
        }
        remembered = -1;
      }
      if (hasWorkingPort(table, f, 'right')) remembered = place;
    });
  }
}
