// What both settle solvers are given: the fixed constants, the mesh the settle starts from
// (boundary nodes freed on a flat chart without pinned corners) and the mesh as typed lists.
import type { StitchMesh } from '../engine-tesk-topology/api.ts';
import type { SolverInputs } from '../wasm-kernels/api.ts';

// The solvers' constants: the CPU kernel's inputs without the mesh.
export type RelaxSolverParams = Omit<
  SolverInputs,
  'nodeCount' | 'fixed' | 'springs' | 'subQuads' | 'subQuadRestAreas' | 'waleStruts' | 'strutRestBends' | 'radialGuards'
>;

// Meshes of this many nodes and more settle on WebGL2, smaller ones on the CPU kernel.
export const GPU_SETTLE_NODES = 500;
export const SETTLE_STOP_MOVE = 1e-7;
export const SETTLE_MAX_FRAMES = 600;

export function relaxSolverParams(
  gauge: { stitchesPerUnit: number; rowsPerUnit: number },
  shortRows: boolean,
): RelaxSolverParams {
  const stitchWidth = 1 / gauge.stitchesPerUnit;
  return {
    kStretch: 2,
    kShear: 0.2,
    kWale: 2,
    kArea: 20,
    kBend: shortRows ? 0.5 : 0,
    kRadial: 100,
    radialGuardRatio: 0.85,
    h: stitchWidth * 0.02,
    substeps: 30,
    stitchWidth,
    rowHeight: 1 / gauge.rowsPerUnit,
  };
}

export function meshForRelaxation(mesh: StitchMesh, round: boolean, pinCorners: boolean): StitchMesh {
  if (round || pinCorners) return mesh;
  return { ...mesh, boundaryNodes: mesh.boundaryNodes.map((node) => ({ ...node, fixed: false })) };
}

export interface RelaxLists {
  positions: Float64Array;
  inputs: SolverInputs;
}

export function relaxLists(mesh: StitchMesh, params: RelaxSolverParams): RelaxLists {
  if (mesh.subQuadRestAreas.length !== mesh.subQuads.length) {
    throw new Error('The stitch mesh has a different number of rest areas than faces.');
  }
  const nodes = mesh.boundaryNodes;
  return {
    positions: Float64Array.from(nodes.flatMap((n) => [n.x, n.y, n.z])),
    inputs: {
      nodeCount: nodes.length,
      fixed: Uint8Array.from(nodes, (n) => (n.fixed ? 1 : 0)),
      springs: Float64Array.from(mesh.springs.flatMap((s) => [s.n0, s.n1, s.restLength])),
      subQuads: Uint32Array.from(mesh.subQuads.flat()),
      subQuadRestAreas: Float64Array.from(mesh.subQuadRestAreas),
      waleStruts: Uint32Array.from(mesh.waleStruts.flat()),
      strutRestBends: Float64Array.from(mesh.strutRestBends),
      radialGuards: Float64Array.from(mesh.radialGuards.flatMap((g) => [g.inner, g.outer, g.targetDelta])),
      ...params,
    },
  };
}
