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
const LIBRARY = 'TESK_PATTERN_LIBRARY@1';

// Sizes just past each bound (the bounds are those of the largest real document): an empty
// array weighs 32 once parsed, a number 16.
const MIB = 1024 * 1024;
const DEEP = '['.repeat(40) + ']'.repeat(40);
const LONG_TEXT = `"${'x'.repeat(16 * MIB + 1)}"`;
const manyValues = (count: number, value = '[]') => `[${`${value},`.repeat(count - 1)}${value}]`;
// Two bytes a value, to stay under the archive's unpacked floor.
const manyNumbers = (count: number) => manyValues(count, '0');
const WEIGHT = (mib: number) => `would take more than ${mib} MiB once read`;
const UNREAD =
  'The archive entry "document.json" holds more than 16 MiB of sections this version does not read, more than any document holds; the file was not opened.';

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
const shapeRefusal = (what: string) => `${what}; the file was not opened.`;
const MISPLACED = shapeRefusal('The chart in the file holds a list or record where no chart has one');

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

/** Opens each file, which must be refused with its sentence, leaving the open document and its
 *  autosave as they were; the page still takes edits and saves them afterwards. */
async function refusedChangingNothing(rig: Rig, refused: Array<[string, Blob, string]>): Promise<void> {
  const before = await documentText(rig);
  const autosave = storedAutosave(rig);
  for (const [name, file, message] of refused) {
    await assert.rejects(rig.lifecycle.openFile(file), { message }, name);
    assert.equal(await documentText(rig), before, `${name}: the open document is unchanged`);
  }
  await rig.clock.advance(1000);
  assert.equal(rig.store.writes.length, 1, 'no refused file reached the autosave');
  assert.equal(storedAutosave(rig), autosave);
  rig.chart.insertRow(0);
  await rig.clock.advance(1000);
  assert.equal(rig.chart.numRows, 34);
  assert.equal(rig.store.writes.length, 2);
}

test('documents and chart files that would parse past every real document are refused, changing nothing', async () => {
  const rig = await editedAndSaved();
  const chart = JSON.stringify(rig.chart.serialize());
  const sim = JSON.stringify(writeSimSection(NEW_DOCUMENT_SIM_PARAMS));
  const refused: Array<[string, Blob, string]> = [
    [
      'a chart nested too deep',
      archive({ [CHART]: `{"meta":${DEEP}}` }),
      sectionRefusal(CHART, 'nests deeper than 32 levels'),
    ],
    ['12.6 million [] where the chart record belongs', archive({ [CHART]: manyValues(12_600_000) }), MISPLACED],
    [
      'a small section of 550,000 empty arrays',
      archive({ [CHART]: chart, [CONFIG]: manyValues(550_000) }),
      sectionRefusal(CONFIG, WEIGHT(16)),
    ],
    [
      'a title of 16 Mi characters',
      archive({ [CHART]: `{"meta":{"title":${LONG_TEXT}}}` }),
      sectionRefusal(CHART, 'holds a text of more than 16 MiB'),
    ],
    [
      'a simulation section of 1,100,000 numbers',
      archive({ [CHART]: chart, [SIM]: `{"version":1,"params":${manyNumbers(1_100_000)}}` }),
      sectionRefusal(SIM, WEIGHT(16)),
    ],
    [
      'a chart beside sections no provider reads, each within its bound',
      archive({ [CHART]: chart, 'FUTURE@1': manyValues(400_000), 'PAST@1': manyValues(400_000, '{}') }),
      UNREAD,
    ],
    [
      'unread sections whose names are written with escapes',
      archive(
        {},
        `{${Array.from({ length: 3 }, (_, i) => `"S\\u0045CTION${i}":{"data":${manyNumbers(400_000)}}`).join(',')}}`,
      ),
      UNREAD,
    ],
    [
      // Within the chart's weight, but no section record: refused as it begins, unparsed.
      'a chart entry of 12 million [] where its section record belongs',
      archive({}, `{"${CHART}":${manyValues(12_000_000)}}`),
      `[system-serialization] Invalid document.json entry "${CHART}"`,
    ],
    [
      'more sections than any document',
      archive(Object.fromEntries(Array.from({ length: 65 }, (_, i) => [`S${i}@1`, '0']))),
      'The archive entry "document.json" holds more than 64 sections, more than any document holds; the file was not opened.',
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
      'a plain chart file of 12.6 million rows',
      new Blob([`{"version":5,"rows":${manyValues(12_600_000)}}`]),
      shapeRefusal('The chart in the file holds more than 2,000 rows, more than any chart holds'),
    ],
    [
      // A sound chart whose file says it is larger than any chart: refused by its size alone.
      'a plain chart file of 193 MiB',
      Object.defineProperty(new Blob([chart]), 'size', { value: 193 * MIB }),
      'The chart file is 193 MiB, larger than the 192 MiB any chart takes; it was not opened.',
    ],
    [
      'a plain chart file nested too deep',
      new Blob([`{"version":5,"meta":${DEEP}}`]),
      chartFileRefusal('nests deeper than 32 levels'),
    ],
  ];
  await refusedChangingNothing(rig, refused);

  // A section of a plug-in this version does not know is ignored, up to the unread bound.
  await rig.lifecycle.openFile(archive({ [CHART]: chart, [SIM]: sim, 'FUTURE@1': manyNumbers(1_000_000) }));
  assert.equal(rig.chart.numRows, 33);
});

test('documents shaped past what a chart or a pattern library holds are refused by name, changing nothing', async () => {
  const rig = await editedAndSaved();
  const chart = JSON.stringify(rig.chart.serialize());
  // The chart as saved, with these members after its own (a parser keeps the last of a name).
  const chartWith = (members: string) => `${chart.slice(0, -1)},${members}}`;
  const library = (patterns: string) => `{"version":1,"patterns":${patterns}}`;
  const pattern = (block: string, name = '"p"') => `{"id":"custom-1","name":${name},"block":${block}}`;
  const rows = (count: number, row: string) => manyValues(count, row);
  const CHART_ROWS = shapeRefusal('The chart in the file holds more than 2,000 rows, more than any chart holds');
  const ROW_CELLS = shapeRefusal(
    'A row of the chart in the file holds more than 1,000 cells, more than any chart row holds',
  );
  const CELL = shapeRefusal('The chart in the file holds a cell larger than any chart cell');
  const BIG_PATTERN = shapeRefusal(
    'The pattern library in the file holds a pattern of more than 32 rows or 32 stitches a row, larger than any pattern',
  );
  // Each is small; the bounds come from the shapes, not from a weight the attack must reach.
  const refused: Array<[string, Blob, string]> = [
    ['a row of 12,000 []', archive({ [CHART]: chartWith(`"rows":[${manyValues(12_000)}]`) }), MISPLACED],
    ['2,001 rows', archive({ [CHART]: chartWith(`"rows":${rows(2_001, '[{}]')}`) }), CHART_ROWS],
    ['a row of 1,001 {}', archive({ [CHART]: chartWith(`"rows":[${manyValues(1_001, '{}')}]`) }), ROW_CELLS],
    ['a row of 1,001 zeros', archive({ [CHART]: chartWith(`"rows":[${manyNumbers(1_001)}]`) }), ROW_CELLS],
    [
      'a row of 1,001 one-letter texts',
      archive({ [CHART]: chartWith(`"rows":[${manyValues(1_001, '"k"')}]`) }),
      ROW_CELLS,
    ],
    ['a cell of five members', archive({ [CHART]: chartWith('"rows":[[{"s":1,"y":2,"a":3,"b":4,"c":[0,0]}]]') }), CELL],
    ['a continuation of three numbers', archive({ [CHART]: chartWith('"rows":[[{"c":[0,0,0]}]]') }), CELL],
    ['a stitch id that is a list', archive({ [CHART]: chartWith('"rows":[[{"s":[]}]]') }), MISPLACED],
    ['rows named with an escape', archive({ [CHART]: chartWith(`"\\u0072ows":${rows(2_001, '[]')}`) }), CHART_ROWS],
    [
      'an old flat list of 2,000,001 cells',
      archive({ [CHART]: `{"version":1,"cells":${manyNumbers(2_000_001)}}` }),
      shapeRefusal('The chart in the file holds more than 2,000,000 cells, more than any chart holds'),
    ],
    [
      'a palette of 1.6 million []',
      archive({ [CHART]: chartWith(`"yarns":${manyValues(1_600_000)}`) }),
      shapeRefusal('The chart in the file holds more than 48 MiB besides its cells, more than any chart holds'),
    ],
    [
      '10,001 patterns',
      archive({ [CHART]: chart, [LIBRARY]: library(manyValues(10_001, '{}')) }),
      shapeRefusal(
        'The pattern library in the file holds more than 10,000 patterns, more than any pattern library holds',
      ),
    ],
    [
      '12,000 [] where patterns belong',
      archive({ [CHART]: chart, [LIBRARY]: library(manyValues(12_000)) }),
      shapeRefusal('The pattern library in the file holds a list or record where no pattern library has one'),
    ],
    [
      'a pattern of 33 rows',
      archive({ [CHART]: chart, [LIBRARY]: library(`[${pattern(manyValues(33, '["knit"]'))}]`) }),
      BIG_PATTERN,
    ],
    [
      'a pattern row of 33 stitches',
      archive({ [CHART]: chart, [LIBRARY]: library(`[${pattern(`[${manyValues(33, '"k"')}]`)}]`) }),
      BIG_PATTERN,
    ],
    [
      'a pattern named with 600,000 []',
      archive({ [CHART]: chart, [LIBRARY]: library(`[${pattern('[["knit"]]', manyValues(600_000))}]`) }),
      shapeRefusal(
        "The pattern library in the file holds more than 16 MiB besides its patterns' stitches, more than any pattern library holds",
      ),
    ],
    [
      'a document.json of 16 MiB of white space',
      archive({ [CHART]: chart }, `{${' '.repeat(16 * MIB + 1)}}`),
      'The archive entry "document.json" holds more than 16 MiB of white space between its values, more than any document holds; the file was not opened.',
    ],
    [
      'a plain chart file with a row of 1,001 {}',
      new Blob([`{"version":5,"rows":[${manyValues(1_001, '{}')}]}`]),
      ROW_CELLS,
    ],
  ];
  await refusedChangingNothing(rig, refused);

  // The shapes hold every real document: a chart of a long cable row and a library of the
  // largest pattern open.
  const cable = `[{"s":"8/8 LPC kkkkkkkkpppppppp","y":"${(JSON.parse(chart) as { yarns: Array<{ id: string }> }).yarns[0]!.id}"}${',{"c":[0,0]}'.repeat(15)}]`;
  const largest = `[${pattern(manyValues(32, manyValues(32, '"knit"')))}]`;
  await rig.lifecycle.openFile(archive({ [CHART]: chartWith(`"rows":[${cable}]`), [LIBRARY]: library(largest) }));
  assert.equal(rig.chart.numRows, 1);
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

test('the largest real document, a full chart of 1000 by 2000 stitches, still opens', async () => {
  const rig = await editedAndSaved();
  const record = rig.chart.serialize() as { rows: unknown[][]; yarns: Array<{ id: string }> };
  const yarn = record.yarns[0]!.id;
  const row = `[${Array.from({ length: 1000 }, (_, col) => `{"s":"${col % 2 ? 'knit' : 'purl'}","y":"${yarn}"}`).join(',')}]`;
  const { rows: _rows, ...rest } = record;
  const chart = `${JSON.stringify({ ...rest, castOnWidth: 1000 }).slice(0, -1)},"rows":[${Array(2000).fill(row).join(',')}]}`;
  await rig.lifecycle.openFile(archive({ [CHART]: chart }));
  assert.equal(rig.chart.numRows, 2000);
  assert.equal((rig.chart.getCell(999, 1999) as { stitchId?: string }).stitchId, 'knit');
});
