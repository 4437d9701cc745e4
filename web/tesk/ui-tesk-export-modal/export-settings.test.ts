// The export dialog's derived values: the document note in inches and centimetres, the cell
// range clamp on orientation changes, when tiling is offered, refused select values, the size
// estimate and problem runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildChartRenderModel } from '../chart-export/api.ts';
import { fixtureArtwork } from '../chart-export/testing/artwork-fixture.ts';
import { testChart } from '../chart-export/testing/charts.ts';
import { problemRowRuns } from './export-modal.ts';
import {
  cellRange,
  checkAspect,
  checkLayout,
  checkOrientation,
  checkResolution,
  clampCellMm,
  defaultSettings,
  documentNote,
  estimatedSize,
  exportFormat,
  resolutionScale,
  tiledAvailable,
} from './export-settings.ts';

const ticks = { interval: 4, majorLines: true };
const oneDecimal = (n: number) => n.toFixed(1);

test('the document note: one page in the gauge unit, small cells, tiled pages', () => {
  const chart = testChart({ castOnWidth: 24, numRows: 32 });
  const layout = buildChartRenderModel(chart, { artwork: fixtureArtwork, gridTicks: ticks });
  const single = documentNote(chart, layout, defaultSettings('pdf'), ticks, oneDecimal);
  assert.equal(single.key, 'tesk_export.doc_note.single_portrait_in');
  assert.deepEqual(single.params, { width: '7.5', height: '6.8', mm: '4.9' });
  chart.setGauge({ stitchesPerUnit: 2, rowsPerUnit: 2.8, unit: 'cm' });
  const cm = documentNote(chart, layout, { ...defaultSettings('pdf'), orientation: 'landscape' }, ticks, oneDecimal);
  assert.equal(cm.key, 'tesk_export.doc_note.single_landscape_cm');
  const big = testChart({ castOnWidth: 300, numRows: 400 });
  const bigLayout = buildChartRenderModel(big, { artwork: fixtureArtwork, includeKey: false });
  assert.equal(
    documentNote(big, bigLayout, defaultSettings('svg'), ticks, oneDecimal).key,
    'tesk_export.doc_note.single_portrait_small_in',
  );
  const tiled = documentNote(
    testChart({ castOnWidth: 60, numRows: 100 }),
    layout,
    { ...defaultSettings('pdf'), pageLayout: 'tiled' },
    ticks,
    oneDecimal,
  );
  assert.deepEqual(tiled, {
    key: 'tesk_export.doc_note.tiled_with_key',
    params: { pages: 11, down: 3, across: 3, mm: '5.0' },
  });
});

test('the cell range follows orientation and aspect; tiling needs artwork, cells and a range', () => {
  const chart = testChart({ castOnWidth: 10, numRows: 10 });
  const portrait = cellRange(chart, defaultSettings('pdf'), ticks)!;
  assert.deepEqual(portrait, { min: 2, max: 17.5 });
  const landscape = cellRange(
    chart,
    { ...defaultSettings('pdf'), orientation: 'landscape' },
    { interval: 5, majorLines: true },
  )!;
  assert.equal(landscape.max, 16);
  assert.equal(clampCellMm(17.5, landscape), 16);
  assert.equal(clampCellMm(1, portrait), 2);
  chart.setGauge({ stitchesPerUnit: 5, rowsPerUnit: 1, unit: 'inch' });
  const tall = cellRange(chart, { ...defaultSettings('pdf'), aspect: 'gauge' }, { interval: 50, majorLines: true });
  assert.equal(tall, null);
  assert.equal(tiledAvailable(chart, [], tall), false);
  assert.equal(tiledAvailable(chart, ['p2tog'], portrait), false);
  assert.equal(tiledAvailable(chart, [], portrait), true);
});

test('select values outside the options are refused; unknown formats open on PNG', () => {
  assert.equal(checkAspect('gauge'), 'gauge');
  assert.throws(() => checkAspect('round'), { message: "tesk-export-modal: unexpected aspect 'round'" });
  assert.throws(() => checkOrientation('up'), { message: "tesk-export-modal: unexpected orientation 'up'" });
  assert.throws(() => checkLayout(''), { message: "tesk-export-modal: unexpected layout ''" });
  assert.throws(() => checkResolution('ultra'), { message: "tesk-export-modal: unexpected resolution 'ultra'" });
  assert.deepEqual(['pdf', 'svg', 'gif', null].map(exportFormat), ['pdf', 'svg', 'png', 'png']);
  assert.deepEqual(['low', 'standard', 'high', 'x'].map(resolutionScale), [1, 2, 3, 2]);
});

test('size estimate and problem runs', () => {
  assert.deepEqual(estimatedSize(0.5, 100, oneDecimal), { key: 'tesk_export.size_kb', params: { kb: 1 } });
  assert.deepEqual(estimatedSize(0.5, 1_000_000, oneDecimal), { key: 'tesk_export.size_kb', params: { kb: 500 } });
  assert.deepEqual(estimatedSize(0.5, 5_000_000, oneDecimal), { key: 'tesk_export.size_mb', params: { mb: '2.5' } });
  assert.equal(problemRowRuns([{ row: 1 }, { row: 1 }, { row: 3 }, { row: 1 }]), 3);
  assert.equal(problemRowRuns([]), 0);
});
