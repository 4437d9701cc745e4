import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  CHART_LIMITS,
  ChartFileError,
  IdCounter,
  TeskChartStateImpl,
  UnsupportedChartVersionError,
  analyzeRepeats,
  chartContentsFromFile,
  chartSerializer,
  checkChartFile,
  createChartSectionCodec,
  isPlainChartFile,
  readPlainChartFile,
  type ChartCell,
  type ChartFileV5,
} from './api.ts';
import { chartContents, mixedChartRecord } from './testing/mixed-chart-record.ts';

const NOW = new Date('2024-05-01T10:00:00Z');

function fixture(name: string): Record<string, unknown> {
  return JSON.parse(readFileSync(new URL(`./fixtures/${name}`, import.meta.url), 'utf8')) as Record<string, unknown>;
}

/** A chart with its section codec installed, sharing one id counter, collecting warnings. */
function chartWithSection(): { chart: TeskChartStateImpl; warnings: string[]; notified: () => number } {
  const warnings: string[] = [];
  const ids = new IdCounter();
  const warn = (message: string): void => {
    warnings.push(message);
  };
  const section = createChartSectionCodec({ ids, warn, now: () => NOW });
  const chart = new TeskChartStateImpl({ ids, warn, section, now: () => NOW });
  let count = 0;
  chart.subscribe(() => {
    count++;
  });
  return { chart, warnings, notified: () => count };
}

const describeCell = (cell: ChartCell): string =>
  cell.type === 'stitch'
    ? `${cell.stitchId}/${cell.yarnId}`
    : cell.type === 'continuation'
      ? `>${cell.anchorCol}@${cell.anchorRow}`
      : '.';
const rowsText = (chart: TeskChartStateImpl): string[] => chart.cells.map((row) => row.map(describeCell).join(' '));
const spansOf = (chart: TeskChartStateImpl): unknown => chart.repeatGroups.map((g) => g.rows);

test('legacy chart files of versions 1 to 5 load to the expected chart', () => {
  const cases: {
    file: string;
    rows: string[];
    mode: string;
    form: string | null;
    castOn: number;
    spans: unknown;
    multiplier: number;
    warnings: string[];
  }[] = [
    {
      file: 'chart-v1.json',
      rows: ['knit/id_1 purl/id_1 knit/id_1', 'yo/id_1 . .'],
      mode: 'flat-rs-start',
      form: null,
      castOn: 3,
      spans: [],
      multiplier: 2,
      warnings: ['tesk chart: V1 file carries 4 cells for a 3×2 grid — padding 2 with no-stitch'],
    },
    {
      // The cable head had one continuation of three: two are inserted and the last purl moves
      // right. The span [0, 1) ended at the widened cable and still holds the first purl only.
      file: 'chart-v2.json',
      rows: [
        'purl/id_4 2/2 LC/id_4 >1@0 >1@0 >1@0 purl/id_4',
        'knit/id_4 knit/id_4 knit/id_4 knit/id_4 knit/id_4 knit/id_4',
      ],
      mode: 'flat-ws-start',
      form: null,
      castOn: 6,
      spans: [{ 0: { startCol: 0, endCol: 1 } }],
      multiplier: 3,
      warnings: [],
    },
    {
      file: 'chart-v3.json',
      rows: ['knit/id_2 knit/id_2 knit/id_2 knit/id_2', 'k2tog/id_2 k2tog/id_2'],
      mode: 'round',
      form: 'hat',
      castOn: 4,
      spans: [],
      multiplier: 2,
      warnings: [],
    },
    {
      file: 'chart-v4.json',
      rows: ['knit/id_3 purl/id_3'],
      mode: 'flat-rs-start',
      form: null,
      castOn: 2,
      spans: [],
      multiplier: 2,
      warnings: [],
    },
    {
      file: 'chart-v5.json',
      rows: ['knit/id_1 bobble/id_2 knit/id_1 .', 'knit/id_2 knit/id_1 knit/id_2'],
      mode: 'round',
      form: 'flat',
      castOn: 3,
      spans: [{ 1: { startCol: 0, endCol: 2 } }],
      multiplier: 4,
      warnings: [],
    },
  ];
  for (const c of cases) {
    const { chart, warnings, notified } = chartWithSection();
    chart.deserialize(fixture(c.file));
    assert.deepEqual(rowsText(chart), c.rows, c.file);
    assert.equal(chart.knittingMode, c.mode, c.file);
    assert.equal(chart.roundForm, c.form, c.file);
    assert.equal(chart.castOnWidth, c.castOn, c.file);
    assert.deepEqual(spansOf(chart), c.spans, c.file);
    assert.equal(chart.repeatMultiplier, c.multiplier, c.file);
    assert.deepEqual(warnings, c.warnings, c.file);
    assert.equal(notified(), 1, `${c.file}: one change notification`);
  }
});

test("a stored model takes its yarn's id, name and colour; the rest is read and checked", () => {
  const { chart } = chartWithSection();
  chart.deserialize(fixture('chart-v2.json'));
  const yarn = chart.yarns[0]!;
  assert.deepEqual([yarn.id, yarn.name, yarn.color], ['id_4', 'Navy', '#1f2a44']);
  assert.deepEqual(
    [yarn.model.id, yarn.model.name, yarn.model.color, yarn.model.plyCount],
    ['id_4', 'Navy', '#1f2a44', 2],
  );
  assert.equal(chart.gauge.unit, 'cm');

  const file = fixture('chart-v2.json');
  const model = (file.yarns as { model: Record<string, unknown> }[])[0]!.model;
  model.sheen = 1.2;
  const before = rowsText(chart);
  assert.throws(() => chart.deserialize(file), { message: 'sheen must be between 0 and 1, got 1.2' });
  assert.deepEqual(rowsText(chart), before, 'a refused model leaves the chart as it was');
});

test('the other records of a file: metadata, thumbnail, custom stitches and the id counter', () => {
  const { chart } = chartWithSection();
  chart.deserialize(fixture('chart-v5.json'));
  assert.deepEqual(chart.meta, { title: 'Colourwork', createdAt: '2024-02-02T02:02:02.000Z' });
  assert.equal(chart.stitchLibrary.get('bobble')?.name, 'Bobble');
  assert.equal(chart.addYarn({ name: 'Next', color: '#000000' }), 'id_10', 'the counter moved past id_9');

  chart.deserialize(fixture('chart-v4.json'));
  assert.equal(chart.thumbnail, 'data:image/png;base64,iVBORw0KGgo=');
  assert.equal(chart.stitchLibrary.has('bobble'), false, 'custom stitches of the previous chart are gone');

  const untitled = { ...fixture('chart-v4.json'), meta: { title: '' } };
  chart.deserialize(untitled);
  assert.deepEqual(chart.meta, { title: 'Untitled', createdAt: NOW.toISOString() });
});

test('migration and check errors, with the version error as its own kind', () => {
  const v5 = fixture('chart-v5.json');
  const v2 = fixture('chart-v2.json');
  const v3 = fixture('chart-v3.json');
  const cases: [string, unknown, string][] = [
    ['not an object', 'text', 'Invalid Tesk file: missing version'],
    ['no version', { rows: [] }, 'Invalid Tesk file: missing version'],
    ['version 6', { ...v5, version: 6 }, 'Unsupported file format version: 6'],
    ['version "5"', { ...v5, version: '5' }, 'Unsupported file format version: 5'],
    ['v5 round with a bad form', { ...v5, roundForm: 'cone' }, 'Unknown round form for V5 file: cone'],
    ['v5 bad mode', { ...v5, knittingMode: 'zigzag' }, 'Unknown knitting mode for V5 file: zigzag'],
    [
      'v5 flat with roundForm null',
      { ...v5, knittingMode: 'flat-rs-start', roundForm: null },
      'V5 flat-knitted file must not contain roundForm',
    ],
    ['v2 in the round', { ...v2, knittingMode: 'round' }, 'Unknown knitting mode for V2 file: round'],
    ['v3 flat', { ...v3, knittingMode: 'flat-rs-start' }, 'V3 tesk file must be in-the-round, got mode: flat-rs-start'],
    [
      'v4 brioche',
      { ...v3, version: 4, knittingMode: 'flat-slide-rs-start' },
      'Unknown knitting mode for V4 file: flat-slide-rs-start',
    ],
    ['v3 bad closure', { ...v3, topClosure: 'dome' }, 'Unknown top closure for V3 file: dome'],
    ['cast-on width 0', { ...v5, castOnWidth: 0 }, 'Invalid Tesk chart data'],
    ['no gauge', { ...v5, gauge: undefined }, 'Invalid Tesk chart data'],
    ['gauge in mm', { ...v5, gauge: { stitchesPerUnit: 5, rowsPerUnit: 7, unit: 'mm' } }, 'Invalid Tesk chart data'],
    [
      'infinite gauge',
      { ...v5, gauge: { stitchesPerUnit: 1e400, rowsPerUnit: 7, unit: 'cm' } },
      'Invalid Tesk chart data',
    ],
    ['no yarns', { ...v5, yarns: [] }, 'Invalid Tesk chart data'],
    ['no rows', { ...v5, rows: [] }, 'Invalid Tesk chart data'],
    ['a null cell', { ...v5, rows: [[{}, null]] }, 'Invalid Tesk chart data'],
    ['a row that is not a list', { ...v5, rows: [{}] }, 'Invalid Tesk chart data'],
  ];
  for (const [name, data, message] of cases) {
    const result = checkChartFile(data);
    assert.equal(result.ok, false, name);
    if (result.ok) continue;
    assert.equal(result.error.message, message, name);
    assert.ok(result.error instanceof ChartFileError, name);
    assert.equal(result.error instanceof UnsupportedChartVersionError, message.startsWith('Unsupported'), name);
  }
  const { chart } = chartWithSection();
  const before = rowsText(chart);
  assert.throws(() => chart.deserialize({ ...v5, version: 7 }), UnsupportedChartVersionError);
  assert.deepEqual(rowsText(chart), before);
});

test('a version 4 flat file ignores its top closure; v1 dimensions need a cell list', () => {
  const checked = checkChartFile(fixture('chart-v4.json'));
  assert.ok(checked.ok);
  assert.equal('roundForm' in checked.value, false);
  const v1 = fixture('chart-v1.json');
  assert.deepEqual(checkChartFile({ ...v1, cells: undefined }), checkChartFile({ ...v1, cells: 'x' }));
  assert.equal(checkChartFile({ ...v1, cells: undefined }).ok, false);
});

/** A cell list that records which indexes were read. */
function watchedCells(): { cells: unknown[]; reads: () => number } {
  let reads = 0;
  const cells = new Proxy([] as unknown[], {
    get(target, key, receiver) {
      if (typeof key === 'string' && /^\d+$/.test(key)) reads++;
      return Reflect.get(target, key, receiver) as unknown;
    },
  });
  return { cells, reads: () => reads };
}

test('oversized and hostile files are refused before anything is built from them', () => {
  const v1 = fixture('chart-v1.json');
  const v5 = fixture('chart-v5.json') as unknown as ChartFileV5;
  const knit = { s: 'knit', y: 'id_1' };
  const wide = Array.from({ length: CHART_LIMITS.maxColumns + 1 }, () => knit);
  const tall = Array.from({ length: CHART_LIMITS.maxRows + 1 }, () => [knit]);
  const group = (rows: Record<string, unknown>): unknown => ({
    ...v5,
    repeatGroups: [{ id: 'g', rows, repeatCount: 2 }],
  });
  const manySpans = Object.fromEntries(Array.from({ length: 1001 }, (_, i) => [String(i), { startCol: 0, endCol: 1 }]));
  const cases: [string, unknown][] = [
    ['v1 of 1001 columns', { ...v1, dimensions: { numStitches: 1001, numRows: 1 } }],
    ['v1 of 2001 rows', { ...v1, dimensions: { numStitches: 1, numRows: 2001 } }],
    ['v1 of a billion by a billion', { ...v1, dimensions: { numStitches: 1e9, numRows: 1e9 } }],
    ['v1 of 2.5 columns', { ...v1, dimensions: { numStitches: 2.5, numRows: 2 } }],
    ['a row of 1001 cells', { ...v5, rows: [wide] }],
    ['2001 rows', { ...v5, rows: tall }],
    ['a repeat key past the row limit', group({ 2000: { startCol: 0, endCol: 1 } })],
    ['a negative repeat key', group({ '-1': { startCol: 0, endCol: 1 } })],
    ['a repeat key that is no row', group({ top: { startCol: 0, endCol: 1 } })],
    [
      'more spans than rows',
      {
        ...v5,
        repeatGroups: [
          { id: 'a', rows: manySpans, repeatCount: 2 },
          { id: 'b', rows: manySpans, repeatCount: 2 },
        ],
      },
    ],
    ['repeat groups that are not a list', { ...v5, repeatGroups: {} }],
    ['custom stitches without ids', { ...v5, customStitches: [{ name: 'x' }] }],
    ...(
      [
        ['a count in text', { stitchesConsumed: '2' }],
        ['a count past the loop bound', { stitchesProduced: 1e9 }],
        ['a fractional width', { width: 1.5 }],
        ['a name that is no text', { name: 7 }],
        ['a twin that is no text', { mirrorStitch: 3 }],
      ] as const
    ).map(([name, patch]): [string, unknown] => [
      `a custom stitch with ${name}`,
      { ...v5, customStitches: [{ ...(v5.customStitches as object[])[0], ...patch }] },
    ]),
  ];
  for (const [name, data] of cases) {
    const result = checkChartFile(data);
    assert.equal(result.ok ? 'loaded' : result.error.message, 'Invalid Tesk chart data', name);
  }
  const watched = watchedCells();
  const huge = checkChartFile({ ...v1, dimensions: { numStitches: 1e6, numRows: 1e6 }, cells: watched.cells });
  assert.equal(huge.ok, false);
  assert.equal(watched.reads(), 0, 'no cell was read for a grid past the limits');
});

test('width repair that would pass the column limit refuses the file and keeps the chart', () => {
  const { chart } = chartWithSection();
  const before = rowsText(chart);
  // 100 heads of 16-cell cables with no continuation cells would need 1600 cells.
  const v5 = fixture('chart-v5.json');
  const row = Array.from({ length: 100 }, () => ({ s: '8/8 LC', y: 'id_1' }));
  assert.throws(() => chart.deserialize({ ...v5, rows: [row] }), { message: 'Invalid Tesk chart data' });
  assert.deepEqual(rowsText(chart), before);
  // A custom record claiming an absurd width is refused with the file.
  const custom = [{ ...(v5.customStitches as object[])[0], id: 'huge', width: 1e9 }];
  const rows = [[{ s: 'huge', y: 'id_1' }]];
  assert.throws(() => chart.deserialize({ ...v5, customStitches: custom, rows }), {
    message: 'Invalid Tesk chart data',
  });
  assert.deepEqual(rowsText(chart), before);
});

test('reading cells, merging duplicate colours, recovering unknown yarns and pruning spans', () => {
  const { chart, warnings } = chartWithSection();
  const v5 = fixture('chart-v5.json') as unknown as ChartFileV5;
  const [a, b] = v5.yarns;
  chart.deserialize({
    ...v5,
    yarns: [a, { ...b!, color: a!.color }],
    rows: [
      [{ s: 'knit' }, { c: [3, 0], s: 'knit' }, { x: 1 }, { s: 'purl', y: 'id_2' }],
      [
        { s: 'knit', y: 'id_99' },
        { s: 'purl', y: 'id_98' },
        { s: 'knit', y: 'id_99' },
      ],
    ],
    repeatGroups: [
      { id: 'id_9', rows: { 1: { startCol: 0, endCol: 2 }, 40: { startCol: 0, endCol: 1 } }, repeatCount: 4 },
    ],
  });
  assert.deepEqual(rowsText(chart), ['knit/id_1 >3@0 . purl/id_1', 'knit/id_10 purl/id_10 knit/id_10']);
  assert.deepEqual(
    chart.yarns.map((y) => [y.id, y.name, y.color]),
    [
      ['id_1', 'Yarn A', '#ff845c'],
      ['id_10', 'Recovered', '#9e9e9e'],
    ],
  );
  assert.deepEqual(spansOf(chart), [{ 1: { startCol: 0, endCol: 2 } }]);
  assert.deepEqual(warnings, [
    'tesk chart: merged 1 duplicate-colour yarn(s) into their first palette holder',
    'tesk chart: recovered 2 yarn id(s) missing from the palette: id_99, id_98',
    'tesk chart: removed 1 repeat span(s) attached to missing rows',
  ]);
});

test('width repair moves spans with their cells, both ends through the same map', () => {
  const { chart } = chartWithSection();
  const { roundForm: _form, ...v5 } = fixture('chart-v5.json');
  const k = { s: 'knit', y: 'id_1' };
  const p = { s: 'purl', y: 'id_1' };
  const cable = { s: '2/2 LC', y: 'id_1' };
  chart.deserialize({
    ...v5,
    knittingMode: 'flat-rs-start',
    rows: [
      [cable, { c: [0, 0] }, p],
      [k, cable, { c: [1, 1] }, p],
      [k, cable, k, k, k, k],
    ],
    repeatGroups: [
      {
        id: 'g',
        rows: { 0: { startCol: 2, endCol: 3 }, 1: { startCol: 1, endCol: 3 }, 2: { startCol: 0, endCol: 6 } },
        repeatCount: 2,
      },
    ],
  });
  assert.deepEqual(rowsText(chart), [
    '2/2 LC/id_1 >0@0 >0@0 >0@0 purl/id_1',
    'knit/id_1 2/2 LC/id_1 >1@1 >1@1 >1@1 purl/id_1',
    'knit/id_1 2/2 LC/id_1 >1@2 >1@2 >1@2 knit/id_1 knit/id_1 knit/id_1 knit/id_1',
  ]);
  assert.deepEqual(spansOf(chart), [
    {
      0: { startCol: 4, endCol: 5 }, // the purl moved from column 2 to column 4
      1: { startCol: 1, endCol: 5 }, // the span held the cable: it still holds all of it
      2: { startCol: 0, endCol: 9 }, // an end at the row's end stays at the row's end
    },
  ]);
  assert.deepEqual(analyzeRepeats(chart).issues, [], 'no repaired span cuts a stitch');
});

test('writing: the record fields, cast-on width and round form', () => {
  const { chart } = chartWithSection();
  const yarn = chart.yarns[0]!.id;
  chart.resize({ castOnWidth: 30, numRows: 2 });
  chart.setStitch(0, 0, 'k2tog', yarn);
  chart.resize({ castOnWidth: 30, numRows: 2 });
  const flat = chart.serialize() as ChartFileV5;
  assert.deepEqual(Object.keys(flat), [
    'version',
    'meta',
    'castOnWidth',
    'gauge',
    'rows',
    'yarns',
    'repeatGroups',
    'knittingMode',
  ]);
  assert.equal(flat.castOnWidth, 31, 'the loops the first row works');
  assert.deepEqual(flat.meta, { title: 'Untitled', createdAt: NOW.toISOString(), updatedAt: NOW.toISOString() });
  assert.deepEqual(flat.rows[0]!.slice(0, 2), [
    { s: 'k2tog', y: yarn },
    { s: 'knit', y: yarn },
  ]);

  chart.batch(() => {
    for (let col = 0; col < 30; col++) chart.setStitch(col, 0, 'co', yarn);
    chart.setKnittingMode('round');
    chart.setRoundForm('hat');
  });
  const round = chart.serialize() as ChartFileV5;
  assert.equal(round.castOnWidth, 30, 'a cast-on row works no loops: the stored width is written');
  assert.equal(round.roundForm, 'hat');
  assert.equal(Object.keys(round).at(-1), 'roundForm');
});

test('a version 5 record reads and writes back the same, sharing nothing with the chart', () => {
  const { chart } = chartWithSection();
  const stored = fixture('chart-v5.json');
  chart.deserialize(stored);
  const written = chart.serialize() as ChartFileV5;
  const { meta: storedMeta, ...storedRest } = stored;
  const { meta: writtenMeta, ...writtenRest } = written;
  assert.deepEqual(writtenRest, storedRest);
  assert.deepEqual(writtenMeta, { ...(storedMeta as object), updatedAt: NOW.toISOString() });
  assert.deepEqual(Object.keys(written), Object.keys(stored));

  chart.updateYarn('id_1', { name: 'Renamed' });
  chart.setRowRepeat('id_9', 1, 0, 1);
  assert.equal(written.yarns[0]!.name, 'Yarn A');
  assert.deepEqual(written.repeatGroups[0]!.rows[1], { startCol: 0, endCol: 2 });
});

test('a chart keeps the rows it read as they are, and edits them as it edits copied ones', () => {
  const records = [
    ...['chart-v1.json', 'chart-v2.json', 'chart-v3.json', 'chart-v4.json', 'chart-v5.json'].map(fixture),
    mixedChartRecord('flat-rs-start', null),
    mixedChartRecord('round', 'hat', [5, 1]),
  ];
  for (const record of records) {
    const read = chartWithSection().chart;
    read.deserialize(record);
    const copied = chartWithSection().chart;
    copied.replaceContents(chartContentsFromFile(record, { now: () => NOW }));
    const edit = (chart: TeskChartStateImpl): void => {
      chart.insertRow(0);
      chart.insertColumn(1);
      chart.placeCable(0, 1, '2/2 LC', chart.yarns[0]!.id);
      chart.deleteRow(1);
    };
    const label = `version ${String(record.version)} ${String(record.knittingMode)}`;
    assert.deepEqual(chartContents(read), chartContents(copied), label);
    edit(read);
    edit(copied);
    assert.deepEqual(chartContents(read), chartContents(copied), `${label}, edited`);
    assert.equal(read.getCell(2, 0), read.shareCell(read.getCell(2, 0)), `${label}: the cells are the chart's own`);
  }
});

test('the JSON text written directly is the record stringified, for every kind of chart', async () => {
  const shapes: Array<[string, (chart: TeskChartStateImpl) => void]> = [
    ['new chart', () => {}],
    ['legacy v1', (chart) => chart.deserialize(fixture('chart-v1.json'))],
    ['round hat v3', (chart) => chart.deserialize(fixture('chart-v3.json'))],
    ['v5 with groups, custom stitches, thumbnail', (chart) => chart.deserialize(fixture('chart-v5.json'))],
    [
      'cables, holes, ragged rows, a quoted title',
      (chart) => {
        const stored = fixture('chart-v5.json');
        chart.deserialize({ ...stored, meta: { ...(stored.meta as object), title: 'My "best"\u2028\\ chart' } });
        const yarn = chart.yarns[0]!.id;
        chart.setStitch(2, 0, '2/2 LC', yarn);
        chart.setCellRaw(0, 0, { type: 'no-stitch' });
        chart.setCellRaw(12, 1, { type: 'continuation', anchorCol: 11, anchorRow: 1 });
      },
    ],
  ];
  for (const [name, shape] of shapes) {
    const { chart } = chartWithSection();
    shape(chart);
    assert.equal(chart.serializeJson(), JSON.stringify(chart.serialize()), name);
    const { dataJson } = await chartSerializer(chart).serializeJson!();
    assert.equal(dataJson, JSON.stringify(chart.serialize()), name);
  }
});

test('the section adapter: name, priority, the document entry, and a refused load', async () => {
  const { chart } = chartWithSection();
  const serializer = chartSerializer(chart);
  assert.equal(serializer.getPluginName(), 'TESK_CHART_STATE@1');
  assert.equal(serializer.getSerializationPriority(), 80);
  const { serializedData, binaryFiles } = await serializer.serialize();
  assert.equal(binaryFiles, undefined);
  assert.equal(serializedData.pluginName, 'TESK_CHART_STATE@1');
  assert.equal(serializedData.version, '1.0.0');
  assert.equal((serializedData.data as ChartFileV5).version, 5);

  await serializer.deserialize({ pluginName: 'TESK_CHART_STATE@1', version: '1.0.0', data: fixture('chart-v3.json') });
  assert.equal(chart.roundForm, 'hat');
  await serializer.deserialize(fixture('chart-v4.json'));
  assert.equal(chart.knittingMode, 'flat-rs-start');
  await assert.rejects(serializer.deserialize({ version: 9 }), UnsupportedChartVersionError);
});

test('plain chart files: "PK" means an archive; UTF-8 with a byte-order mark; bad text refused', () => {
  const encode = (text: string): Uint8Array => new TextEncoder().encode(text);
  assert.equal(isPlainChartFile(encode('PK\u0003\u0004')), false);
  assert.equal(isPlainChartFile(encode('{"version":5}')), true);
  const text = readFileSync(new URL('./fixtures/chart-v3.json', import.meta.url), 'utf8');
  const withBom = readPlainChartFile(encode(`\ufeff${text}`));
  assert.ok(withBom.ok && withBom.value.roundForm === 'hat');
  const cases: [Uint8Array, string][] = [
    [new Uint8Array([0x7b, 0xff, 0x7d]), 'The chart file is not UTF-8 JSON text.'],
    [encode('{"version": 5'), 'The chart file is not UTF-8 JSON text.'],
    [encode('[]'), 'Invalid Tesk file: missing version'],
  ];
  for (const [bytes, message] of cases) {
    const result = readPlainChartFile(bytes);
    assert.equal(result.ok ? 'read' : result.error.message, message);
  }
  // A replacement character the file writes itself is text; a broken sequence beside it is not.
  const titled = text.replace(/"title":\s*"[^"]*"/, '"title":"a\ufffdb"');
  const read = readPlainChartFile(encode(titled));
  assert.equal(read.ok ? read.value.meta.title : read.error.message, 'a\ufffdb');
  const broken = encode(titled);
  broken[encode(titled.slice(0, titled.indexOf('a\ufffdb') + 3)).length] = 0xc3;
  const refused = readPlainChartFile(broken);
  assert.equal(refused.ok ? 'read' : refused.error.message, 'The chart file is not UTF-8 JSON text.');
});
