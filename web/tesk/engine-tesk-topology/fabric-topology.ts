// buildFabricTopology and buildMesh: from a chart to the spring-and-quad model of its fabric,
// flat or (through round-embedding.ts) worked in the round.
import { hasTurnStitches } from '../chart-model/api.ts';
import { addCableMidNodes, addCablePlates } from './cable-plates.ts';
import { buildFlatLayout, type FlatLayout } from './fabric-layout.ts';
import type { FabricTopology, FaceColor, MeshRender, StitchMesh, TopologyParts } from './mesh-types.ts';
import { addDecreaseChords, stackTurnBlocks, strutRestBends } from './mesh-steps.ts';
import { embedRound } from './round-embedding.ts';
import { buildPasses, refuseAndExpand } from './stitch-passes.ts';
import type { TopologyChart } from './topology-chart.ts';

function flatTopology(layout: FlatLayout): TopologyParts {
  const { faces, nodes, springs, w, h } = layout;
  addDecreaseChords(faces, nodes, springs);
  stackTurnBlocks(layout);
  addCableMidNodes(faces, nodes, w);
  const plates = addCablePlates(faces, springs, w, h);
  return {
    boundaryNodes: nodes,
    faces,
    faceColors: layout.faceColors,
    springs,
    subQuads: [...layout.subQuads, ...plates.quads],
    subQuadRestAreas: [...layout.subQuadRestAreas, ...plates.areas],
    radialGuards: [],
    waleStruts: layout.waleStruts,
    strutRestBends: strutRestBends(layout.waleStruts, nodes),
    hasTurnBlocks: layout.passes.some((p) => p.continuation === 'mid-course-turn'),
    passContinuations: layout.passes.map((p) => p.continuation),
    stitchWidth: w,
    rowHeight: h,
  };
}

/** The chart's topology as records. */
export function buildFabricTopology(chart: TopologyChart): FabricTopology {
  const parts = buildTopologyParts(chart);
  return { ...parts, springs: parts.springs.springs };
}

export function buildTopologyParts(chart: TopologyChart): TopologyParts {
  const expanded = refuseAndExpand(chart);
  const passes = buildPasses(expanded);
  const w = 1 / chart.gauge.stitchesPerUnit;
  const h = 1 / chart.gauge.rowsPerUnit;
  const round = chart.knittingMode === 'round';
  const aligning = !round && !hasTurnStitches(expanded.chart);
  const layout = buildFlatLayout(passes, w, h, aligning);
  if (round) return embedRound(layout, chart.roundForm);
  return flatTopology(layout);
}

export function emitMeshRender(topology: Pick<FabricTopology, 'faces' | 'faceColors'>): MeshRender {
  const { faces, faceColors } = topology;
  if (faceColors.length !== faces.length) {
    throw new Error(`emitMeshRender: faceColors length ${faceColors.length} !== faces length ${faces.length}`);
  }
  let nodeCount = 0;
  let polygonCount = 0;
  for (let f = 0; f < faces.length; f++) {
    const face = faces[f]!;
    const size = face.bottomNodes.length + face.topNodes.length;
    if (face.cableMidNodes !== undefined) {
      nodeCount += size + 4;
      polygonCount += 2;
    } else {
      nodeCount += size;
      polygonCount += 1;
    }
  }
  const polygonNodes = new Uint32Array(nodeCount);
  const polygonSizes = new Uint32Array(polygonCount);
  const polygonColors = new Float32Array(polygonCount * 3);
  let n = 0;
  let p = 0;
  // Each polygon written in place: the bottom nodes left to right, then the top ones right to
  // left (a cable face's two halves meet at its mid nodes).
  const close = (start: number, color: FaceColor) => {
    polygonSizes[p] = n - start;
    polygonColors[p * 3] = color.r;
    polygonColors[p * 3 + 1] = color.g;
    polygonColors[p * 3 + 2] = color.b;
    p++;
  };
  for (let i = 0; i < faces.length; i++) {
    const face = faces[i]!;
    const color = faceColors[i]!;
    const bottom = face.bottomNodes;
    const top = face.topNodes;
    let start = n;
    for (let k = 0; k < bottom.length; k++) polygonNodes[n++] = bottom[k]!;
    if (face.cableMidNodes !== undefined) {
      const [ml, mr] = face.cableMidNodes;
      polygonNodes[n++] = mr;
      polygonNodes[n++] = ml;
      close(start, color);
      start = n;
      polygonNodes[n++] = ml;
      polygonNodes[n++] = mr;
    }
    for (let k = top.length - 1; k >= 0; k--) polygonNodes[n++] = top[k]!;
    close(start, color);
  }
  return { polygonNodes, polygonSizes, polygonColors };
}

export function buildMesh(chart: TopologyChart): StitchMesh {
  const topology = buildTopologyParts(chart);
  return { ...packMesh(topology), ...emitMeshRender(topology) };
}

/** The topology's nodes, springs, quads, guards and struts as flat typed lists. */
function packMesh(topology: TopologyParts): Omit<StitchMesh, 'polygonNodes' | 'polygonSizes' | 'polygonColors'> {
  const nodes = topology.boundaryNodes;
  const nodePositions = new Float64Array(nodes.length * 3);
  const fixed = new Uint8Array(nodes.length);
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i]!;
    nodePositions[i * 3] = node.x;
    nodePositions[i * 3 + 1] = node.y;
    nodePositions[i * 3 + 2] = node.z;
    fixed[i] = node.fixed ? 1 : 0;
  }
  const subQuads = new Uint32Array(topology.subQuads.length * 4);
  topology.subQuads.forEach((quad, i) => subQuads.set(quad, i * 4));
  const waleStruts = new Uint32Array(topology.waleStruts.length * 3);
  topology.waleStruts.forEach((strut, i) => waleStruts.set(strut, i * 3));
  const radialGuards = new Float64Array(topology.radialGuards.length * 3);
  topology.radialGuards.forEach((guard, i) => {
    radialGuards[i * 3] = guard.inner;
    radialGuards[i * 3 + 1] = guard.outer;
    radialGuards[i * 3 + 2] = guard.targetDelta;
  });
  return {
    nodeCount: nodes.length,
    nodePositions,
    fixed,
    springs: topology.springs.packed(),
    subQuads,
    subQuadRestAreas: Float64Array.from(topology.subQuadRestAreas),
    radialGuards,
    waleStruts,
    strutRestBends: Float64Array.from(topology.strutRestBends),
    hasTurnBlocks: topology.hasTurnBlocks,
    passContinuations: topology.passContinuations,
    faces: topology.faces,
  };
}
