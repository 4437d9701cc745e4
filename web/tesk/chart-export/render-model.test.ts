import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { TeskChartStateImpl } from '../chart-model/api.ts';
import {
  buildChartRenderModel,
  type ChartRenderModel,
  type ChartRenderOptions,
  type ExportChart,
  type RenderPrimitive,
} from './api.ts';
import { fixtureArtwork } from './testing/artwork-fixture.ts';
import { testChart } from './testing/charts.ts';
import { buildKeyRenderModel } from './chart-key.ts';
import { cellPrimitives } from './cell-primitives.ts';
import { formatGaugeNumber } from './key-texts.ts';
import { mixColor } from './colors.ts';
import { DEFAULT_PALETTE, type TextPrimitive } from './render-model-types.ts';

const options: ChartRenderOptions = { artwork: fixtureArtwork };
const texts = (model: ChartRenderModel) =>
  model.primitives.filter((p): p is TextPrimitive => p.kind === 'text').map((p) => p.text);
const ofKind = <K extends RenderPrimitive['kind']>(model: ChartRenderModel, kind: K) =>
  model.primitives.filter((p): p is Extract<RenderPrimitive, { kind: K }> => p.kind === kind);
const close = (actual: number, expected: number) =>
  assert.ok(Math.abs(actual - expected) < 1e-9, `${actual} ≠ ${expected}`);
/** The chart with some members answered differently (for states the chart state never holds). */
const withMembers = (chart: TeskChartStateImpl, members: Partial<ExportChart>): ExportChart =>
  new Proxy(chart, {
    get: (target, key) => (key in members ? members[key as keyof ExportChart] : Reflect.get(target, key, target)),
  });

describe('chart model geometry', () => {
  test('a 24 x 32 chart with its key: key on the right, 931.2 x 849.6 units', () => {
    const model = buildChartRenderModel(testChart(), options);
    close(model.width, 931.2);
    close(model.height, 849.6);
    assert.deepEqual(model.primitives[0], {
      kind: 'rect',
      x: 0,
      y: 0,
      w: model.width,
      h: model.height,
      fill: '#ffffff',
    });
    const title = model.primitives.find((p) => p.kind === 'text' && p.text === 'Knitting Chart') as TextPrimitive;
    close(title.x, 24 + 643.2 + 24);
    close(title.y, 24 + 15.6);
    assert.equal(title.bold, true);
    assert.ok(texts(model).includes('24 sts × 32 rows · Flat, RS first'));
    assert.ok(texts(model).includes('4.8 × 4.57 inch at 5 sts / 7 rows'));
    assert.ok(texts(model).includes('k — Knit'));
    assert.ok(texts(model).includes('Yarn A'));
    assert.deepEqual(model.missingArtwork, []);
  });

  test('key placement follows the shape unless given; without a key the model is the block', () => {
    const wide = testChart({ castOnWidth: 40, numRows: 10 });
    const below = buildChartRenderModel(wide, options);
    close(below.width, 48 + 33.6 * 2 + 960);
    close(below.height, 48 + 240 + 33.6 + 24 + 7 * 31.2);
    const right = buildChartRenderModel(wide, { ...options, keyPlacement: 'right' });
    close(right.width, 48 + 1027.2 + 24 + 216);
    const bare = buildChartRenderModel(testChart(), { ...options, includeKey: false });
    close(bare.width, 48 + 643.2);
    close(bare.height, 48 + 801.6);
    assert.ok(!texts(bare).includes('Knitting Chart'));
  });

  test('gauge aspect stretches rows; it needs a set gauge', () => {
    const model = buildChartRenderModel(testChart(), { ...options, aspect: 'gauge', includeKey: false });
    close(model.height, 48 + 32 * 24 * (5 / 7) + 33.6);
    const symbol = ofKind(model, 'symbol')[0]!;
    close(symbol.scaleY, (24 * 5) / 7 / 100);
    close(symbol.scale, 0.24);
    const unset = withMembers(testChart(), { gauge: { stitchesPerUnit: 0, rowsPerUnit: 7, unit: 'inch' } });
    assert.throws(() => buildChartRenderModel(unset, { ...options, aspect: 'gauge' }), {
      message: 'chart-export: gauge-true aspect needs a set gauge',
    });
    assert.ok(texts(buildChartRenderModel(unset, options)).includes('Gauge not set'));
  });
});

describe('grid, labels and numbers', () => {
  test('short rows show no-stitch cells; a cable draws once across its width', () => {
    const chart = testChart({ castOnWidth: 6, numRows: 2 });
    const yarn = chart.yarns[0]!.id;
    chart.clearCell(5, 1);
    chart.placeCable(0, 0, '2/2 RC', yarn);
    const model = buildChartRenderModel(chart, { ...options, includeKey: false });
    const noStitch = ofKind(model, 'rect').filter((r) => r.fill === DEFAULT_PALETTE.noStitch);
    assert.deepEqual(
      noStitch.map((r) => [r.x, r.y]),
      [[57.6 + 5 * 24, 24]],
    );
    const yarnRects = ofKind(model, 'rect').filter((r) => r.fill === chart.yarns[0]!.color);
    assert.equal(yarnRects.length, 3 + 5);
    assert.equal(yarnRects[0]!.w, 96);
    assert.deepEqual(model.missingArtwork, ['2/2 RC']);
  });

  test('major lines count from the origin side; numbers at 1 and each interval in work order', () => {
    const chart = testChart({ castOnWidth: 12, numRows: 7 });
    const model = buildChartRenderModel(chart, {
      ...options,
      includeKey: false,
      gridTicks: { interval: 5, majorLines: true },
    });
    const vertical = ofKind(model, 'line').filter((l) => l.x1 === l.x2);
    const majorK = vertical.filter((l) => l.width === 1.6).map((l) => Math.round((l.x1 - 57.6) / 24));
    assert.deepEqual(majorK, [2, 7, 12]); // row 0 is a right-side row: counted from the right edge
    const horizontal = ofKind(model, 'line').filter((l) => l.y1 === l.y2);
    assert.deepEqual(
      horizontal.filter((l) => l.width === 1.6).map((l) => Math.round((l.y1 - 24) / 24)),
      [2, 7],
    );
    const numbers = ofKind(model, 'text').filter((t) => t.baseline === 'top');
    assert.deepEqual(
      numbers.map((t) => [t.text, Math.round((t.x - 57.6 - 12) / 24)]),
      [
        ['1', 11],
        ['5', 7],
        ['10', 2],
      ],
    );
    const labels = ofKind(model, 'text').filter((t) => t.baseline === 'middle' && /^\d+$/.test(t.text));
    assert.deepEqual(
      labels.slice(0, 2).map((t) => [t.text, t.align, t.x]),
      [
        ['1', 'left', 57.6 + 288 + 4],
        ['2', 'right', 57.6 - 4],
      ],
    );
    const minorOnly = buildChartRenderModel(chart, {
      ...options,
      includeKey: false,
      gridTicks: { interval: 5, majorLines: false },
    });
    assert.ok(ofKind(minorOnly, 'line').every((l) => l.width === 1));
    assert.equal(ofKind(minorOnly, 'text').filter((t) => t.baseline === 'top').length, 3);
  });

  test('repeat brackets: an opening and a closing bracket per row and the multiplier, in bracket colour', () => {
    const chart = testChart({ castOnWidth: 8, numRows: 3 });
    chart.addRepeatGroup({
      rows: { '1': { startCol: 2, endCol: 6 }, '9': { startCol: 0, endCol: 1 } },
      repeatCount: 3,
    });
    const model = buildChartRenderModel(chart, { ...options, includeKey: false });
    const bracket = ofKind(model, 'line').filter((l) => l.color === '#5028a0');
    assert.equal(bracket.length, 6);
    const rowTop = 24 + 24;
    assert.deepEqual(bracket[0], {
      kind: 'line',
      x1: 57.6 + 48,
      y1: rowTop + 1.92,
      x2: 57.6 + 48,
      y2: rowTop + 24 - 1.92,
      color: '#5028a0',
      width: 2,
    });
    close(bracket[1]!.x2, 57.6 + 48 + 4.08);
    close(bracket[4]!.x2, 57.6 + 144 - 4.08);
    const multiplier = ofKind(model, 'text').find((t) => t.text === '×3')!;
    assert.equal(multiplier.bold, true);
    close(multiplier.x, 57.6 + 144 + 4.08);
    assert.equal(
      ofKind(buildChartRenderModel(chart, { ...options, includeRepeats: false }), 'line').filter(
        (l) => l.color === '#5028a0',
      ).length,
      0,
    );
  });
});

describe('cells and key', () => {
  test('symbolsOnly drops yarn colours from cells and the key', () => {
    const chart = testChart({ castOnWidth: 4, numRows: 4 });
    const model = buildChartRenderModel(chart, { ...options, symbolsOnly: true });
    assert.ok(!ofKind(model, 'rect').some((r) => r.fill === chart.yarns[0]!.color));
    assert.ok(!texts(model).includes('Yarns'));
  });

  test('missing artwork is listed once, from the grid only; v2 knit draws no path and is not missing', () => {
    const chart = testChart({ castOnWidth: 4, numRows: 2 });
    const yarn = chart.yarns[0]!.id;
    chart.setStitch(0, 0, 'p2tog', yarn);
    chart.setStitch(3, 1, 'p2tog', yarn);
    chart.setStitch(1, 1, 'purl', yarn);
    const model = buildChartRenderModel(chart, { ...options, symbolStyle: 'v2' });
    assert.deepEqual(model.missingArtwork, ['p2tog']);
    assert.equal(texts(model).filter((t) => t === '╱').length, 3); // two cells and the key swatch
    const symbols = ofKind(model, 'symbol');
    assert.ok(symbols.every((s) => s.filled)); // only the v2 purl dot, in the grid and the key
    assert.equal(symbols.length, 2);
    assert.deepEqual(buildKeyRenderModel(chart, options).missingArtwork, []);
  });

  test('a grayed cell mixes its yarn 55 % toward the background and draws in muted', () => {
    const chart = testChart();
    const missing: string[] = [];
    const context = {
      palette: DEFAULT_PALETTE,
      grayed: true,
      symbolsOnly: false,
      symbolStyle: 'classic',
      cellH: 24,
      artwork: fixtureArtwork,
      missingArtwork: missing,
    } as const;
    const [fill, symbol] = cellPrimitives(chart, 'knit', chart.yarns[0]!.id, 0, 0, context);
    assert.deepEqual(fill, { kind: 'rect', x: 0, y: 0, w: 24, h: 24, fill: mixColor('#ff845c', '#ffffff', 0.55) });
    assert.equal(mixColor('#ff845c', '#ffffff', 0.55), '#ffc8b6');
    assert.equal((symbol as { color: string }).color, '#666666');
    assert.deepEqual(
      cellPrimitives(chart, 'knit', 'no-such-yarn', 0, 0, context).map((p) => p.kind),
      ['symbol'],
    );
  });

  test('the key model alone; metric gauge and round construction texts', () => {
    const chart = testChart({ castOnWidth: 24, numRows: 32 });
    chart.setGauge({ stitchesPerUnit: 2, rowsPerUnit: 2.8, unit: 'cm' });
    chart.setKnittingMode('round');
    chart.setRoundForm('hat');
    const key = buildKeyRenderModel(chart, { artwork: fixtureArtwork, title: 'Mittens' });
    close(key.width, 48 + 216);
    close(key.height, 48 + 7 * 31.2);
    assert.deepEqual(texts(key).slice(0, 3), [
      'Mittens',
      '24 sts × 32 rows · In the round · Hat',
      '12 × 11.43 cm at 20 sts / 28 rows per 10 cm',
    ]);
  });
});

describe('errors', () => {
  test('unknown stitches, bad colours and impossible constructions', () => {
    const chart = testChart({ castOnWidth: 2, numRows: 2 });
    chart.setCellRaw(0, 0, { type: 'stitch', stitchId: 'mystery', yarnId: chart.yarns[0]!.id });
    assert.throws(() => buildChartRenderModel(chart, options), { message: 'chart-export: unknown stitch "mystery"' });
    assert.throws(() => mixColor('#12', '#fff', 0.5), {
      message: 'chart-export: expected #rgb or #rrggbb color, got "#12"',
    });
    assert.throws(() => mixColor('red" onload="x', '#fff', 0.5), /got "red\\" onload=\\"x"/);
    assert.equal(mixColor(' #abc ', '#000', 0), '#aabbcc');
    const round = withMembers(testChart(), { knittingMode: 'round', roundForm: null });
    assert.throws(() => buildChartRenderModel(round, options), { message: 'round export requires a valid round form' });
    const flat = withMembers(testChart(), { roundForm: 'tube' });
    assert.throws(() => buildChartRenderModel(flat, options), { message: 'flat-knitted export carries a round form' });
  });

  test('gauge numbers: integers as they are, else up to two decimals', () => {
    const cases: [number, string][] = [
      [28, '28'],
      [4.8, '4.8'],
      [32 / 7, '4.57'],
      [2.8 * 10, '28'],
      [0.005, '0.01'],
    ];
    for (const [value, text] of cases) assert.equal(formatGaugeNumber(value), text);
  });
});
