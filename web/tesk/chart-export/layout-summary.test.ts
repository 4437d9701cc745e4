// The one-page summary answers what the whole model would, without its primitives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildChartRenderModel, chartLayoutSummary, type ChartRenderOptions } from './api.ts';
import { fixtureArtwork } from './testing/artwork-fixture.ts';
import { patternedChart, testChart } from './testing/charts.ts';

test('the summary has the model size and missing artwork for each key placement, aspect and style', () => {
  const cabled = testChart({ castOnWidth: 6, numRows: 3 });
  const yarn = cabled.yarns[0]!.id;
  cabled.clearCell(5, 1);
  cabled.placeCable(0, 0, '2/2 RC', yarn);
  cabled.setStitch(3, 2, 'p2tog', yarn);
  cabled.setGauge({ ...cabled.gauge, stitchesPerUnit: 20, rowsPerUnit: 28 });
  const cases: Array<[string, ReturnType<typeof testChart>, Partial<ChartRenderOptions>]> = [
    ['wide chart, key below', patternedChart(40, 6), {}],
    ['tall chart, key right', patternedChart(6, 40), {}],
    ['no key', patternedChart(12, 12), { includeKey: false }],
    ['cable, short row, missing artwork, v2', cabled, { symbolStyle: 'v2' }],
    ['gauge aspect, symbols only', cabled, { aspect: 'gauge', symbolsOnly: true }],
  ];
  for (const [name, chart, extra] of cases) {
    const options: ChartRenderOptions = { artwork: fixtureArtwork, ...extra };
    const { width, height, missingArtwork } = buildChartRenderModel(chart, options);
    assert.deepEqual(chartLayoutSummary(chart, options), { width, height, missingArtwork }, name);
  }
});
