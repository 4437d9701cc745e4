import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  IdCounter,
  TeskChartStateImpl,
  chartSerializer,
  createChartSectionCodec,
  jsonPartsText,
  type ChartCell,
} from './api.ts';
import { captureCells, cellsCapturesEqual, recaptureCells, restoreCells } from './chart-capture.ts';
import { captureCellsInSlices } from './chart-capture-slices.ts';
import { SharedCells } from './chart-types.ts';
import { mixedChartRecord } from './testing/mixed-chart-record.ts';

const NOW = new Date('2024-05-01T10:00:00Z');

// A mixed chart of 30 x 90: several slices of rows when every look at the clock ends a slice.
function sampleChart(): TeskChartStateImpl {
  const ids = new IdCounter();
  const chart = new TeskChartStateImpl({
    ids,
    now: () => NOW,
    warn: () => {},
    section: createChartSectionCodec({ ids, now: () => NOW, warn: () => {} }),
  });
  chart.deserialize(mixedChartRecord('flat-rs-start', null));
  chart.resize({ castOnWidth: 30, numRows: 90 });
  for (let row = 0; row < 90; row++) chart.setStitch(row % 30, row, row % 2 ? 'purl' : 'k2tog', chart.yarns[0]!.id);
  return chart;
}

type Edit = (chart: TeskChartStateImpl, yieldIndex: number) => void;

const edits: [string, Edit][] = [
  ['a cell written during the first yield', (chart, i) => i === 0 && chart.setStitch(3, 70, 'yo', chart.yarns[1]!.id)],
  [
    'a cable placed in a row already taken',
    (chart, i) => i === 1 && chart.placeCable(2, 1, '2/2 LC', chart.yarns[0]!.id),
  ],
  ['a row inserted half-way', (chart, i) => i === 2 && chart.insertRow(40)],
  ['a cell cleared at every yield', (chart, i) => chart.clearCell(i % 30, (7 * i) % 90)],
  ['a yarn renamed, no cell touched', (chart, i) => i === 1 && chart.updateYarn(chart.yarns[0]!.id, { name: 'Other' })],
];

test('a save capturing the cells in slices writes the chart of one moment, edits between slices or not', async () => {
  for (const [name, edit] of edits) {
    for (const kept of [false, true]) {
      const chart = sampleChart();
      // With a capture kept from before, the slices copy unchanged rows; without, they encode all.
      if (kept) {
        chart.capture();
        chart.setStitch(5, 80, 'ssk', chart.yarns[0]!.id);
      }
      let yields = 0;
      const yieldNow = async () => edit(chart, yields++);
      await captureCellsInSlices(chart, yieldNow, { sliceMs: 0 });
      assert.ok(yields >= 2, `${name}: the capture took several tasks`);
      // What is kept is current, and it holds the cells as they are now, not a mix of moments.
      assert.equal(chart.cellsCaptureBuilder(), null, name);
      assert.ok(cellsCapturesEqual(chart.capture().cells, captureCells(chart.cells)), `${name}, kept ${kept}`);
      const text = jsonPartsText(chart.serializeJsonParts());
      assert.equal(text, chart.serializeJson(), `${name}, kept ${kept}`);
    }
  }
});

test('the section given a yield writes the text the chart writes at that moment', async () => {
  const chart = sampleChart();
  chart.capture();
  chart.setStitch(1, 1, 'yo', chart.yarns[0]!.id);
  const sliced = await chartSerializer(chart).serializeJsonParts!(async () => {});
  assert.equal(jsonPartsText(sliced.dataParts), chart.serializeJson());
});

test('more distinct cells than 16-bit codes hold are captured in 32 bits, fresh or row by row', () => {
  const cells = new SharedCells();
  const many = (from: number): ChartCell[][] =>
    Array.from({ length: 8 }, (_, r) =>
      Array.from({ length: 9000 }, (_, c) => cells.stitch(`s${from + r * 9000 + c}`, 'y')),
    );
  const small = [[cells.stitch('knit', 'y')], ...many(0).slice(1)].map((row, r) => (r === 0 ? row : row.slice(0, 3)));
  const narrow = captureCells(small);
  assert.ok(narrow.codes instanceof Uint16Array);
  const wideRows = many(0);
  for (const [label, capture] of [
    ['fresh', captureCells(wideRows)],
    ['row by row', recaptureCells(narrow, wideRows, [0, 1, 2, 3, 4, 5, 6, 7])],
  ] as const) {
    assert.ok(capture.codes instanceof Uint32Array, label);
    assert.deepEqual(restoreCells(capture, cells), wideRows, label);
  }
});
