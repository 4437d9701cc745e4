// The engine object behind TESK_TOPOLOGY_ENGINE@1: pure synchronous computation on a chart it
// never edits. It owns the template store and reach composer whose caches serve its calls, and
// resamples the yarn curves on the page's resampling module once it is handed one.
import type { PluginLogger } from '../system-logger/api.ts';
import type { CurveResampleKernel } from '../wasm-kernels/api.ts';
import type { TopologyEngine } from './api.ts';
import { cableCrossingMetrics, placeCableMidNodes, type CableCrossingMetric } from './cable-plates.ts';
import {
  buildCenterlinesOnFaces,
  splitColorRuns,
  type CenterlineOptions,
  type ColorRun,
  type YarnCenterlines,
} from './centerlines.ts';
import { defaultMinRestScale, restScaleFactory, type LengthBudgetGauge } from './rest-scale.ts';
import { buildMesh, buildTopologyParts } from './fabric-topology.ts';
import type { MeshFace, StitchMesh } from './mesh-types.ts';
import { ReachComposer } from './reach-composite.ts';
import { ScratchBuffers } from './scratch-buffers.ts';
import { DefaultTemplateStore, type TemplateStore } from './template-store.ts';
import type { TopologyChart } from './topology-chart.ts';
import { DEFAULT_TURNING, type TurningSettings, type YarnSpan } from './yarn-compose.ts';

export class KnittingTopologyEngine implements TopologyEngine {
  readonly templates: TemplateStore = new DefaultTemplateStore();
  private readonly composer = new ReachComposer();
  private readonly scratch = new ScratchBuffers();
  private turning: TurningSettings = DEFAULT_TURNING;
  private curveResample: CurveResampleKernel | null = null;

  constructor(readonly logger?: PluginLogger) {}

  /** The resampling module the centre-lines use from now on (their points are the same). */
  useCurveResample(kernel: CurveResampleKernel): void {
    this.curveResample = kernel;
  }

  buildMesh(chart: TopologyChart): StitchMesh {
    return buildMesh(chart);
  }

  buildCenterlines(chart: TopologyChart, options: CenterlineOptions, positions?: ArrayLike<number>): YarnCenterlines {
    if (!(typeof options.yarnRadius === 'number' && options.yarnRadius > 0)) {
      throw new Error('buildCenterlines: yarnRadius must be positive');
    }
    const topology = buildTopologyParts(chart);
    const seamWrap = options.seamWrap ?? chart.knittingMode === 'round';
    const rest = positions ?? topology.boundaryNodes.flatMap((n) => [n.x, n.y, n.z]);
    return buildCenterlinesOnFaces({
      faces: topology.faces,
      positions: rest,
      options: {
        ...options,
        seamWrap,
        pinPolicy: options.pinPolicy ?? (seamWrap ? 'round-cast-on' : 'swatch-corners'),
        passContinuations: options.passContinuations ?? topology.passContinuations,
      },
      context: this.faceContext(),
    });
  }

  /** Centre-lines of mesh faces at given positions (the face-level form). */
  buildCenterlinesOnFaces(
    faces: readonly MeshFace[],
    positions: ArrayLike<number>,
    options: CenterlineOptions,
  ): YarnCenterlines {
    return buildCenterlinesOnFaces({ faces, positions, options, context: this.faceContext() });
  }

  placeCableMidNodes(
    faces: readonly MeshFace[],
    positions: Float32Array | number[],
    stitchWidth: number,
    stride = 3,
  ): void {
    placeCableMidNodes(faces, positions, stitchWidth, stride);
  }

  cableCrossingMetrics(
    faces: readonly MeshFace[],
    positions: Float32Array | number[],
    stitchWidth: number,
    rowHeight: number,
    stride = 3,
  ): CableCrossingMetric[] {
    return cableCrossingMetrics(faces, positions, stitchWidth, rowHeight, stride);
  }

  splitColorRuns(lines: Pick<YarnCenterlines, 'curveLengths' | 'colorRunLengths' | 'colorRunYarnIds'>): ColorRun[][] {
    return splitColorRuns(lines);
  }

  restScaleFor(gauge: LengthBudgetGauge): (span: YarnSpan) => number {
    return restScaleFactory(gauge);
  }

  minRestScaleFor(span: YarnSpan): number {
    return defaultMinRestScale(span);
  }

  get turningSettings(): TurningSettings {
    return this.turning;
  }

  set turningSettings(settings: TurningSettings) {
    this.turning = settings;
  }

  private faceContext() {
    return {
      store: this.templates,
      composer: this.composer,
      turning: this.turning,
      scratch: this.scratch,
      curveResample: this.curveResample,
    };
  }
}
