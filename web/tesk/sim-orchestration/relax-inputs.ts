// What both settle solvers are given: the fixed constants, the mesh the settle starts from
// (boundary nodes freed on a flat chart without pinned corners) and the mesh as typed lists.
import type { StitchMesh } from '../engine-tesk-topology/api.ts';
import type { SolverInputs } from '../wasm-kernels/api.ts';

// The solvers' constants: the CPU kernel's inputs without the mesh.
export type RelaxSolverParams = Omit<
  SolverInputs,
  'nodeCount' | 'fixed' | 'springs' | 'subQuads' | 'subQuadRestAreas' | 'waleStruts' | 'strutRestBends' | 'radialGuards'
>;

// The parts of a stitch mesh a settle solver reads.
export type RelaxMesh = Pick<
  StitchMesh,
  | 'nodeCount'
  | 'nodePositions'
  | 'fixed'
  | 'springs'
  | 'subQuads'
  | 'subQuadRestAreas'
  | 'waleStruts'
  | 'strutRestBends'
  | 'radialGuards'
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
  return { ...mesh, fixed: new Uint8Array(mesh.nodeCount) };
}

export interface RelaxLists {
  positions: Float64Array;
  inputs: SolverInputs;
}

export function relaxLists(mesh: StitchMesh, params: RelaxSolverParams): RelaxLists {
  if (mesh.subQuadRestAreas.length * 4 !== mesh.subQuads.length) {
    throw new Error('The stitch mesh has a different number of rest areas than faces.');
  }
  // The kernel copies the lists in; only the positions are the settle's own to move.
  return {
    positions: mesh.nodePositions.slice(),
    inputs: {
      nodeCount: mesh.nodeCount,
      fixed: mesh.fixed,
      springs: mesh.springs,
      subQuads: mesh.subQuads,
      subQuadRestAreas: mesh.subQuadRestAreas,
      waleStruts: mesh.waleStruts,
      strutRestBends: mesh.strutRestBends,
      radialGuards: mesh.radialGuards,
      ...params,
    },
  };
}
