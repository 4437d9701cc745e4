import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { strToU8, zipSync } from 'fflate';
import type { EngineSnapshotCommand } from '../system-edit-history/api.ts';
import type { HistoryEntry } from '../system-history/api.ts';
import { readDocumentEntries, readPlainChart } from '../system-serialization/testing.ts';
import { AUTOSAVE_KEY, UNREADABLE_AUTOSAVE_KEY } from './document-lifecycle.ts';
import { RollbackFailure, StartupFailure } from './errors.ts';
import { MISSING_ENTRIES_TEXT, NO_CHART_TEXT, quickRead } from './quick-read.ts';
import { makeRig, settle, type Rig } from './testing.ts';

const stored = (rig: Rig, key = AUTOSAVE_KEY) =>
  rig.store.values.get(`SERIALIZED_BLOB/${key}`) as ArrayBuffer | undefined;

async function storedChart(rig: Rig): Promise<any> {
  const entries = await readDocumentEntries(new Blob([stored(rig)!]));
  return entries!.sections.get('TESK_CHART_STATE@1')!.data;
}

function stitchAt(rig: Rig, col: number, row: number): string | null {
  const cell = rig.chart.getCell(col, row);
  return cell.type === 'stitch' ? cell.stitchId : null;
}

// The collected document without the times that every collect renews.
async function documentText(rig: Rig): Promise<string> {
  return (await rig.manager.collectDocument()).documentJson.replace(/"(createdAt|updatedAt)":"[^"]*"/g, '');
}

async function archiveOf(rig: Rig): Promise<Blob> {
  return rig.manager.writeDocument(await rig.manager.collectDocument());
}

function zip(entries: Record<string, unknown>): Blob {
  const files: Record<string, Uint8Array> = {};
  for (const [name, value] of Object.entries(entries)) files[name] = strToU8(JSON.stringify(value));
  return new Blob([zipSync(files) as BlobPart]);
}

async function started(options?: Parameters<typeof makeRig>[0]): Promise<Rig> {
  const rig = makeRig(options);
  await rig.lifecycle.initialize();
  return rig;
}

test('a burst of edits makes one autosave, 1000 ms after the last; hiding the page saves at once', async () => {
  const rig = await started();
  const yarn = rig.chart.yarns[0]!.id;
  for (let col = 0; col < 10; col++) {
    rig.chart.setStitch(col, 0, 'purl', yarn);
    await rig.clock.advance(100);
  }
  assert.equal(rig.store.writes.length, 0);
  await rig.clock.advance(899); // the last edit was 100 ms ago
  assert.equal(rig.store.writes.length, 0);
  await rig.clock.advance(1);
  assert.deepEqual(rig.store.writes, [AUTOSAVE_KEY]);
  assert.equal((await storedChart(rig)).rows[0][9].s, 'purl');
  assert.equal(rig.coordinator.operations.filter((name) => name === 'tesk.file.autosave').length, 1);

  rig.chart.setStitch(0, 1, 'purl', yarn);
  void rig.lifecycle.pageHidden();
  await settle();
  assert.equal(rig.store.writes.length, 2, 'written without waiting for the timer');
  assert.equal(rig.clock.waiting, 0);
  await rig.clock.advance(5000);
  assert.equal(rig.store.writes.length, 2, 'a clean document is not written again');
});

test('changes that arrive while an autosave runs schedule the next one', async () => {
  const rig = await started();
  const yarn = rig.chart.yarns[0]!.id;
  rig.chart.setStitch(0, 0, 'purl', yarn);
  const write = rig.manager.writeDocument.bind(rig.manager);
  rig.manager.writeDocument = async (collected) => {
    rig.chart.setStitch(1, 0, 'purl', yarn); // an edit after the collect
    return write(collected);
  };
  await rig.lifecycle.flushAutosave();
  rig.manager.writeDocument = write;
  assert.equal(rig.clock.waiting, 1);
  await rig.clock.advance(1000);
  assert.equal((await storedChart(rig)).rows[0][1].s, 'purl');
});

// A closing window waits on pageHidden alone: it must not resolve while anything is unwritten.
test('hiding the page during an autosave resolves once that save and one of the later edits are written', async () => {
  const rig = await started();
  const yarn = rig.chart.yarns[0]!.id;
  rig.chart.setStitch(0, 0, 'purl', yarn);
  const write = rig.manager.writeDocument.bind(rig.manager);
  let hidden: Promise<void> | null = null;
  rig.manager.writeDocument = async (collected) => {
    rig.manager.writeDocument = write;
    rig.chart.setStitch(1, 0, 'purl', yarn); // an edit after the collect
    hidden = rig.lifecycle.pageHidden(); // the window closes while this save runs
    return write(collected);
  };
  await rig.clock.advance(1000);
  await hidden;
  assert.equal(rig.store.writes.length, 2);
  assert.equal((await storedChart(rig)).rows[0][1].s, 'purl');
  assert.equal(rig.clock.waiting, 0, 'nothing is left for a timer');

  rig.store.failWrites = true;
  rig.chart.setStitch(2, 0, 'purl', yarn);
  await rig.lifecycle.pageHidden(); // a failed save ends the wait, logged, never thrown
  assert.ok(rig.log.some((line) => line.startsWith('error Tesk recovery save failed:')));
});

test('only real changes of the other sections count as edits', async () => {
  const rig = await started();
  const autosaves = () => rig.store.writes.length;
  const cases: Array<[string, () => void, number]> = [
    ['the solver back end alone', () => rig.sim.setParam('solverBackend', 'cpu'), 0],
    ['a simulation parameter', () => rig.sim.setParam('tension', 0.3), 1],
    ['the simulation stage', () => rig.sim.setStage('engaged'), 0],
    ['a document setting', () => rig.config.set({ dpi: 600 }), 1],
    ['a setting outside the document', () => rig.config.set({ apiBaseUrl: 'x' } as never), 0],
    ['a pattern library notification without a change', () => rig.patternsText.notify(), 0],
    ['a pattern library change', () => ((rig.patternsText.value = '[1]'), rig.patternsText.notify()), 1],
  ];
  for (const [name, change, expected] of cases) {
    const before = autosaves();
    change();
    await rig.clock.advance(1000);
    assert.equal(autosaves() - before, expected, name);
  }
});

test('autosave failures become one text, cleared by the next success; a queue time-out is no failure', async () => {
  const rig = await started();
  const seen: Array<string | null> = [];
  rig.lifecycle.subscribeAutosave((failure) => seen.push(failure));
  rig.chart.setStitch(0, 0, 'purl', rig.chart.yarns[0]!.id);
  rig.store.failWrites = true;
  await rig.clock.advance(1000);
  assert.equal(rig.lifecycle.autosaveError(), 'autosave failed: the disk is full');
  assert.ok(rig.log.some((line) => line.startsWith('error Tesk autosave failed:')));
  assert.equal(rig.clock.waiting, 0, 'not retried until the next change or flush');
  rig.store.failWrites = false;
  await rig.lifecycle.flushAutosave();
  assert.deepEqual(seen, ['autosave failed: the disk is full', null]);

  rig.chart.setStitch(1, 0, 'purl', rig.chart.yarns[0]!.id);
  rig.coordinator.timeOut.add('tesk.file.autosave');
  await assert.rejects(rig.lifecycle.flushAutosave(), { name: 'OperationTimeoutError' });
  assert.equal(rig.lifecycle.autosaveError(), null);
});

test('start-up recovery: each kind of stored state, and observation starts in every case', async () => {
  const saved = await started();
  saved.chart.setStitch(3, 3, 'purl', saved.chart.yarns[0]!.id);
  const archive = await (await archiveOf(saved)).arrayBuffer();
  const legacyChart = JSON.stringify(saved.chart.serialize());

  const cases: Array<{
    name: string;
    unit?: 'inch' | 'cm';
    prepare(rig: Rig): void;
    kind?: string;
    check(rig: Rig): void | Promise<void>;
  }> = [
    {
      name: 'nothing stored, a metric user',
      unit: 'cm',
      prepare: () => undefined,
      check: (rig) => assert.deepEqual(rig.chart.gauge, { stitchesPerUnit: 2, rowsPerUnit: 2.8, unit: 'cm' }),
    },
    {
      name: 'a recovery archive',
      prepare: (rig) => rig.store.values.set(`SERIALIZED_BLOB/${AUTOSAVE_KEY}`, archive),
      check: (rig) => {
        assert.equal(stitchAt(rig, 3, 3), 'purl');
        assert.equal(rig.history.length, 0, 'recovery is no undo step');
      },
    },
    {
      name: 'a legacy autosave',
      prepare: (rig) => rig.legacy.set('tesk-autosave', legacyChart),
      check: async (rig) => {
        assert.equal(rig.legacy.size, 0, 'the legacy key is removed');
        assert.equal((await storedChart(rig)).rows[3][3].s, 'purl', 'the recovery archive is written at once');
      },
    },
    {
      name: 'a store that cannot be read',
      prepare: (rig) => (rig.store.failReads = true),
      kind: 'read_failed',
      check: () => undefined,
    },
    {
      name: 'a recovery value that is not an archive',
      prepare: (rig) => rig.store.values.set(`SERIALIZED_BLOB/${AUTOSAVE_KEY}`, new Uint8Array([80, 75, 1, 2]).buffer),
      kind: 'restore_failed',
      check: (rig) => {
        assert.deepEqual([...new Uint8Array(stored(rig, UNREADABLE_AUTOSAVE_KEY)!)], [80, 75, 1, 2], 'kept aside');
        assert.equal(rig.chart.numRows, 32, 'the new chart');
      },
    },
    {
      name: 'a stored value that is not bytes',
      prepare: (rig) => rig.store.values.set(`SERIALIZED_BLOB/${AUTOSAVE_KEY}`, 'old text'),
      kind: 'read_failed',
      check: (rig) => assert.equal(new TextDecoder().decode(stored(rig, UNREADABLE_AUTOSAVE_KEY)), 'old text'),
    },
    {
      name: 'a legacy autosave whose archive cannot be written',
      prepare: (rig) => {
        rig.legacy.set('tesk-autosave', legacyChart);
        rig.manager.failWrite = true;
      },
      kind: 'archive_failed',
      check: (rig) => {
        assert.equal(rig.legacy.size, 1, 'the legacy key stays');
        assert.equal(stitchAt(rig, 3, 3), 'purl');
        rig.manager.failWrite = false;
      },
    },
  ];
  for (const { name, unit, prepare, kind, check } of cases) {
    const rig = makeRig(unit ? { unit } : {});
    prepare(rig);
    const outcome = await rig.lifecycle.initialize().then(
      () => null,
      (error) => error,
    );
    if (kind === undefined) assert.equal(outcome, null, name);
    else assert.ok(outcome instanceof StartupFailure && outcome.kind === kind, `${name}: ${outcome}`);
    await check(rig);
    assert.deepEqual(rig.coordinator.operations.slice(0, 1), ['tesk.file.recover'], name);
    const writes = rig.store.writes.length;
    rig.chart.insertRow(0);
    await rig.clock.advance(1000);
    assert.equal(rig.store.writes.length, writes + 1, `${name}: autosave resumed`);
    assert.notEqual(await storedChart(rig), undefined);
  }
});

test('opening a file is one undo step that gives every section back; redo opens it again', async () => {
  const source = await started();
  source.chart.setStitch(0, 0, 'purl', source.chart.yarns[0]!.id);
  source.sim.setParam('tension', 0.4);
  source.config.set({ dpi: 72 });
  const file = await archiveOf(source);

  const rig = await started();
  rig.sim.setParam('solverBackend', 'cpu');
  rig.sim.setParam('kFriction', 7);
  const before = await documentText(rig);
  await rig.lifecycle.openFile(file);
  assert.equal(rig.history.length, 1);
  assert.equal(rig.history[0]!.label, 'Open Tesk document');
  assert.deepEqual([rig.sim.params.tension, rig.sim.params.solverBackend, rig.config.state.dpi], [0.4, 'cpu', 72]);
  assert.equal(rig.viewResets, 1);
  await rig.history[0]!.undo();
  assert.ok((await documentText(rig)) === before, 'every section as it was');
  assert.deepEqual([rig.sim.params.kFriction, rig.config.state.dpi], [7, 300]);
  await rig.history[0]!.redo();
  assert.equal(stitchAt(rig, 0, 0), 'purl');
  await rig.clock.advance(1000);
  assert.equal(rig.store.writes.length, 1, 'open, undo and redo each count as a change');
});

const gzip = (bytes: ArrayBuffer | Uint8Array<ArrayBuffer>): Promise<ArrayBuffer> =>
  new Response(new Blob([bytes]).stream().pipeThrough(new CompressionStream('gzip'))).arrayBuffer();

// Compresses every side of an entry the way the history service does in its worker.
async function compressSides(entry: HistoryEntry): Promise<void> {
  const caller = 'test';
  for (;;) {
    const next = entry.getNextRawSnapshotForCompressionOrNull!({ caller, inFlightKeys: new Set() });
    if (!next) return;
    assert.ok(entry.applyCompressedSnapshotOrThrow!({ caller, key: next.key, compressed: await gzip(next.raw) }));
  }
}

test('undo and redo of an open give the documents back exactly from their compressed copies', async () => {
  // A chart with a custom stitch, and a cable for continuation cells.
  const source = await started();
  source.chart.deserialize(
    JSON.parse(readFileSync(new URL('../chart-model/fixtures/chart-v5.json', import.meta.url), 'utf8')),
  );
  source.chart.placeCable(2, 0, '2/2 LC', source.chart.yarns[0]!.id);
  source.sim.setParam('tension', 0.4);
  const file = await archiveOf(source);

  const rig = await started();
  rig.chart.setStitch(3, 2, 'purl', rig.chart.yarns[0]!.id);
  rig.config.set({ dpi: 72 });
  const before = await documentText(rig);
  await rig.lifecycle.openFile(file);
  const opened = await documentText(rig);
  const entry = rig.history[0]!;
  await compressSides(entry);
  assert.deepEqual((entry as EngineSnapshotCommand).sideForms(), { before: 'compressed', after: 'compressed' });
  await entry.undo();
  assert.equal(await documentText(rig), before);
  assert.ok(!rig.chart.stitchLibrary.has('bobble'), 'the opened custom stitch is gone');
  await entry.redo();
  assert.equal(await documentText(rig), opened);
  assert.equal(rig.chart.getCell(5, 0).type, 'continuation');
  assert.ok(rig.chart.stitchLibrary.has('bobble'));

  // A side whose bytes are not a document copy fails the step with a clear message and changes
  // nothing.
  await rig.lifecycle.openFile(file);
  const second = rig.history[1]!;
  const caller = 'test';
  const { key } = second.getNextRawSnapshotForCompressionOrNull!({ caller, inFlightKeys: new Set() })!;
  second.applyCompressedSnapshotOrThrow!({ caller, key, compressed: await gzip(new Uint8Array(16)) });
  await assert.rejects(second.undo(), /could not be restored \(The undo copy of the document is not readable\.\)/);
  assert.equal(await documentText(rig), opened);
});

test('a plain chart file replaces only the chart and the simulation, and renews the document id', async () => {
  const rig = await started();
  rig.sim.setParam('pinCorners', false);
  const chart = { ...(rig.chart.serialize() as object), castOnWidth: 10 };
  await rig.lifecycle.openFile(new Blob(['\uFEFF' + JSON.stringify(chart)]));
  assert.equal(rig.sim.params.pinCorners, true, 'files without a simulation section pin the corners');
  assert.equal(rig.config.state.documentId, 'doc-1');
  assert.equal(rig.config.state.dpi, 300);
});

test('a refused or failing open changes nothing; a failed rollback says so and counts as a change', async () => {
  const rig = await started();
  const original = await documentText(rig);
  const sim = { version: 2, params: {} };
  const chart = rig.chart.serialize();
  const refused: Array<[string, Blob, RegExp | string]> = [
    ['neither ZIP nor JSON', new Blob(['hello']), 'The chart file is not UTF-8 JSON text.'],
    ['no document.json', zip({ 'manifest.json': { plugins: [] } }), MISSING_ENTRIES_TEXT],
    ['no chart', zip({ 'manifest.json': { plugins: [] }, 'document.json': {} }), NO_CHART_TEXT],
    [
      'a newer simulation section',
      zip({
        'manifest.json': {
          plugins: [
            { name: 'TESK_CHART_STATE@1', version: '1.0.0' },
            { name: 'TESK_SIM_STATE@1', version: '1.0.0' },
          ],
        },
        'document.json': {
          'TESK_CHART_STATE@1': { pluginName: 'TESK_CHART_STATE@1', version: '1.0.0', data: chart },
          'TESK_SIM_STATE@1': { pluginName: 'TESK_SIM_STATE@1', version: '1.0.0', data: sim },
        },
      }),
      'Unsupported file format version: 2',
    ],
  ];
  for (const [name, file, message] of refused) {
    await assert.rejects(rig.lifecycle.openFile(file), { message }, name);
  }
  assert.ok((await documentText(rig)) === original, 'nothing changed');

  // A section that fails half-way through the load: the chart was already replaced.
  const config = rig.manager.sections[2]!;
  const source = await started();
  source.chart.insertRow(0);
  const file = await archiveOf(source);
  let failures = 1;
  const failing = {
    ...config,
    deserialize: async (data: unknown) =>
      failures-- > 0 ? Promise.reject(new Error('bad settings')) : config.deserialize(data),
  };
  rig.manager.sections[2] = failing;
  await assert.rejects(
    rig.lifecycle.openFile(file),
    (error: Error) => error.message === 'bad settings' && !(error instanceof RollbackFailure),
  );
  rig.manager.sections[2] = config;
  assert.equal(rig.chart.numRows, 32, 'rolled back');
  assert.equal(rig.history.length, 0);
  await rig.clock.advance(1000);
  assert.equal(rig.store.writes.length, 0, 'a rolled-back open is no change');

  failures = 2;
  rig.manager.sections[2] = failing;
  await assert.rejects(rig.lifecycle.openFile(file), (error: Error) => error instanceof RollbackFailure);
  rig.manager.sections[2] = config;
  await rig.clock.advance(1000);
  assert.equal(rig.store.writes.length, 1, 'whatever is on screen is autosaved');
});

test('reset: one undo step to a new chart with the new-document simulation and a new id', async () => {
  const rig = await started({ unit: 'cm' });
  rig.chart.insertRow(0);
  rig.sim.setParam('adaptiveStepping', true);
  await rig.lifecycle.resetDocument();
  assert.deepEqual([rig.chart.numRows, rig.chart.gauge.unit, rig.sim.params.adaptiveStepping], [32, 'cm', false]);
  assert.equal(rig.history[0]!.label, 'New Tesk document');
  assert.ok(rig.log.includes('recent stitches reset'));
  await rig.history[0]!.undo();
  assert.equal(rig.chart.numRows, 33);
});

test('operations wait for a running autosave, and refuse before initialize and after dispose', async () => {
  const rig = makeRig();
  await assert.rejects(rig.lifecycle.saveDocument(), { message: 'Tesk document lifecycle is not ready' });
  await rig.lifecycle.initialize();
  await assert.rejects(rig.lifecycle.initialize(), {
    message: 'Tesk document lifecycle already initialized or disposed',
  });
  rig.chart.insertRow(0);
  rig.store.failWrites = true;
  const autosave = rig.lifecycle.flushAutosave();
  const saved = rig.lifecycle.saveDocument();
  await assert.rejects(autosave);
  const blob = await saved;
  assert.ok((await readDocumentEntries(blob))!.sections.has('TESK_SIM_STATE@1'));
  assert.ok(
    rig.log.some((line) => line.startsWith('warn Previous Tesk autosave failed; continuing document operation:')),
  );
  rig.lifecycle.dispose();
  await assert.rejects(rig.lifecycle.flushAutosave(), { message: 'Tesk document lifecycle is not ready' });
});

test('the quick reader refuses an archive that unpacks far past its size before unpacking it', async () => {
  const bytes = zipSync(
    { 'manifest.json': strToU8('{"plugins":[]}'), 'document.json': new Uint8Array(300 * 1024 * 1024) },
    { level: 1 },
  );
  await assert.rejects(quickRead(new Blob([bytes as BlobPart]), { readEntries: readDocumentEntries, readPlainChart }), {
    message: /unpacks to far more than its own size/,
  });
});
