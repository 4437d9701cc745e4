// Which face lies beside, above and below each face: beside by the order of a row's faces (the
// round seam joining the end of one row to the start of the next), above and below by the
// top and bottom sub-edges two faces share.
import type { MeshFace } from './mesh-types.ts';

/**
 * The neighbour tables of a face list. Sub-edges are numbered face by face, top and bottom
 * apart: a face's top sub-edge j is topBase[face] + j (j below its top nodes less one), and
 * likewise at the bottom.
 */
export interface FaceNeighbours {
  /** The faces of each row, in face order. */
  readonly rows: ReadonlyMap<number, readonly number[]>;
  /** The rows present, lowest first. */
  readonly rowNumbers: readonly number[];
  /** The face before and after each face in its course, or -1. */
  readonly left: Int32Array;
  readonly right: Int32Array;
  readonly topBase: Int32Array;
  readonly bottomBase: Int32Array;
  /** The face of each top and each bottom sub-edge. */
  readonly topFace: Int32Array;
  readonly bottomFace: Int32Array;
  /** The bottom sub-edge over each top sub-edge, and the top sub-edge under each bottom
   *  one, or -1. */
  readonly aboveOf: Int32Array;
  readonly belowOf: Int32Array;
}

export function faceNeighbours(faces: readonly MeshFace[], seamWrap: boolean): FaceNeighbours {
  const rows = new Map<number, number[]>();
  for (let i = 0; i < faces.length; i++) {
    const row = faces[i]!.row;
    const list = rows.get(row);
    if (list === undefined) rows.set(row, [i]);
    else list.push(i);
  }
  const rowNumbers = [...rows.keys()].sort((a, b) => a - b);
  const left = new Int32Array(faces.length).fill(-1);
  const right = new Int32Array(faces.length).fill(-1);
  for (const list of rows.values()) {
    for (let k = 0; k + 1 < list.length; k++) {
      right[list[k]!] = list[k + 1]!;
      left[list[k + 1]!] = list[k]!;
    }
  }
  if (seamWrap) {
    for (let k = 0; k + 1 < rowNumbers.length; k++) {
      const lower = rows.get(rowNumbers[k]!)!;
      const upper = rows.get(rowNumbers[k + 1]!)!;
      left[lower[0]!] = upper[upper.length - 1]!;
      right[upper[upper.length - 1]!] = lower[0]!;
    }
  }
  return { rows, rowNumbers, left, right, ...subEdgeLinks(faces) };
}

type SubEdgeLinks = Pick<FaceNeighbours, 'topBase' | 'bottomBase' | 'topFace' | 'bottomFace' | 'aboveOf' | 'belowOf'>;

/** Above and below by shared top-bottom sub-edges; of two top sub-edges over the same nodes,
 *  the later face's is the one a bottom sub-edge meets. */
function subEdgeLinks(faces: readonly MeshFace[]): SubEdgeLinks {
  const topBase = new Int32Array(faces.length + 1);
  const bottomBase = new Int32Array(faces.length + 1);
  let nodeCount = 0;
  for (let i = 0; i < faces.length; i++) {
    const face = faces[i]!;
    topBase[i + 1] = topBase[i]! + Math.max(0, face.topNodes.length - 1);
    bottomBase[i + 1] = bottomBase[i]! + Math.max(0, face.bottomNodes.length - 1);
    const top = face.topNodes;
    for (let j = 0; j < top.length; j++) nodeCount = Math.max(nodeCount, top[j]! + 1);
  }
  const topCount = topBase[faces.length]!;
  const bottomCount = bottomBase[faces.length]!;
  const topFace = new Int32Array(topCount);
  const bottomFace = new Int32Array(bottomCount);
  // Top sub-edges by their left node: a list per node, the latest first.
  const topByLeftNode = new Int32Array(nodeCount).fill(-1);
  const topRightNode = new Int32Array(topCount);
  const nextTop = new Int32Array(topCount);
  for (let i = 0; i < faces.length; i++) {
    const top = faces[i]!.topNodes;
    for (let j = 0; j + 1 < top.length; j++) {
      const edge = topBase[i]! + j;
      topFace[edge] = i;
      topRightNode[edge] = top[j + 1]!;
      nextTop[edge] = topByLeftNode[top[j]!]!;
      topByLeftNode[top[j]!] = edge;
    }
  }
  const aboveOf = new Int32Array(topCount).fill(-1);
  const belowOf = new Int32Array(bottomCount).fill(-1);
  for (let i = 0; i < faces.length; i++) {
    const bottom = faces[i]!.bottomNodes;
    for (let j = 0; j + 1 < bottom.length; j++) {
      const rightNode = bottom[j + 1]!;
      let top = topByLeftNode[bottom[j]!] ?? -1;
      while (top >= 0 && topRightNode[top] !== rightNode) top = nextTop[top]!;
      if (top < 0) continue;
      const edge = bottomBase[i]! + j;
      bottomFace[edge] = i;
      belowOf[edge] = top;
      aboveOf[top] = edge;
    }
  }
  return { topBase, bottomBase, topFace, bottomFace, aboveOf, belowOf };
}

/** What `links` holds for sub-edge j of a face (numbered from base[face]), or -1. */
export function subEdge(base: Int32Array, face: number, j: number, links: Int32Array): number {
  return j >= 0 && j < base[face + 1]! - base[face]! ? links[base[face]! + j]! : -1;
}
