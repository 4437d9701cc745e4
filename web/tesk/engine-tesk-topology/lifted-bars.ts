// Lifted bars: a make-one wedge lifts the bar between two stitches of the row below. Their
// facing ports move apart, and the lower row's yarn runs up through the wedge's bar ports on
// two bridge curves.
import type { Vec3 } from './face-geometry.ts';
import type { FaceNeighbours } from './face-neighbours.ts';
import { hermitePoint } from './hermite.ts';
import type { PortTable } from './port-table.ts';
import type { TemplateStore } from './template-store.ts';

/** Seven interior points of a Hermite bridge whose projection advances monotonically. */
export function bridgeCurve(a: Vec3, b: Vec3, ta: Vec3, tb: Vec3, m: number): Vec3[] {
  const chord: Vec3 = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
  const length = Math.hypot(...chord);
  const curve = (sa: number, sb: number) => {
    const out: Vec3[] = [];
    for (let k = 1; k <= 7; k++) out.push(hermitePoint(a, b, ta, tb, k / 8, sa, sb) as Vec3);
    return out;
  };
  let scale = m;
  for (let attempt = 0; attempt < 8; attempt++) {
    const points = curve(scale, scale);
    let previous = 0;
    const ok =
      length > 0 &&
      points.every((p) => {
        const proj = ((p[0] - a[0]) * chord[0] + (p[1] - a[1]) * chord[1] + (p[2] - a[2]) * chord[2]) / length;
        const fine = proj > previous && proj < length;
        previous = proj;
        return fine;
      });
    if (ok) return points;
    scale *= 0.6;
  }
  return curve(0, 0);
}

/** Moves the ports of every lifted bar and links the lower row through it. Runs before any
 *  segment is drawn for the walk: the overrides it sets move the lines drawn after. */
export function liftBars(table: PortTable, neighbours: FaceNeighbours, store: TemplateStore): void {
  const faces = table.faces;
  const bars: { a: number; pr: number; pl: number; b: number }[] = [];
  // Asked once per stitch kind: the store parses the id and finds its sketch each time.
  const barKinds = new Map<string, boolean>();
  const hasBar = (id: string) => {
    let bar = barKinds.get(id);
    if (bar === undefined) barKinds.set(id, (bar = store.hasBarPorts(id)));
    return bar;
  };
  faces.forEach((face, i) => {
    if (!hasBar(face.tangleId ?? face.stitchId)) return;
    if (face.bottomNodes.length !== 1) {
      throw new Error(
        `bar face ${face.stitchId} has ${face.bottomNodes.length} bottom nodes; a 0->1 lift is a wedge with one apex`,
      );
    }
    const node = face.bottomNodes[0]!;
    const below = neighbours.rows.get(face.row - 1) ?? [];
    const A = below.find((j) => faces[j]!.topNodes[faces[j]!.topNodes.length - 1] === node);
    const B = below.find((j) => faces[j]!.topNodes[0] === node);
    if (A === undefined || B === undefined) return;
    const pr = table.endAt(i, 'left', 0.1);
    const pl = table.endAt(i, 'right', 0.1);
    const aR = table.endAt(A, 'right', 0.3);
    const bL = table.endAt(B, 'left', 0.3);
    if (pr === null || pl === null || aR === null || bL === null) {
      throw new Error(`bar lift at face ${i} (${face.stitchId}): missing a port among p.r/p.l/A.R/B.L`);
    }
    const P = table.endPoint(aR);
    const d = 2 * Math.abs(table.endPoint(pr)[0] - P[0]);
    table.override(aR, [P[0] - d, P[1], P[2]]);
    table.override(bL, [P[0] + d, P[1], P[2]]);
    bars.push({ a: aR, pr, pl, b: bL });
  });
  for (const { a, pr, pl, b } of bars) {
    const movedA = table.endPoint(a);
    const prPoint = table.endPoint(pr);
    const m = 0.4 * Math.hypot(prPoint[0] - movedA[0], prPoint[1] - movedA[1]);
    const first = bridgeCurve(movedA, prPoint, table.directionAt(a, false), table.directionAt(pr, true), m);
    const plPoint = table.endPoint(pl);
    const movedB = table.endPoint(b);
    const second = bridgeCurve(plPoint, movedB, table.directionAt(pl, false), table.directionAt(b, true), m);
    table.unpair(a);
    table.unpair(b);
    table.pair(a, pr, first);
    table.pair(pl, b, second);
  }
}
