// Files made to exhaust the page: documents whose JSON would parse into far more than any
// document holds, plain chart files likewise, and simulation settings that would never end.
// Each is refused with its sentence (or read within bounds, with a warning) and leaves the
// open document and its autosave as they were, the chart still taking edits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { strToU8, zipSync } from 'fflate';
import { writeSimSection, NEW_DOCUMENT_SIM_PARAMS } from '../store-tesk-sim/api.ts';
import { AUTOSAVE_KEY } from './document-lifecycle.ts';
import { makeRig, type Rig } from './testing.ts';

const CHART = 'TESK_CHART_STATE@1';
const SIM = 'TESK_SIM_STATE@1';
const CONFIG = 'SYSTEM_CONFIG@1';

// Sizes just past each bound (the bounds are those of the largest real document).
const DEEP = '['.repeat(40) + ']'.repeat(40);
const LONG_TEXT = `"${'x'.repeat(16 * 1024 * 1024 + 1)}"`;
const manyValues = (count: number) => `[${'[],'.repeat(count - 1)}[]]`;
// Two bytes a value, to stay under the archive's unpacked floor.
const manyNumbers = (count: number) => `[${'0,'.repeat(count - 1)}0]`;

/** A .tesk archive whose document.json holds these sections' data as written. */
function archive(sections: Record<string, string>, documentJson?: string): Blob {
  const names = Object.keys(sections);
  const manifest = { version: '1.0.0', plugins: names.map((name) => ({ name, version: '1.0.0' })) };
  const document =
    documentJson ??
    `{${names.map((name) => `"${name}":{"pluginName":"${name}","version":"1.0.0","data":${sections[name]}}`).join(',')}}`;
  const files = { 'manifest.json': strToU8(JSON.stringify(manifest)), 'document.json': strToU8(document) };
  return new Blob([zipSync(files, { level: 1 }) as BlobPart]);
}

const sectionRefusal = (section: string, what: string) =>
  `The document's section "${section}" ${what}, more than any document holds; the file was not opened.`;
const chartFileRefusal = (what: string) => `The chart file ${what}, more than any chart holds; it was not opened.`;

async function documentText(rig: Rig): Promise<string> {
  return (await rig.manager.collectDocument()).documentJson.replace(/"(createdAt|updatedAt)":"[^"]*"/g, '');
}

const storedAutosave = (rig: Rig) => rig.store.values.get(`SERIALIZED_BLOB/${AUTOSAVE_KEY}`) as ArrayBuffer;

async function editedAndSaved(): Promise<Rig> {
  const rig = makeRig();
  await rig.lifecycle.initialize();
  rig.chart.insertRow(0);
  await rig.clock.advance(1000);
  assert.equal(rig.store.writes.length, 1);
  return rig;
}

test('documents and chart files that would parse past every real document are refused, changing nothing', async () => {
  const rig = await editedAndSaved();
  const chart = JSON.stringify(rig.chart.serialize());
  const sim = JSON.stringify(writeSimSection(NEW_DOCUMENT_SIM_PARAMS));
  const refused: Array<[string, Blob, string]> = [
    ['a chart nested too deep', archive({ [CHART]: DEEP }), sectionRefusal(CHART, 'nests deeper than 32 levels')],
    [
      'a chart of more values than the largest chart',
      archive({ [CHART]: manyValues(12_000_001) }),
      sectionRefusal(CHART, 'holds more than 12,000,000 values'),
    ],
    [
      'a small section of a million values',
      archive({ [CHART]: chart, [CONFIG]: manyNumbers(1_000_001) }),
      sectionRefusal(CONFIG, 'holds more than 1,000,000 values'),
    ],
    [
      'a title of 16 Mi characters',
      archive({ [CHART]: `{"meta":{"title":${LONG_TEXT}}}` }),
      sectionRefusal(CHART, 'holds a text of more than 16 MiB'),
    ],
    [
      'a simulation section of a million values',
      archive({ [CHART]: chart, [SIM]: `{"version":1,"params":${manyNumbers(1_000_001)}}` }),
      sectionRefusal(SIM, 'holds more than 1,000,000 values'),
    ],
    [
      'sections together past the largest document',
      archive({ 'A@1': manyNumbers(9_000_000), 'B@1': manyNumbers(9_000_000), 'C@1': manyNumbers(9_000_000) }),
      'The archive entry "document.json" holds more than 25,000,000 values, more than any document holds; the file was not opened.',
    ],
    [
      'a document.json that is one deep array',
      archive({ [CHART]: chart }, DEEP),
      'The archive entry "document.json" nests deeper than 32 levels, more than any document holds; the file was not opened.',
    ],
    [
      'a plain chart file titled with 16 Mi characters',
      new Blob([`{"version":5,"meta":{"title":${LONG_TEXT}}}`]),
      chartFileRefusal('holds a text of more than 16 MiB'),
    ],
    [
      'a plain chart file of more values than the largest chart',
      new Blob([`{"version":5,"rows":${manyNumbers(12_000_001)}}`]),
      chartFileRefusal('holds more than 12,000,000 values'),
    ],
    [
      'a plain chart file nested too deep',
      new Blob([`{"version":5,"rows":${DEEP}}`]),
      chartFileRefusal('nests deeper than 32 levels'),
    ],
  ];
  const before = await documentText(rig);
  const autosave = storedAutosave(rig);
  for (const [name, file, message] of refused) {
    await assert.rejects(rig.lifecycle.openFile(file), { message }, name);
    assert.equal(await documentText(rig), before, `${name}: the open document is unchanged`);
  }
  await rig.clock.advance(1000);
  assert.equal(rig.store.writes.length, 1, 'no refused file reached the autosave');
  assert.equal(storedAutosave(rig), autosave);
  // The page still takes edits, and saves them.
  rig.chart.insertRow(0);
  await rig.clock.advance(1000);
  assert.equal(rig.chart.numRows, 34);
  assert.equal(rig.store.writes.length, 2);

  // A section of a plug-in this version does not know may be as large as a chart: it is not
  // refused at the small sections' bound (and is ignored).
  await rig.lifecycle.openFile(archive({ [CHART]: chart, [SIM]: sim, 'FUTURE@1': manyNumbers(1_000_001) }));
  assert.equal(rig.chart.numRows, 33);
});

test('simulation settings past what the panel offers are clamped with a warning; impossible ones refused', async () => {
  const rig = await editedAndSaved();
  const chart = JSON.stringify(rig.chart.serialize());
  const settings = (params: Record<string, unknown>) =>
    JSON.stringify({ version: 1, params: { ...writeSimSection(NEW_DOCUMENT_SIM_PARAMS).params, ...params } });

  const before = await documentText(rig);
  const refused: Array<[Record<string, unknown>, string]> = [
    [{ kFriction: -1 }, 'Unsupported Tesk simulation parameter kFriction: -1'],
    [{ timestep: 0 }, 'Unsupported Tesk simulation parameter timestep: 0'],
    [{ numIterations: 2.5 }, 'Unsupported Tesk simulation parameter numIterations: 2.5'],
    [{ timestep: 'fast' }, 'Invalid Tesk simulation parameter: timestep'],
  ];
  for (const [params, message] of refused) {
    await assert.rejects(rig.lifecycle.openFile(archive({ [CHART]: chart, [SIM]: settings(params) })), { message });
  }
  assert.equal(await documentText(rig), before);

  // An endless run from a file: every value is brought into the panel's range, and said so.
  const endless = { numIterations: 2 ** 31 - 1, totalSteps: 2 ** 31 - 1, timestep: 1e30, rampHoldSteps: 2 ** 31 - 1 };
  await rig.lifecycle.openFile(archive({ [CHART]: chart, [SIM]: settings(endless) }));
  const { numIterations, totalSteps, timestep, rampHoldSteps } = rig.sim.params;
  assert.deepEqual(
    { numIterations, totalSteps, timestep, rampHoldSteps },
    {
      numIterations: 100,
      totalSteps: 100000,
      timestep: 0.01,
      rampHoldSteps: 100000,
    },
  );
  assert.ok(
    rig.log.includes(
      'warn Tesk simulation parameter numIterations 2147483647 is outside the range 1 to 100; 100 is used.',
    ),
  );
  assert.ok(
    rig.log.includes(
      'warn Tesk simulation parameter timestep 1e+30 is outside the range 0.00001 to 0.01; 0.01 is used.',
    ),
  );
});
