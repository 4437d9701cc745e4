// TESK_TOPOLOGY_ENGINE@1: the knitting topology engine's service key and the records it
// answers with. Types only, so importing this file loads none of the engine.
import { serviceToken } from '../kernel/service-token.ts';
import type { CenterlineOptions, YarnCenterlines } from './centerlines.ts';
import type { StitchMesh } from './mesh-types.ts';
import type { TopologyChart } from './topology-chart.ts';

export type { CenterlineOptions, ColorRun, PinPolicy, YarnCenterlines } from './centerlines.ts';
export type { CableCrossingMetric } from './cable-plates.ts';
export type {
  FabricTopology,
  FaceColor,
  MeshFace,
  MeshNode,
  RadialGuard,
  Spring,
  StitchMesh,
  SubQuad,
  WaleStrut,
} from './mesh-types.ts';
export type { LengthBudgetGauge, SpanKind } from './rest-scale.ts';
export type { ChartCellRef, PassContinuation, PassSide } from './stitch-passes.ts';
export type {
  ControlPoint,
  OverRule,
  PortLocation,
  Strand,
  TangleTemplate,
  TemplateSegment,
  YarnTemplate,
} from './tangle-types.ts';
export type { TemplateStore } from './template-store.ts';
export type { TopologyChart } from './topology-chart.ts';
export type { TurningSettings, YarnSpan } from './yarn-compose.ts';

export interface TopologyEngine {
  /** The chart's stitch mesh; a chart with problems is refused. */
  buildMesh(chart: TopologyChart): StitchMesh;
  /** The chart's yarn centre-lines at the given node positions, else at the rest layout. */
  buildCenterlines(chart: TopologyChart, options: CenterlineOptions, positions?: ArrayLike<number>): YarnCenterlines;
}

export const TESK_TOPOLOGY_ENGINE = serviceToken<TopologyEngine>('TESK_TOPOLOGY_ENGINE@1');
