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
  'boundaryNodes' | 'springs' | 'subQuads' | 'subQuadRestAreas' | 'waleStruts' | 'strutRestBends' | 'radialGuards'
>;

// Each node's [element, role] entries, in the order of the mesh's arrays.
function perNode(
  nodes: number,
  entries: Iterable<[node: number, element: number, role: number]>,
): [number, number][][] {
  const lists: [number, number][][] = Array.from({ length: nodes }, () => []);
  for (const [node, element, role] of entries) lists[node]!.push([element, role]);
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

export function buildGPUAdjacency(mesh: AdjMesh): GpuAdjacency {
  if (mesh.strutRestBends.length !== mesh.waleStruts.length) {
    throw new Error('buildGPUAdjacency: strutRestBends length must match waleStruts');
  }
  const n = mesh.boundaryNodes.length;
  const springs = packAdjacency(
    perNode(
      n,
      mesh.springs.flatMap((s, i): [number, number, number][] => [
        [s.n0, i, 0],
        [s.n1, i, 1],
      ]),
    ),
    0,
  );
  const quads = packAdjacency(
    perNode(
      n,
      mesh.subQuads.flatMap((q, i) => q.map((node, corner): [number, number, number] => [node, i, corner])),
    ),
    0,
  );
  const struts = packAdjacency(
    perNode(
      n,
      mesh.waleStruts.flatMap((s, i) => s.map((node, role): [number, number, number] => [node, i, role])),
    ),
    0,
  );
  const guards = packAdjacency(
    perNode(
      n,
      mesh.radialGuards.map((g, i): [number, number, number] => [g.outer, i, -1]),
    ),
    1,
  );
  const springData = Float32Array.from(mesh.springs.flatMap((s) => [s.n0, s.n1, s.restLength, 0]));
  const quadData = Float32Array.from(mesh.subQuads.flatMap((q, i) => [...q, mesh.subQuadRestAreas[i] ?? 0, 0, 0, 0]));
  const strutData = Float32Array.from(mesh.waleStruts.flatMap((s, i) => [...s, mesh.strutRestBends[i]!]));
  const radialGuardData =
    mesh.radialGuards.length > 0
      ? Float32Array.from(mesh.radialGuards.flatMap((g) => [g.inner, g.outer, g.targetDelta, -1]))
      : Float32Array.of(-1, -1, -1, -1);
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
