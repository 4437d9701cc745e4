import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chartOf, knits, repeat } from '../chart-problems/test-charts.ts';
import { StoreSweep } from '../chart-model/api.ts';
import type { MeshFace } from '../engine-tesk-topology/api.ts';
import { TeskSimStateImpl } from '../store-tesk-sim/sim-state.ts';
import { simRunBlock, simStartBlock } from './blocks.ts';
import {
  STRETCH_SITE_TEXTS_EN,
  assertStretchWithinLimit,
  stretchLimitCheck,
  stretchLimitSite,
  stretchSiteText,
} from './stretch.ts';
import { translateEnglish } from '../chart-model/strings-en.ts';

const state = () => new TeskSimStateImpl(new StoreSweep(() => {}));

describe('start and run blocks', () => {
  it('lets 6400 cells start on the default tier and blocks more, counting repeats', () => {
    const s = state();
    const rows = Array.from({ length: 64 }, () => knits(100));
    assert.equal(simStartBlock(chartOf(rows).chart, s), null);
    const everyRow = Object.fromEntries(rows.map((_, r) => [String(r), [0, 1] as [number, number]]));
    const over = chartOf(rows, { repeatGroups: [repeat(everyRow, 2)] }).chart;
    assert.deepEqual(simStartBlock(over, s), { kind: 'too-many-cells', cells: 6464, limit: 6400 });
    s.setSimTier('mid');
    assert.equal(simStartBlock(over, s), null);
  });

  it('reports a chart problem first, and short rows only in the round', () => {
    const s = state();
    const broken = chartOf([...Array.from({ length: 81 }, () => knits(80)), 'k2tog k2tog']).chart;
    assert.ok(broken.chartProblems().length > 0);
    assert.deepEqual(simStartBlock(broken, s), { kind: 'chart-problem' });
    const rows = [knits(10), knits(10), `. . . TL ${knits(6)}`, `. . . . ${knits(6)}`, knits(10)];
    assert.equal(simStartBlock(chartOf(rows).chart, s), null);
    // The turn checks of the problems engine aside, the same rows worked in the round.
    const round = chartOf(rows, { mode: 'round', form: 'tube' }).chart;
    const noProblems = new Proxy(round, {
      get: (target, key) => (key === 'chartProblems' ? () => [] : Reflect.get(target, key, target)),
    });
    assert.deepEqual(simStartBlock(noProblems, s), { kind: 'round-short-rows' });
  });

  it("blocks a run past the tier's points and a stretch over the limit, not the -1 of nothing composed", () => {
    const s = state();
    assert.equal(simRunBlock(s), null);
    s.setSimVertCount(419430);
    assert.equal(simRunBlock(s), null);
    s.setSimVertCount(419431);
    assert.deepEqual(simRunBlock(s), { kind: 'too-many-points', points: 419431, limit: 419430 });
    s.setSimVertCount(100);
    const site = { kind: 'cast_on' } as const;
    s.setSimStretchLimitRatio(1.5, site, { timesLonger: 7.5, limitTimes: 5 });
    assert.deepEqual(simRunBlock(s), { kind: 'too-long', site, timesLonger: 7.5, limitTimes: 5 });
    const inconsistent = { ...s, simStretchSite: null } as unknown as TeskSimStateImpl;
    assert.throws(() => simRunBlock(inconsistent), /^Error: A stretch over the limit was recorded without its stitch/);
  });
});

const lines = (restScale?: number[], restScaleMin?: number[], stretchLimitFaceIdx?: number) => ({
  positions: new Float32Array(9),
  ...(restScale ? { restScale: Float32Array.from(restScale) } : {}),
  ...(restScaleMin ? { restScaleMin: Float32Array.from(restScaleMin) } : {}),
  ...(stretchLimitFaceIdx !== undefined ? { stretchLimitFaceIdx } : {}),
});

const face = (stitchId: string, chartCell?: { row: number; col: number; stitchId: string }) =>
  ({ stitchId, yarnId: 'y', bottomNodes: [], topNodes: [], side: 'RS', row: 0, heightScale: 1, chartCell }) as MeshFace;

describe('the stretch limit', () => {
  it('gives ratio 0.2 in single precision for lines without rest scales, and keeps the first of equal ratios', () => {
    assert.deepEqual(stretchLimitCheck(lines()), {
      ratio: Math.fround(0.2),
      timesLonger: 1,
      limitTimes: 1 / Math.fround(0.2),
    });
    const check = stretchLimitCheck(lines([0.5, 0.25, 0.5], [0.5, 0.25, 0.5]));
    assert.deepEqual(check, { ratio: 1, timesLonger: 2, limitTimes: 2 });
    assert.throws(
      () => assertStretchWithinLimit(lines([0.5, 0.25, 0.5], [0.5, 0.25, 0.5])),
      /^Error: The simulation was started with a piece of yarn drawn 2.0 times longer than its own length; the limit is 2.0 times.$/,
    );
    assertStretchWithinLimit(lines([1, 1, 1]));
  });

  it('refuses lists of the wrong length and values out of range with their sentences', () => {
    const cases: [ReturnType<typeof lines>, RegExp][] = [
      [lines([1, 1]), /^Error: There are 2 rest lengths where 3 are needed.$/],
      [lines(undefined, [0.2]), /^Error: There are 1 stretch limits where 3 are needed.$/],
      [lines([1, 0, 1]), /point 1\) is 0 times its drawn length; it must be above zero.$/],
      [lines([1, 5, 1]), /drawn 5 times shorter than its own length; the limit is 5 times.$/],
      [lines(undefined, [0.2, 0.2, 1]), /stretch limit \(point 2\) is 1; it must be between 0 and 1.$/],
    ];
    for (const [input, message] of cases) assert.throws(() => stretchLimitCheck(input), message);
  });

  it('finds the site of the worst stretch and words it', () => {
    const over = lines([0.1, 1, 1], [0.5, 0.5, 0.5], 1);
    const faces = [
      face('co'),
      face('k2tog', { row: 2, col: 4, stitchId: 'k2tog' }),
      face('bor'),
      face('cinch'),
      face('turnfill'),
    ];
    assert.deepEqual(stretchLimitSite(lines([1, 1, 1]), faces), { ratio: Math.fround(0.2), site: null, drawn: null });
    const found = stretchLimitSite(over, faces);
    assert.deepEqual(found.site, { kind: 'cell', stitchId: 'k2tog', col: 4, row: 2 });
    assert.equal(found.drawn!.limitTimes, 2);
    const siteOf = (index: number) => stretchLimitSite({ ...over, stretchLimitFaceIdx: index }, faces).site;
    assert.deepEqual([siteOf(0), siteOf(2), siteOf(3)], [{ kind: 'cast_on' }, { kind: 'bind_off' }, { kind: 'cinch' }]);
    assert.throws(() => siteOf(4), /in a face of kind turnfill, which has no place on the chart.$/);
    assert.throws(() => siteOf(9), /belongs to face 9, which the mesh does not have.$/);
    assert.throws(() => stretchLimitSite(lines([0.1, 1, 1], [0.5, 0.5, 0.5]), faces), /has no stitch it belongs to.$/);

    const { chart } = chartOf(['k']);
    const translate = (key: string, params?: Record<string, string | number>) =>
      STRETCH_SITE_TEXTS_EN[key] !== undefined
        ? STRETCH_SITE_TEXTS_EN[key].replace(/\{(\w+)\}/g, (_, name: string) => String(params?.[name]))
        : translateEnglish(key, params);
    assert.equal(stretchSiteText(found.site!, chart.stitchLibrary, translate), 'Knit 2 Together in cell 5 on row 3');
    assert.equal(
      stretchSiteText({ kind: 'bind_off' }, chart.stitchLibrary, translate),
      'automatic bind-off after the last row',
    );
    assert.throws(
      () => stretchSiteText({ kind: 'cell', stitchId: 'nope', col: 0, row: 0 }, chart.stitchLibrary, translate),
      /names a stitch, nope, that the library does not have.$/,
    );
  });
});
