// The stitch mesh packed for the WebGL2 settle: per-node lists of the springs, quads, struts
// and radial guards a node belongs to, and the elements' own data, as texel quadruples with
// -1 in empty slots.
import type { StitchMesh } from '../engine-tesk-topology/api.ts';

export interface GpuAdjacency {
  springAdj: Float32Array;
  springData: Float32Array;
  quadAdj: Float32Array;
  quadData: Float32Array;
  strutAdj: Float32Array;
  strutData: Float32Array;
  radialGuardAdj: Float32Array;
  radialGuardData: Float32Array;
  maxSpringsPerNode: number;
  maxQuadsPerNode: number;
  maxStrutsPerNode: number;
  maxRadialGuardsPerNode: number;
}

type AdjMesh = Pick<
  StitchMesh,
  'nodeCount' | 'springs' | 'subQuads' | 'subQuadRestAreas' | 'waleStruts' | 'strutRestBends' | 'radialGuards'
>;

// Each node's [element, role] entries, in the order of the mesh's lists: element i of a list
// of `stride` values per element names its first `nodesPer` values as nodes, role the place.
function perNode(nodes: number, list: ArrayLike<number>, stride: number, nodesPer: number): [number, number][][] {
  const lists: [number, number][][] = Array.from({ length: nodes }, () => []);
  for (let element = 0; element * stride < list.length; element++) {
    for (let role = 0; role < nodesPer; role++) lists[list[element * stride + role]!]!.push([element, role]);
  }
  return lists;
}

function packAdjacency(lists: [number, number][][], minimum: number): { texels: Float32Array; max: number } {
  const max = lists.reduce((most, list) => Math.max(most, list.length), minimum);
  const texels = new Float32Array(lists.length * max * 4).fill(-1);
  lists.forEach((list, node) =>
    list.forEach(([element, role], k) => {
      texels[(node * max + k) * 4] = element;
      if (role >= 0) texels[(node * max + k) * 4 + 1] = role;
    }),
  );
  return { texels, max };
}

/** Each element's `stride` values followed by what `after` gives for it, `width` values per
 *  element (zeros after those). */
function texelRows(
  list: ArrayLike<number>,
  stride: number,
  width: number,
  after: (element: number) => number[],
): Float32Array {
  const count = list.length / stride;
  const out = new Float32Array(count * width);
  for (let element = 0; element < count; element++) {
    for (let k = 0; k < stride; k++) out[element * width + k] = list[element * stride + k]!;
    after(element).forEach((value, k) => (out[element * width + stride + k] = value));
  }
  return out;
}

export function buildGPUAdjacency(mesh: AdjMesh): GpuAdjacency {
  if (mesh.strutRestBends.length * 3 !== mesh.waleStruts.length) {
    throw new Error('buildGPUAdjacency: strutRestBends length must match waleStruts');
  }
  const n = mesh.nodeCount;
  const springs = packAdjacency(perNode(n, mesh.springs, 3, 2), 0);
  const quads = packAdjacency(perNode(n, mesh.subQuads, 4, 4), 0);
  const struts = packAdjacency(perNode(n, mesh.waleStruts, 3, 3), 0);
  // A guard belongs to its outer node alone and has no role.
  const guardLists: [number, number][][] = Array.from({ length: n }, () => []);
  for (let g = 0; g * 3 < mesh.radialGuards.length; g++) guardLists[mesh.radialGuards[g * 3 + 1]!]!.push([g, -1]);
  const guards = packAdjacency(guardLists, 1);
  const springData = texelRows(mesh.springs, 3, 4, () => [0]);
  const quadData = texelRows(mesh.subQuads, 4, 8, (i) => [mesh.subQuadRestAreas[i] ?? 0, 0, 0, 0]);
  const strutData = texelRows(mesh.waleStruts, 3, 4, (i) => [mesh.strutRestBends[i]!]);
  const radialGuardData =
    mesh.radialGuards.length > 0 ? texelRows(mesh.radialGuards, 3, 4, () => [-1]) : Float32Array.of(-1, -1, -1, -1);
  return {
    springAdj: springs.texels,
    springData,
    quadAdj: quads.texels,
    quadData,
    strutAdj: struts.texels,
    strutData,
    radialGuardAdj: guards.texels,
    radialGuardData,
    maxSpringsPerNode: springs.max,
    maxQuadsPerNode: quads.max,
    maxStrutsPerNode: struts.max,
    maxRadialGuardsPerNode: guards.max,
  };
}
