// TESK_TOPOLOGY_ENGINE@1: the knitting topology engine's service key and the records it
// answers with. Types and the template keys only, so importing this file loads none of the
// engine. The plug-in is lazy (its code is a large chunk): reach the engine through
// `topologyEngine(registry)`, which activates the plug-in on first use.
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { serviceToken } from '../kernel/service-token.ts';
import type { CableCrossingMetric } from './cable-plates.ts';
import type { CenterlineOptions, ColorRun, YarnCenterlines } from './centerlines.ts';
import type { MeshFace, StitchMesh } from './mesh-types.ts';
import type { LengthBudgetGauge } from './rest-scale.ts';
import type { TemplateStore } from './template-store.ts';
import type { YarnSpan } from './yarn-compose.ts';
import type { TopologyChart } from './topology-chart.ts';

export type { CenterlineOptions, ColorRun, YarnCenterlines } from './centerlines.ts';
export type { CableCrossingMetric } from './cable-plates.ts';
export type { MeshFace, StitchMesh } from './mesh-types.ts';
export type { TangleTemplate, YarnTemplate } from './tangle-types.ts';
export type { TopologyChart } from './topology-chart.ts';

export interface TopologyEngine {
  /** The chart's stitch mesh; a chart with problems is refused. */
  buildMesh(chart: TopologyChart): StitchMesh;
  /** The chart's yarn centre-lines at the given node positions, else at the rest layout. */
  buildCenterlines(chart: TopologyChart, options: CenterlineOptions, positions?: ArrayLike<number>): YarnCenterlines;
  /** Centre-lines of mesh faces at node positions (x, y, z per node), e.g. a settled mesh. */
  buildCenterlinesOnFaces(
    faces: readonly MeshFace[],
    positions: ArrayLike<number>,
    options: CenterlineOptions,
  ): YarnCenterlines;
  /** The engine's tangle template set (one per engine). */
  readonly templates: TemplateStore;
  /** Sets every cable face's two mid nodes from its corners; stride 3 or 4. */
  placeCableMidNodes(
    faces: readonly MeshFace[],
    positions: Float32Array | number[],
    stitchWidth: number,
    stride?: number,
  ): void;
  cableCrossingMetrics(
    faces: readonly MeshFace[],
    positions: Float32Array | number[],
    stitchWidth: number,
    rowHeight: number,
    stride?: number,
  ): CableCrossingMetric[];
  splitColorRuns(lines: Pick<YarnCenterlines, 'curveLengths' | 'colorRunLengths' | 'colorRunYarnIds'>): ColorRun[][];
  /** The per-span rest-scale function of a gauge. */
  restScaleFor(gauge: LengthBudgetGauge): (span: YarnSpan) => number;
  /** A span's stretch limit. */
  minRestScaleFor(span: YarnSpan): number;
}

export const TESK_TOPOLOGY_ENGINE = serviceToken<TopologyEngine>('TESK_TOPOLOGY_ENGINE@1');

export const TOPOLOGY_PLUGIN = '@tesk/engine-tesk-topology';

/** The engine, its plug-in activated (and its code fetched) on the first call. */
export async function topologyEngine(
  registry: Pick<ServiceRegistry, 'activatePlugin' | 'consume'>,
): Promise<TopologyEngine> {
  await registry.activatePlugin(TOPOLOGY_PLUGIN);
  return registry.consume(TESK_TOPOLOGY_ENGINE);
}

/** Whether the engine can build the stitch's 3-D yarn path (a crossing template exists). A key
 *  lookup: loads none of the engine. */
export { hasTemplate } from './template-keys.ts';
