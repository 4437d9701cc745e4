// Links made across a face's side edge before the walk: a bind-off loop sent through its
// receiving neighbour, along the reach fragment that neighbour's composite drew, and the
// cinch drawstring's second lap joined at the seam.
import type { FaceNeighbours } from './face-neighbours.ts';
import { isBindOff, type FaceSegments } from './face-segments.ts';
import type { PortTable } from './port-table.ts';
import type { ReachSide, TemplateSegment } from './tangle-types.ts';

const near = (a: number, b: number) => Math.abs(a - b) < 1e-6;

export function sendBindOffs(
  table: PortTable,
  neighbours: FaceNeighbours,
  { receivers, composites }: FaceSegments,
  r: number,
): void {
  const faces = table.faces;
  faces.forEach((face, i) => {
    if (!isBindOff(face)) return;
    const target = face.stitchId === 'bol' ? neighbours.left[i]! : neighbours.right[i]!;
    const side: ReachSide = face.stitchId === 'bol' ? 'right' : 'left';
    if (!receivers.has(target)) {
      throw new Error(`face ${target} receives a reach from ${face.stitchId} but was not resolved as a receiver`);
    }
    const composite = composites.get(target);
    const edge = face.stitchId === 'bol' ? 'left' : 'right';
    const doubled = (face.tangleId ?? face.stitchId) !== face.stitchId;
    const pairsOf: [number, number, TemplateSegment | undefined][] = [[0.8, 0.92, composite?.frag[side]]];
    if (doubled) pairsOf.push([0.84, 0.88, composite?.fragInner[side]]);
    for (const [p1, p2, fragment] of pairsOf) {
      const out = table.endAt(i, edge, p1);
      const back = table.endAt(i, edge, p2);
      if (out === null || back === null)
        throw new Error(`${face.stitchId} at face ${i} is missing a sending port on its ${edge} edge`);
      if (fragment === undefined) {
        table.pair(out, back);
        continue;
      }
      const frame = table.frames[target]!;
      let path = fragment.controlPoints.map((c) => frame.mapControl(c, r));
      if (!near(fragment.start.param, p1)) path = path.reverse();
      table.pair(out, back, path);
    }
  });
}

/** The cinch drawstring's second lap: the lower end of the first apex face joins the upper
 *  start of the last. */
export function joinCinch(table: PortTable): void {
  const faces = table.faces;
  const apexFaces = faces.map((f, i) => (f.apex === true ? i : -1)).filter((i) => i >= 0);
  if (apexFaces.length === 0) return;
  const lower = table.endAt(apexFaces[0]!, 'left', 0.3);
  const upper = table.endAt(apexFaces[apexFaces.length - 1]!, 'right', 0.5);
  if (lower === null || upper === null) {
    throw new Error('doubled cinch join: missing lower-end or upper-start drawstring port at the seam');
  }
  table.pair(lower, upper);
}
