import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  IdCounter,
  KNITTING_MODES,
  TeskChartStateImpl,
  capturesEqual,
  createChartSectionCodec,
  packCapture,
  unpackCapture,
  Utf8JsonWriter,
  jsonPartsText,
  type ChartCapture,
  type ChunkChecksum,
  type JsonPart,
  type KnittingMode,
  type RoundForm,
} from './api.ts';
import { captureCells } from './chart-capture.ts';
import { chartContents, mixedChartRecord } from './testing/mixed-chart-record.ts';
import { splitCellRows } from './cell-rows-json.ts';

const NOW = new Date('2024-05-01T10:00:00Z');

function newChart(): TeskChartStateImpl {
  const ids = new IdCounter();
  return new TeskChartStateImpl({
    ids,
    now: () => NOW,
    warn: () => {},
    section: createChartSectionCodec({ ids, now: () => NOW, warn: () => {} }),
  });
}

function fixtureChart(name: string): TeskChartStateImpl {
  const chart = newChart();
  chart.deserialize(JSON.parse(readFileSync(new URL(`./fixtures/${name}`, import.meta.url), 'utf8')));
  return chart;
}

/** The mixed record (see mixed-chart-record.ts) as a chart in the given mode. */
function mixedChart(mode: KnittingMode, form: RoundForm | null): TeskChartStateImpl {
  const chart = newChart();
  chart.deserialize(mixedChartRecord(mode, form));
  return chart;
}

const MODES: [KnittingMode, RoundForm | null][] = [
  ...KNITTING_MODES.filter((m) => m !== 'round').map((m): [KnittingMode, null] => [m, null]),
  ['round', 'tube'],
  ['round', 'hat'],
  ['round', 'flat'],
];

const charts: [string, () => TeskChartStateImpl][] = [
  ...['chart-v1.json', 'chart-v2.json', 'chart-v3.json', 'chart-v4.json', 'chart-v5.json'].map(
    (name): [string, () => TeskChartStateImpl] => [name, () => fixtureChart(name)],
  ),
  ...MODES.map(([mode, form]): [string, () => TeskChartStateImpl] => [
    `mixed ${mode} ${form ?? ''}`,
    () => mixedChart(mode, form),
  ]),
];

test('a capture, packed into bytes and back, restores every fixture chart exactly into another chart', () => {
  for (const [name, make] of charts) {
    const source = make();
    const expected = chartContents(source);
    const capture = unpackCapture(packCapture(source.capture()));
    assert.ok(capturesEqual(capture, source.capture()), name);
    // Packed behind a head of the caller's own, as the document's undo copy holds it.
    assert.deepEqual(unpackCapture(packCapture(source.capture(), 12), 12), capture, `${name} at 12`);
    // The target holds another chart (other size, custom stitches, mode) before the restore.
    const target = mixedChart('round', 'hat');
    target.resize({ castOnWidth: 40, numRows: 9 });
    target.restoreCapture(capture);
    assert.deepEqual(chartContents(target), expected, name);
    // Cells are the target's own shared cells, as those the chart makes itself.
    const head = target.cells.flat().find((cell) => cell.type === 'stitch');
    if (head?.type === 'stitch') assert.equal(head, target.shareCell(head), name);
  }
});

test('a restore that cannot finish leaves the chart as it was', () => {
  const chart = mixedChart('flat-rs-start', null);
  const before = chartContents(chart);
  const capture = chart.capture();
  const broken: ChartCapture = { ...capture, repeatGroups: null as never };
  assert.throws(() => chart.restoreCapture(broken));
  assert.deepEqual(chartContents(chart), before);
  assert.throws(() => unpackCapture(new ArrayBuffer(16)), { message: 'The undo copy of the chart is not readable.' });
});

/** A tiny seeded generator (mulberry32). */
function seeded(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

test('captures kept up to date row by row (rows inserted and deleted too) equal fresh ones over seeded random edits', () => {
  for (const seed of [1, 2, 3]) {
    const random = seeded(seed);
    const chart = mixedChart('flat-rs-start', null);
    chart.resize({ castOnWidth: 30, numRows: 40 });
    const yarns = [chart.yarns[0]!.id, chart.yarns[1]!.id];
    const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)]!;
    chart.capture();
    for (let step = 0; step < 200; step++) {
      const row = Math.floor(random() * chart.numRows);
      const col = Math.floor(random() * 28);
      const kind = random();
      if (kind < 0.5) chart.setStitch(col, row, pick(['knit', 'purl', 'yo', 'k2tog']), pick(yarns));
      else if (kind < 0.6) chart.placeCable(col, row, pick(['2/2 LC', 'wide-bobble']), pick(yarns));
      else if (kind < 0.7 && col < chart.getRowWidth(row)) chart.clearCell(col, row);
      else if (kind < 0.75) chart.updateYarn(yarns[0]!, { name: `Main ${step}` });
      else if (kind < 0.78) chart.insertRow(row);
      else if (kind < 0.8) chart.setRepeatMultiplier(2 + (step % 5));
      else if (kind < 0.84) chart.deleteRow(row);
      if (step % 7 !== 0) continue;
      const kept = chart.capture();
      const fresh = { ...kept, cells: captureCells(chart.cells) };
      assert.ok(capturesEqual(kept, fresh), `seed ${seed} step ${step}`);
      const copy = newChart();
      copy.restoreCapture(kept);
      assert.deepEqual(
        copy.cells.map((r) => [...r]),
        chart.cells.map((r) => [...r]),
        `seed ${seed} step ${step}`,
      );
    }
  }
});

test('a capture of the cells the chart holds restores as a change of no cell, bytes or not', () => {
  const chart = mixedChart('flat-rs-start', null);
  const yarn = chart.yarns[0]!;
  const before = chart.capture();
  chart.updateYarn(yarn.id, { color: '#123456' });
  const rows = chart.cells;
  for (const restored of [before, unpackCapture(packCapture(before))]) {
    chart.updateYarn(yarn.id, { color: '#123456' });
    const revision = chart.revision;
    chart.restoreCapture(restored);
    assert.equal(chart.yarns[0]!.color, yarn.color);
    assert.equal(chart.cells, rows);
    assert.deepEqual([...chart.rowsWithCellChangesSince(revision)!], []);
  }
  // Other cells are written back, and readers that follow rows are told of every row.
  chart.setStitch(0, 0, 'purl', yarn.id);
  const revision = chart.revision;
  chart.restoreCapture(before);
  assert.equal(chart.rowsWithCellChangesSince(revision), null);
  const fresh = newChart();
  fresh.restoreCapture(before);
  assert.deepEqual(
    chart.cells.map((r) => [...r]),
    fresh.cells.map((r) => [...r]),
  );
});

test('captures compare the chart without its title and dates, and see every other field', () => {
  const chart = mixedChart('round', 'tube');
  const start = chart.capture();
  chart.replaceContents({
    cells: chart.cells,
    castOnWidth: chart.castOnWidth,
    knittingMode: chart.knittingMode,
    roundForm: chart.roundForm,
    gauge: chart.gauge,
    yarns: chart.yarns,
    repeatGroups: chart.repeatGroups,
    meta: { title: 'Renamed', createdAt: 'later' },
    thumbnail: chart.thumbnail,
    ...(chart.customStitches === undefined ? {} : { customStitches: chart.customStitches }),
  });
  assert.ok(capturesEqual(start, chart.capture()));
  const changes: [string, (c: TeskChartStateImpl) => void][] = [
    ['colour', (c) => c.updateYarn(c.yarns[0]!.id, { color: '#000001' })],
    ['gauge', (c) => c.setGauge({ stitchesPerUnit: 9, rowsPerUnit: 9, unit: 'inch' })],
    ['form', (c) => c.setRoundForm('hat')],
    ['repeat count', (c) => c.setRepeatMultiplier(7)],
    ['cell', (c) => c.setStitch(0, 2, 'knit', c.yarns[0]!.id)],
    ['trailing empty cell', (c) => c.setCellRaw(9, 2, { type: 'no-stitch' })],
  ];
  for (const [name, change] of changes) {
    const copy = newChart();
    copy.restoreCapture(start);
    change(copy);
    assert.equal(capturesEqual(start, copy.capture()), name === 'trailing empty cell', name);
  }
});

/** A checksum that records what it is told: each take answers the index of the bytes it saw. */
class RecordingChecksum implements ChunkChecksum<Uint8Array> {
  readonly chunks: number[][] = [];
  repeats = 0;
  private seen: number[] = [];
  update(bytes: Uint8Array): void {
    this.seen.push(...bytes);
  }
  keep(bytes: Uint8Array): Uint8Array {
    return bytes.slice();
  }
  repeat(kept: Uint8Array): void {
    this.repeats += 1;
    this.seen.push(...kept);
  }
  take(): number {
    this.chunks.push(this.seen);
    this.seen = [];
    return this.chunks.length - 1;
  }
}

/** The parts' text written through the byte writer in small chunks, with the rows in runs; the
 *  writer's checksum must have been told exactly the bytes of each chunk it hands out. */
function writtenInRuns(
  parts: readonly JsonPart[],
  cellsPerRun: number,
  chunkBytes: number,
  checksum = new RecordingChecksum(),
): string {
  const bytes: number[] = [];
  const writer = new Utf8JsonWriter(
    (chunk, sum) => {
      assert.deepEqual(checksum.chunks[sum!], [...chunk]);
      bytes.push(...chunk);
    },
    chunkBytes,
    checksum,
  );
  for (const part of parts) {
    for (const piece of typeof part === 'string' ? [part] : splitCellRows(part, cellsPerRun)) writer.write(piece);
  }
  writer.flush();
  return new TextDecoder().decode(new Uint8Array(bytes));
}

test('the record written from the capture is the chart text byte for byte, in every mode and after edits', () => {
  const check = (chart: TeskChartStateImpl, name: string) => {
    const expected = chart.serializeJson();
    const parts = chart.serializeJsonParts();
    assert.equal(jsonPartsText(parts), expected, name);
    assert.equal(writtenInRuns(parts, 7, 64), expected, `${name} in runs`);
    assert.equal(writtenInRuns(parts, 1, 40), expected, `${name} row by row`);
  };
  for (const [name, make] of charts) check(make(), name);
  for (const [mode, form] of MODES) {
    const random = seeded(mode.length * 31 + (form?.length ?? 0));
    const chart = mixedChart(mode, form);
    chart.resize({ castOnWidth: 24, numRows: 30 });
    const yarns = chart.yarns.map((y) => y.id);
    const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)]!;
    for (let step = 0; step < 150; step++) {
      const row = Math.floor(random() * chart.numRows);
      const col = Math.floor(random() * 22);
      const kind = random();
      if (kind < 0.6) chart.setStitch(col, row, pick(['knit', 'purl', 'yo', 'k2tog', 'ssk']), pick(yarns));
      else if (kind < 0.75) chart.placeCable(col, row, pick(['2/2 LC', 'wide-bobble']), pick(yarns));
      else if (kind < 0.85 && col < chart.getRowWidth(row)) chart.clearCell(col, row);
      else if (kind < 0.9) chart.insertRow(row);
      if (step % 25 === 0) check(chart, `${mode} ${form ?? ''} step ${step}`);
    }
    check(chart, `${mode} ${form ?? ''} edited`);
  }
  const empty = newChart();
  empty.resize({ castOnWidth: 3, numRows: 0 });
  check(empty, 'no rows');
  // Repeated rows reach the checksum from what it kept of their first copy, across chunks.
  const plain = newChart();
  plain.resize({ castOnWidth: 12, numRows: 40 });
  const recorded = new RecordingChecksum();
  assert.equal(writtenInRuns(plain.serializeJsonParts(), 1000, 2000, recorded), plain.serializeJson());
  assert.ok(recorded.repeats > 25, `${recorded.repeats} rows taken from kept ones`);
});

test('rows written again from an earlier row of the same cells are that row, and near copies are their own', () => {
  const chart = newChart();
  chart.resize({ castOnWidth: 12, numRows: 14 });
  const yarn = chart.yarns[0]!.id;
  const other = chart.addYarn({ name: 'contrast', color: '#123456' });
  // Rows alike but for their last cell, their first cell, a yarn, a cable (whose continuations
  // name their own row), a row cut shorter, and rows equal to one many rows back.
  chart.setStitch(11, 2, 'purl', yarn);
  chart.setStitch(0, 3, 'purl', yarn);
  chart.setStitch(5, 4, 'knit', other);
  chart.placeCable(2, 5, '2/2 LC', yarn);
  chart.placeCable(2, 6, '2/2 LC', yarn);
  chart.setRowCells(
    7,
    Array.from({ length: 11 }, (_, col) => chart.getCell(col, 8)),
  );
  for (const row of [9, 12]) chart.setStitch(11, row, 'purl', yarn);
  const expected = chart.serializeJson();
  assert.equal(jsonPartsText(chart.serializeJsonParts()), expected);
  assert.equal(writtenInRuns(chart.serializeJsonParts(), 5, 1 << 20), expected, 'in runs');
});

test('text parts are written whole across chunk ends, surrogate pairs included', () => {
  const text = `{"title":"${'ab🧶é'.repeat(40)}"}`;
  assert.equal(writtenInRuns([text, '[', ']'], 1, 24), `${text}[]`);
});
