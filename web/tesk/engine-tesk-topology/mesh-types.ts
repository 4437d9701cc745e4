// Records of the stitch mesh: nodes, springs, faces and the topology the settle relaxes.
import type { Spring, SpringSet } from './spring-set.ts';
import type { ChartCellRef, PassContinuation, PassSide } from './stitch-passes.ts';

export interface MeshNode {
  x: number;
  y: number;
  z: number;
  fixed: boolean;
}

export type SubQuad = [number, number, number, number];
export type WaleStrut = [number, number, number];

export interface RadialGuard {
  readonly inner: number;
  readonly outer: number;
  readonly targetDelta: number;
}

export interface MeshFace {
  readonly stitchId: string;
  readonly tangleId?: string;
  readonly chartCell?: ChartCellRef;
  readonly yarnId: string;
  bottomNodes: number[];
  topNodes: number[];
  readonly side: PassSide;
  readonly row: number;
  readonly heightScale: number;
  readonly depthSign?: 1 | -1;
  readonly cableTravel?: number;
  readonly cableSpanId?: number;
  readonly cableInputCol?: number;
  cableMidNodes?: [number, number];
  readonly apex?: true;
}

export interface FaceColor {
  readonly r: number;
  readonly g: number;
  readonly b: number;
}

export interface FabricTopology {
  boundaryNodes: MeshNode[];
  faces: MeshFace[];
  faceColors: FaceColor[];
  springs: Spring[];
  subQuads: SubQuad[];
  subQuadRestAreas: number[];
  radialGuards: RadialGuard[];
  waleStruts: WaleStrut[];
  strutRestBends: number[];
  hasTurnBlocks: boolean;
  passContinuations: PassContinuation[];
  stitchWidth: number;
  rowHeight: number;
}

/** A topology as the builders make it, its springs still in their set: the mesh packs them
 *  straight into its list, the record form copies them out. */
export type TopologyParts = Omit<FabricTopology, 'springs'> & { readonly springs: SpringSet };

export interface MeshRender {
  readonly polygonNodes: Uint32Array;
  readonly polygonSizes: Uint32Array;
  readonly polygonColors: Float32Array;
}

/**
 * The stitch mesh as the engine hands it out: a few flat typed lists, sized once, in the
 * layout the settle solvers take.
 */
export interface StitchMesh extends MeshRender {
  readonly nodeCount: number;
  /** x, y, z of each node at rest. */
  readonly nodePositions: Float64Array;
  /** 1 where a node is pinned. */
  readonly fixed: Uint8Array;
  /** First node, second node and rest length of each spring. */
  readonly springs: Float64Array;
  /** Four corner nodes per sub-quad. */
  readonly subQuads: Uint32Array;
  readonly subQuadRestAreas: Float64Array;
  /** Inner node, outer node and target distance of each radial guard. */
  readonly radialGuards: Float64Array;
  /** Three nodes per wale strut: below, middle, above. */
  readonly waleStruts: Uint32Array;
  readonly strutRestBends: Float64Array;
  readonly hasTurnBlocks: boolean;
  readonly passContinuations: PassContinuation[];
  readonly faces: MeshFace[];
}
