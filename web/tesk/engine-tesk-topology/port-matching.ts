// Pairs every segment end with the end at the same port of the face across its edge: left
// meets right in a course, top meets bottom through the sub-edge two faces share.
import { subEdge, type FaceNeighbours } from './face-neighbours.ts';
import type { PortTable } from './port-table.ts';
import { BOTTOM, LEFT, RIGHT, TOP } from './template-ports.ts';

export function matchPorts(table: PortTable, neighbours: FaceNeighbours): void {
  const { left, right, topBase, bottomBase, topFace, bottomFace, aboveOf, belowOf } = neighbours;
  const { segBase, portsOf } = table;
  for (let f = 0; f < portsOf.length; f++) {
    const { endEdge, endEdgeIndex, endParam } = portsOf[f]!;
    const first = segBase[f]! * 2;
    for (let e = 0; e < endEdge.length; e++) {
      const edge = endEdge[e]!;
      const edgeIndex = endEdgeIndex[e]!;
      const param = endParam[e]!;
      let other = -1;
      if (edge === RIGHT) {
        if (right[f]! >= 0) other = table.portEnd(right[f]!, LEFT, edgeIndex, param);
      } else if (edge === LEFT) {
        if (left[f]! >= 0) other = table.portEnd(left[f]!, RIGHT, edgeIndex, param);
      } else if (edge === TOP) {
        const above = subEdge(topBase, f, edgeIndex, aboveOf);
        if (above >= 0) {
          const g = bottomFace[above]!;
          other = table.portEnd(g, BOTTOM, above - bottomBase[g]!, param);
        }
      } else {
        const below = subEdge(bottomBase, f, edgeIndex, belowOf);
        if (below >= 0) {
          const g = topFace[below]!;
          other = table.portEnd(g, TOP, below - topBase[g]!, param);
        }
      }
      if (other >= 0) table.pair(first + e, other);
    }
  }
}
