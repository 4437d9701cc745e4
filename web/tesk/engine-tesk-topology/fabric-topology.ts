// buildFabricTopology and buildMesh: from a chart to the spring-and-quad model of its fabric,
// flat or (through round-embedding.ts) worked in the round.
import { hasTurnStitches } from '../chart-model/api.ts';
import { addCableMidNodes, addCablePlates } from './cable-plates.ts';
import { buildFlatLayout, type FlatLayout } from './fabric-layout.ts';
import type { FabricTopology, FaceColor, MeshRender, StitchMesh } from './mesh-types.ts';
import { addDecreaseChords, stackTurnBlocks, strutRestBends } from './mesh-steps.ts';
import { embedRound } from './round-embedding.ts';
import { buildPasses, refuseAndExpand } from './stitch-passes.ts';
import type { TopologyChart } from './topology-chart.ts';

function flatTopology(layout: FlatLayout): FabricTopology {
  const { faces, nodes, springs, w, h } = layout;
  addDecreaseChords(faces, nodes, springs);
  stackTurnBlocks(layout);
  addCableMidNodes(faces, nodes, w);
  const plates = addCablePlates(faces, springs, w, h);
  return {
    boundaryNodes: nodes,
    faces,
    faceColors: layout.faceColors,
    springs: springs.springs,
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

export function buildFabricTopology(chart: TopologyChart): FabricTopology {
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
  for (const face of faces) {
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
    for (const node of bottom) polygonNodes[n++] = node;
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
  const topology = buildFabricTopology(chart);
  const render = emitMeshRender(topology);
  return {
    boundaryNodes: topology.boundaryNodes,
    springs: topology.springs,
    subQuads: topology.subQuads,
    subQuadRestAreas: topology.subQuadRestAreas,
    radialGuards: topology.radialGuards,
    waleStruts: topology.waleStruts,
    strutRestBends: topology.strutRestBends,
    hasTurnBlocks: topology.hasTurnBlocks,
    passContinuations: topology.passContinuations,
    polygonNodes: render.polygonNodes,
    polygonSizes: render.polygonSizes,
    polygonColors: render.polygonColors,
    faces: topology.faces,
  };
}
