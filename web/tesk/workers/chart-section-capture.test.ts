// The chart section read in the unzip worker: a chart put back from the worker's capture is the
// chart the page's own reading makes, and every document whose reading the page must do itself
// is left to it, unchanged.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { strToU8, zipSync } from 'fflate';
import {
  CHART_SECTION_NAME,
  IdCounter,
  KNITTING_MODES,
  TeskChartStateImpl,
  createChartSectionCodec,
  type KnittingMode,
  type RoundForm,
} from '../chart-model/api.ts';
import { readDocumentEntries } from '../system-serialization/testing.ts';
import { captureBuffers, captureChartSection } from './chart-section-capture.ts';
import { chartContents, mixedChartRecord } from '../chart-model/testing/mixed-chart-record.ts';

const NOW = new Date('2024-05-01T10:00:00Z');

function newChart(warnings: string[] = []): TeskChartStateImpl {
  const ids = new IdCounter();
  const warn = (message: string) => warnings.push(message);
  return new TeskChartStateImpl({
    ids,
    now: () => NOW,
    warn,
    section: createChartSectionCodec({ ids, now: () => NOW, warn }),
  });
}

/** The mixed record with its wide stitch's continuation dangling (pointing at row 5). */
const mixedRecord = (mode: KnittingMode, form: RoundForm | null) => mixedChartRecord(mode, form, [0, 5]);

const MODES: [KnittingMode, RoundForm | null][] = [
  ...KNITTING_MODES.filter((m) => m !== 'round').map((m): [KnittingMode, null] => [m, null]),
  ['round', 'tube'],
  ['round', 'hat'],
  ['round', 'flat'],
];

const fixture = (name: string): unknown =>
  JSON.parse(readFileSync(new URL(`../chart-model/fixtures/${name}`, import.meta.url), 'utf8'));

function documentText(data: unknown, space?: number): string {
  const section = (pluginName: string, value: unknown) => ({ pluginName, version: '1.0.0', data: value });
  return JSON.stringify(
    {
      'TESK_SIM_STATE@1': section('TESK_SIM_STATE@1', { gravity: 1 }),
      [CHART_SECTION_NAME]: section(CHART_SECTION_NAME, data),
    },
    null,
    space,
  );
}

test('a chart put back from the worker capture is the chart the page reads, in every mode and fixture', () => {
  const clean = mixedRecord('flat-rs-start', null);
  const records: [string, unknown][] = [
    // Texts that could spell "__proto__" are parsed as the page parses them.
    ['data that could spell __proto__', { ...clean, meta: { title: '\u005f_proto__', createdAt: 'x' } }],
    ['an escape in the data', { ...clean, meta: { title: 'a\u0001b', createdAt: 'x' } }],
    ...MODES.map(([mode, form]): [string, unknown] => [`mixed ${mode} ${form ?? ''}`, mixedRecord(mode, form)]),
    ...['chart-v2.json', 'chart-v3.json', 'chart-v4.json', 'chart-v5.json'].map((name): [string, unknown] => [
      name,
      fixture(name),
    ]),
  ];
  for (const [name, record] of records) {
    for (const space of [undefined, 2]) {
      const text = documentText(record, space);
      const captured = captureChartSection(text, CHART_SECTION_NAME);
      assert.ok(captured && 'capture' in captured, `${name} is read in the worker`);
      assert.deepEqual(JSON.parse(captured.documentJson), JSON.parse(documentText(null)), name);
      // Across threads the arrays move with their buffers.
      const capture = structuredClone(captured.capture, { transfer: captureBuffers(captured.capture) });
      assert.equal(captured.capture.cells.codes.byteLength, 0, `${name}: buffers were transferred`);

      const warnings: string[] = [];
      const read = newChart(warnings);
      read.deserialize(record);
      assert.deepEqual(warnings, [], name);
      // The target held another chart before, as an open replaces one.
      const restored = newChart();
      restored.deserialize(mixedRecord('round', 'hat'));
      restored.resize({ castOnWidth: 40, numRows: 9 });
      restored.restoreCapture(capture);
      assert.deepEqual(chartContents(restored), chartContents(read), name);
    }
  }
});

test('a chart section the page must read itself is left to it, the document text unchanged', () => {
  const clean = mixedRecord('flat-rs-start', null);
  const yarns = clean.yarns as { id: string; name: string; color: string }[];
  const cases: [string, string][] = [
    // The page logs a warning or refuses with its own message.
    ['duplicate-colour yarns are merged', documentText({ ...clean, yarns: [...yarns, { ...yarns[0]!, id: 'id_9' }] })],
    ['a yarn missing from the palette takes a fresh id', documentText({ ...clean, yarns: [yarns[0]] })],
    ['a missing creation date takes the page clock', documentText({ ...clean, meta: { title: 'No date' } })],
    [
      'a custom stitch named as a built-in one',
      documentText({ ...clean, customStitches: [{ ...(clean.customStitches as object[])[0], id: 'knit' }] }),
    ],
    ['an unsupported version', documentText({ ...clean, version: 9 })],
    ['a record that fails the check', documentText({ ...clean, castOnWidth: -1 })],
    ['a version 1 grid short of cells', documentText(fixture('chart-v1.json'))],
    // The texts the page's parser must judge.
    ['data that is not JSON', documentText(clean).replace('"castOnWidth":8', '"castOnWidth":8,,')],
    ['a data member given twice', documentText(clean).replace('"data":{"version"', '"data":null,"data":{"version"')],
    ['another section that fails its check', documentText(clean).replace('"version":"1.0.0"', '"version":1')],
    ['text after the document', `${documentText(clean)} x`],
    [
      'no chart section',
      JSON.stringify({ 'TESK_SIM_STATE@1': { pluginName: 'TESK_SIM_STATE@1', version: '', data: 1 } }),
    ],
  ];
  for (const [name, text] of cases) assert.equal(captureChartSection(text, CHART_SECTION_NAME), null, name);
});

test('a chart the page would refuse after parsing the document is refused in the worker, with its message', () => {
  const clean = mixedRecord('flat-rs-start', null);
  const manifest = JSON.stringify({
    plugins: [
      { name: 'TESK_SIM_STATE@1', version: '1.0.0' },
      { name: CHART_SECTION_NAME, version: '1.0.0' },
    ],
  });
  const cases: [string, string, string][] = [
    ['an unsupported version', documentText({ ...clean, version: 9 }), 'Unsupported file format version: 9'],
    ['a record that fails the check', documentText({ ...clean, castOnWidth: -1 }), 'Invalid Tesk chart data'],
    ['rows of empty lists', documentText([[], [], []]), 'Invalid Tesk file: missing version'],
  ];
  for (const [name, text, message] of cases) {
    const refused = captureChartSection(text, CHART_SECTION_NAME, manifest);
    assert.ok(refused && 'refusal' in refused, name);
    assert.equal(refused.refusal.message, message, name);
    // Where the manifest disagrees, the page's own message comes first: the page reads it.
    assert.equal(captureChartSection(text, CHART_SECTION_NAME, JSON.stringify({ plugins: [] })), null, name);
  }
});

test('an open reads the chart section into a capture in the unzip worker only when asked', async () => {
  const text = documentText(mixedRecord('round', 'tube'));
  const manifest = JSON.stringify({
    plugins: [
      { name: 'TESK_SIM_STATE@1', version: '1.0.0' },
      { name: CHART_SECTION_NAME, version: '1.0.0' },
    ],
  });
  const archive = new Blob([
    zipSync({ 'manifest.json': strToU8(manifest), 'document.json': strToU8(text) }) as BlobPart,
  ]);

  const asked = (await readDocumentEntries(archive, CHART_SECTION_NAME))!;
  assert.ok(asked.capturedSection);
  assert.equal(asked.capturedSection.name, CHART_SECTION_NAME);
  assert.equal(asked.sections.get(CHART_SECTION_NAME)!.data, null);
  assert.deepEqual(asked.sections.get('TESK_SIM_STATE@1')!.data, { gravity: 1 });
  const restored = newChart();
  restored.restoreCapture(asked.capturedSection.capture);
  const read = newChart();
  read.deserialize(mixedRecord('round', 'tube'));
  assert.deepEqual(chartContents(restored), chartContents(read));

  const plain = (await readDocumentEntries(archive))!;
  assert.equal(plain.capturedSection, undefined);
  assert.deepEqual(plain.sections.get(CHART_SECTION_NAME)!.data, mixedRecord('round', 'tube'));
});
