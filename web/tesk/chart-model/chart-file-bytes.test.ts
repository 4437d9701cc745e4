import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  ChartFileError,
  IdCounter,
  TeskChartStateImpl,
  checkChartFile,
  createChartSectionCodec,
  readPlainChartFile,
  type ChartFileV5,
} from './api.ts';
import { readChartBytes } from './chart-file-bytes.ts';
import { UNREADABLE_CHART_TEXT } from './chart-section.ts';
import { chartContents, mixedChartRecord } from './testing/mixed-chart-record.ts';
import { type ChartFileResult } from './chart-file-format.ts';

const NOW = new Date('2024-05-01T10:00:00Z');
const encode = (text: string): Uint8Array => new TextEncoder().encode(text);
const fixtureText = (name: string): string => readFileSync(new URL(`./fixtures/${name}`, import.meta.url), 'utf8');

/** What the text reader gives: the whole text decoded strictly, parsed and checked. */
function readAsText(bytes: Uint8Array, warn: (message: string) => void): ChartFileResult<ChartFileV5> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
  } catch {
    return { ok: false, error: new ChartFileError(UNREADABLE_CHART_TEXT) };
  }
  return checkChartFile(parsed, { warn });
}

const GAUGE = '"gauge":{"stitchesPerUnit":5,"rowsPerUnit":7,"unit":"inch"}';
const YARNS = '"yarns":[{"id":"id_1","name":"A","color":"#111111"}]';

/** A version 1 file of a 3 x 2 grid; `extra` members go before the dimensions, and the cells
 *  come before them when `cellsFirst`. */
function v1File(cells: unknown[], extra = '', cellsFirst = false): string {
  const dimensions = '"dimensions":{"numStitches":3,"numRows":2}';
  const list = `"cells":${JSON.stringify(cells)}`;
  return (
    `{"version":1,"meta":{"title":"G","createdAt":"x"},${GAUGE},${YARNS},"knittingMode":"flat-rs-start"${extra},` +
    `${cellsFirst ? `${list},${dimensions}` : `${dimensions},${list}`}}`
  );
}

/** A version 4 file with the given rows text. */
function v4File(rows: string): string {
  return `{"version":4,"meta":{"title":"R","createdAt":"x"},${GAUGE},${YARNS},"knittingMode":"flat-rs-start","castOnWidth":4,"rows":${rows}}`;
}

/** A chart with its section codec, reading a record through deserialize. */
function chartOf(record: ChartFileV5): TeskChartStateImpl {
  const ids = new IdCounter();
  const section = createChartSectionCodec({ ids, warn: () => {}, now: () => NOW });
  const chart = new TeskChartStateImpl({ ids, warn: () => {}, section, now: () => NOW });
  chart.deserialize(record);
  return chart;
}

/** Both readers on the same bytes: the same record, warnings and chart, before and after the
 *  same edits; the byte reader has read the file itself when `byBytes` says so. */
function assertReadAlike(label: string, bytes: Uint8Array, byBytes: boolean): void {
  assert.equal(readChartBytes(bytes) !== undefined, byBytes, `${label}: read by bytes`);
  const warnings: string[] = [];
  const textWarnings: string[] = [];
  const read = readPlainChartFile(bytes, { warn: (m) => warnings.push(m) });
  const expected = readAsText(bytes, (m) => textWarnings.push(m));
  assert.deepEqual(warnings, textWarnings, `${label}: warnings`);
  if (!expected.ok) {
    assert.equal(read.ok ? 'read' : read.error.message, expected.error.message, label);
    return;
  }
  assert.ok(read.ok, label);
  const a = chartOf(read.value);
  const b = chartOf(expected.value);
  assert.deepEqual(chartContents(a), chartContents(b), label);
  const edit = (chart: TeskChartStateImpl): void => {
    chart.insertRow(0);
    chart.insertColumn(1);
    chart.placeCable(0, 1, '2/2 LC', chart.yarns[0]!.id);
    chart.setStitch(1, 0, 'purl', chart.yarns[0]!.id);
    chart.deleteRow(1);
  };
  edit(a);
  edit(b);
  assert.deepEqual(chartContents(a), chartContents(b), `${label}, edited`);
  // The record read twice gives the same chart again (its rows are made afresh each time), and
  // its rows, when asked for, are what JSON.parse gives.
  assert.deepEqual(chartContents(chartOf(read.value)), chartContents(chartOf(expected.value)), `${label}, again`);
  assert.deepEqual(read.value, expected.value, `${label}: record`);
}

test("every legacy fixture and the mixed chart read from bytes give the text reader's chart", () => {
  const files: [string, string][] = [
    'chart-v1.json',
    'chart-v2.json',
    'chart-v3.json',
    'chart-v4.json',
    'chart-v5.json',
  ].map((name) => [name, fixtureText(name)]);
  for (const [mode, form] of [
    ['flat-rs-start', null],
    ['flat-slide-ws-start', null],
    ['round', 'hat'],
  ] as const) {
    files.push([`mixed ${mode}`, JSON.stringify(mixedChartRecord(mode, form))]);
  }
  files.push(['mixed, a dangling continuation', JSON.stringify(mixedChartRecord('round', 'tube', [5, 1]))]);
  for (const [name, text] of files) {
    // As stored (fixtures are spaced out), written compactly, and behind a byte-order mark.
    assertReadAlike(name, encode(text), true);
    assertReadAlike(`${name}, compact`, encode(JSON.stringify(JSON.parse(text))), true);
    assertReadAlike(`${name}, with a byte-order mark`, encode(`\ufeff${text}`), true);
  }
});

test('version 1 grids, continuations, escapes and refusals the byte reader reads itself', () => {
  const knit = { s: 'knit', y: 'id_1' };
  const cable = { s: '2/2 LC', y: 'id_1' };
  const cases: [string, string][] = [
    ['a v1 grid the list does not fill (padded, with its warning)', v1File([knit, { s: 'purl' }])],
    ['a v1 list longer than its grid (dropped)', v1File([knit, knit, knit, knit, knit, knit, cable, { c: [9, 9] }])],
    ['a v1 continuation on its grid row', v1File([cable, { c: [0, 0] }, { c: [0, 0] }, knit, knit, knit])],
    ['v1 rows the migration ignores', v1File([knit], ',"rows":[[7]]')],
    [
      'continuations naming another row or a far column',
      v4File('[[{"c":[0,5]},{"c":[2000000000,0]},{"c":[1,0]},{ "c": [1, 0] }]]'),
    ],
    [
      'escapes and spaces in cells',
      v4File('[[ {"s":"kn\\u0069t" , "y":"id_1"}, { "s" : "purl" }, {"s":"\\"q\\\\"} ]]'),
    ],
    ['a replacement character the file writes itself', v4File('[[{"s":"knit","y":"id_\ufffd"},{"s":"\ufffd"}]]')],
    ['an empty row and cells of other members', v4File('[[],[{}],[{"x":1,"s":null}]]')],
    [
      'a member named like the list, in another version',
      v4File('[[{}]]').replace('"version":4', '"version":5,"cells":[1,{"a":[2]}]'),
    ],
    ['a version this reader does not know', v4File('[[{}]]').replace('"version":4', '"version":9')],
    ['a record the checks refuse', v4File('[[{}]]').replace('"castOnWidth":4', '"castOnWidth":-1')],
  ];
  for (const [name, text] of cases) assertReadAlike(name, encode(text), true);
});

test('files the byte reader hands to the text reader, which gives its own result', () => {
  const good = JSON.stringify(mixedChartRecord('flat-rs-start', null));
  const at = (needle: string): number => encode(good.slice(0, good.indexOf(needle))).length;
  const withByte = (offset: number, byte: number): Uint8Array => {
    const bytes = encode(good);
    bytes[offset] = byte;
    return bytes;
  };
  const badCell = withByte(at('"s":"purl"') + 6, 0xff);
  const badTitle = withByte(at('"Mixed"') + 2, 0xc3);
  const cases: [string, Uint8Array][] = [
    ['a brace inside a cell string', encode(good.replace('"s":"purl"', '"s":"pu}rl"'))],
    ['an escaped quote before a brace', encode(good.replace('"s":"purl"', '"s":"p\\"}"'))],
    ['a nested object in a cell', encode(good.replace('{"s":"purl"', '{"m":{"a":1},"s":"purl"'))],
    [
      'the list before the version',
      encode(good.replace('{"version":5,', '{').replace('"knittingMode"', '"version":5,"knittingMode"')),
    ],
    ['a v1 list before its dimensions', encode(v1File([{ s: 'knit' }], '', true))],
    ['a member named twice', encode(good.replace('"castOnWidth":8', '"castOnWidth":8,"castOnWidth":9'))],
    ['an escaped member name', encode(good.replace('"castOnWidth"', '"cast\\u004fnWidth"'))],
    ['a cell that is no object', encode(good.replace('{"s":"purl","y":"id_2"}', 'null'))],
    ['a row wider than the chart', encode(good.replace('[{},{"s":"purl","y":"id_1"}]', `[${'{},'.repeat(1000)}{}]`))],
    ['a file cut inside a cell', encode(good.slice(0, good.indexOf('"wide-bobble","y"') + 8))],
    ['a file cut after its cells', encode(good.slice(0, good.indexOf('"yarns"')))],
    ['text after the record', encode(`${good} x`)],
    ['a number JSON refuses', encode(v4File('[[{"c":[007,0]}]]'))],
    ['no version', encode(good.replace('"version":5,', ''))],
    ['a bad byte in a cell', badCell],
    ['a bad byte outside the cells', badTitle],
  ];
  for (const [name, bytes] of cases) assertReadAlike(name, bytes, false);
  for (const bytes of [badCell, badTitle]) {
    const read = readPlainChartFile(bytes);
    assert.equal(read.ok ? 'read' : read.error.message, UNREADABLE_CHART_TEXT);
  }
});
