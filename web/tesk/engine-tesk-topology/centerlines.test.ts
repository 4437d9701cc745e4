import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { DEFAULT_GAUGE, TeskChartStateImpl } from '../chart-model/api.ts';
import { chartOf, knits, rowOf } from '../chart-problems/test-charts.ts';
import { ChartProblemsService } from '../chart-problems/api.ts';
import { mergeOverlappingChains, resampleCurves, splitColorRuns, type YarnCenterlines } from './centerlines.ts';
import { KnittingTopologyEngine } from './engine.ts';
import { defaultMinRestScale, restScaleFactory, spanLengthBudget } from './rest-scale.ts';
import { PointChain, type YarnSpan } from './yarn-compose.ts';
import { BUILTIN_CABLES } from '../chart-model/cables.ts';
import { BUILTIN_STITCHES } from '../chart-model/builtin-stitches.ts';

const engine = new KnittingTopologyEngine();
const R = 0.03;
const W = 1 / DEFAULT_GAUGE.stitchesPerUnit;
const H = 1 / DEFAULT_GAUGE.rowsPerUnit;

function point(c: YarnCenterlines, i: number): [number, number, number] {
  return [c.positions[i * 3]!, c.positions[i * 3 + 1]!, c.positions[i * 3 + 2]!];
}

function span(overrides: Partial<YarnSpan>): YarnSpan {
  return {
    faceIdx: 3,
    stitchId: 'knit',
    heightScale: 1,
    selvedgeTurn: false,
    courseSkip: false,
    connector: false,
    drawnLength: 1,
    chordLength: 0.1,
    rowMin: 1,
    rowMax: 1,
    ...overrides,
  };
}

/** A flat chart with two yarns: row cells name their yarn as "id@y2". */
function twoYarnChart(rows: string[]): TeskChartStateImpl {
  const service = new ChartProblemsService();
  const chart = new TeskChartStateImpl({ problems: service.engine });
  const yarn = chart.yarns[0]!;
  chart.replaceContents({
    cells: rows.map((text, r) =>
      text.split(' ').flatMap((token) => {
        const [id = 'k', y = 'id_1'] = token.split('@');
        return rowOf(id, r, y);
      }),
    ),
    castOnWidth: 1,
    knittingMode: 'flat-rs-start',
    roundForm: null,
    gauge: DEFAULT_GAUGE,
    yarns: [
      { ...yarn, id: 'id_1' },
      { ...yarn, id: 'y2', color: '#3355ff' },
    ],
    repeatGroups: [],
    meta: { title: 'Two yarns', createdAt: '2024-01-01T00:00:00.000Z' },
  });
  return chart;
}

describe('yarn centre-lines', () => {
  it('composes every built-in stitch and cable, worked in a small chart, into one continuous yarn', () => {
    const charts: string[][] = [];
    for (const s of BUILTIN_STITCHES) {
      if (s.marker) continue;
      const cells = ['k', s.id, ...Array<string>(Math.max(0, s.width - 1)).fill('>'), 'k'];
      charts.push([knits(s.stitchesConsumed + 2), cells.join(' '), knits(s.stitchesProduced + 2)]);
    }
    for (const c of BUILTIN_CABLES) {
      charts.push([
        knits(c.width),
        [c.id.replace(/ /g, '_'), ...Array<string>(c.width - 1).fill('>')].join(' '),
        knits(c.width),
      ]);
    }
    for (const rows of charts) {
      const { chart } = chartOf(rows);
      const lines = engine.buildCenterlines(chart, { yarnRadius: R });
      assert.equal(lines.curveLengths.length, 1, rows[1]);
      // No jump along the yarn: neighbours lie about one spacing apart.
      for (let i = 1; i < lines.curveLengths[0]!; i++) {
        const [a, b] = [point(lines, i - 1), point(lines, i)];
        assert.ok(Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) < 2 * R * 1.01, `${rows[1]} at ${i}`);
      }
    }
  });

  it('composes round tubes and hats into one helix', () => {
    for (const form of ['tube', 'hat'] as const) {
      const { chart } = chartOf([knits(8), 'k k2tog k k k2tog k', knits(6)], { mode: 'round', form });
      const lines = engine.buildCenterlines(chart, { yarnRadius: R });
      assert.equal(lines.curveLengths.length, 1, form);
    }
  });

  it('resamples at twice the radius over the clamped multiplier, short curves as two points', () => {
    const line = { points: [0, 0, 0, 1, 0, 0, 2, 0, 0], spanIds: [0, 0, 0] };
    const count = (multiplier: number) => resampleCurves([line], 0.1, multiplier)[0]!.spanIds.length;
    assert.equal(count(1), 11);
    assert.equal(count(10), 41, 'clamped to 4: half a radius');
    assert.equal(count(0.1), 3, 'clamped to 0.25: eight radii');
    const tiny = { points: [0, 0, 0, 0.04, 0, 0], spanIds: [0, 1] };
    assert.deepEqual([...resampleCurves([tiny], 0.1, 1)[0]!.spanIds], [0, 0], 'two points, both of the last segment');
  });

  it('pins swatch corners, the round cast-on or nothing', () => {
    const { chart } = chartOf([knits(4), knits(4)]);
    const corners = engine.buildCenterlines(chart, { yarnRadius: R });
    const n = corners.curveLengths[0]!;
    assert.equal(corners.pinnedIndices[0], 0);
    assert.equal(corners.pinnedIndices[1], n - 1);
    assert.equal(new Set(corners.pinnedIndices).size, corners.pinnedIndices.length);
    assert.ok(corners.pinnedIndices.length >= 3 && corners.pinnedIndices.length <= 4);
    assert.equal(engine.buildCenterlines(chart, { yarnRadius: R, pinPolicy: 'none' }).pinnedIndices.length, 0);
    const tube = chartOf([knits(6), knits(6)], { mode: 'round', form: 'tube' }).chart;
    const spans: YarnSpan[] = [];
    const round = engine.buildCenterlines(tube, { yarnRadius: R, spanCollector: spans });
    assert.equal(round.pinnedIndices.length, 6);
    const zs = [...round.pinnedIndices].map((i) => point(round, i)[2]);
    const lowest = Math.min(...Array.from({ length: round.positions.length / 3 }, (_, i) => point(round, i)[2]));
    assert.ok(Math.abs(Math.min(...zs) - lowest) < 1e-6);
  });

  it('splits each curve into colour runs that tile it', () => {
    const chart = twoYarnChart(['k k k k', 'k k@y2 k@y2 k', 'k k k k']);
    const lines = engine.buildCenterlines(chart, { yarnRadius: R });
    assert.ok(lines.colorRunYarnIds.includes('y2') && lines.colorRunYarnIds.includes('id_1'));
    const runs = splitColorRuns(lines);
    assert.equal(
      runs.flat().reduce((s, r) => s + r.count, 0),
      lines.positions.length / 3,
    );
    assert.throws(
      () =>
        splitColorRuns({
          curveLengths: Uint32Array.of(3),
          colorRunLengths: Uint32Array.of(2, 2),
          colorRunYarnIds: ['a', 'b'],
        }),
      /^Error: colour run 1 \(2 pts\) does not tile rod 0 \(2\/3\)$/,
    );
    assert.throws(
      () =>
        splitColorRuns({
          curveLengths: Uint32Array.of(2),
          colorRunLengths: Uint32Array.of(2, 1),
          colorRunYarnIds: ['a', 'b'],
        }),
      /^Error: 1 colour runs left over after tiling 1 rods$/,
    );
  });

  it('gives rest and minimum scales per point from the spans', () => {
    const scale = restScaleFactory({ stitchWidth: W, rowHeight: H });
    const budget = spanLengthBudget(span({}), { stitchWidth: W, rowHeight: H });
    assert.ok(Math.abs(budget - Math.sqrt(19 * W * H)) < 1e-12);
    assert.ok(Math.abs(scale(span({ drawnLength: 2 * budget })) - 0.5) < 1e-12);
    assert.equal(scale(span({ drawnLength: budget / 2 })), 1);
    assert.equal(scale(span({ stitchId: 'cinch', drawnLength: 100 })), 0.21);
    assert.throws(() => scale(span({ drawnLength: 0 })), /^Error: span on face 3 \(knit\) has drawn length 0$/);
    assert.equal(defaultMinRestScale(span({ stitchId: 'cti6' })), 0.2 / 6);
    assert.equal(defaultMinRestScale(span({ stitchId: 'bor' })), 0.2);
    const { chart } = chartOf([knits(3), 'k yo k2tog', knits(3)]);
    const lines = engine.buildCenterlines(chart, {
      yarnRadius: R,
      restScaleFor: scale,
      minRestScaleFor: defaultMinRestScale,
    });
    const count = lines.positions.length / 3;
    assert.equal(lines.restScale?.length, count);
    assert.equal(lines.restScaleMin?.length, count);
    assert.ok([...lines.restScale!].every((v) => v > 0 && v <= 1));
    assert.equal(typeof lines.stretchLimitFaceIdx, 'number');
    assert.throws(
      () => engine.buildCenterlines(chart, { yarnRadius: R, minRestScaleFor: () => 1 }),
      /^Error: minRestScaleFor returned 1 for span on face \d+ \(\w+\)$/,
    );
  });

  it('joins chains whose ends meet, reversing where needed', () => {
    const chain = (...pts: number[][]) => {
      const c = new PointChain();
      pts.forEach((p, i) => c.push(p as [number, number, number], i));
      return c;
    };
    const curves = mergeOverlappingChains([chain([0, 0, 0], [1, 0, 0]), chain([2, 0, 0], [1, 0, 0.001])], 0.01);
    assert.equal(curves.length, 1);
    assert.deepEqual(Array.from(curves[0]!.points), [0, 0, 0, 1, 0, 0, 2, 0, 0]);
  });

  it('keeps what a build returned when the same engine builds again', () => {
    // The engine reuses its working arrays from build to build; nothing returned may share them.
    const first = engine.buildCenterlines(chartOf([knits(6), 'k 2/2_LC > > > k', knits(6)]).chart, {
      yarnRadius: R,
      restScaleFor: engine.restScaleFor({ stitchWidth: W, rowHeight: H }),
      minRestScaleFor: (s) => engine.minRestScaleFor(s),
    });
    const copy = structuredClone(first);
    for (const rows of [
      [knits(9), knits(9), knits(9), knits(9)],
      [knits(3), knits(3)],
    ]) {
      engine.buildCenterlines(chartOf(rows).chart, { yarnRadius: R });
      assert.deepEqual(first, copy);
    }
  });

  it('refuses bad radii before any work and bounds the work of a hostile yarn', () => {
    const { chart } = chartOf([knits(2)]);
    for (const yarnRadius of [0, -1, Number.NaN]) {
      assert.throws(
        () => engine.buildCenterlines(chart, { yarnRadius }),
        /^Error: buildCenterlines: yarnRadius must be positive$/,
      );
    }
    // Counted before any point is made: unbounded work here would never reach the refusal.
    assert.throws(() => engine.buildCenterlines(chart, { yarnRadius: 1e-12 }), /more than 16777216 centre-line points/);
  });
});
