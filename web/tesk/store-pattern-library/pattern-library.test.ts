import { test } from 'node:test';
import assert from 'node:assert/strict';
import { IDBFactory } from 'fake-indexeddb';
import { encodeJsonValue } from '../app-storage/api.ts';
import { StoreSweep } from '../chart-model/api.ts';
import {
  TeskPatternSetError,
  readPatternLibraryFile,
  readPatternSetFile,
  type StitchPattern,
} from '../stitch-patterns/api.ts';
import { BrowserPatternStore } from './browser-pattern-store.ts';
import { DesktopPatternStore, type BinaryStore } from './desktop-pattern-store.ts';
import { TeskPatternLibraryImpl, type PatternStore } from './pattern-library.ts';
import { patternLibrarySerializer } from './pattern-section.ts';

const p = (id: string, block: (string | null)[][] = [['knit']], name = id): StitchPattern => ({ id, name, block });

class MemoryStore implements PatternStore {
  readonly held = new Map<string, StitchPattern>();
  failPuts = false;
  async getAll() {
    return [...this.held.values()];
  }
  async put(pattern: StitchPattern) {
    if (this.failPuts) throw new Error('disk full');
    this.held.set(pattern.id, pattern);
  }
  async delete(id: string) {
    this.held.delete(id);
  }
}

function library(store: PatternStore = new MemoryStore()) {
  const lib = new TeskPatternLibraryImpl(store, new StoreSweep());
  let notified = 0;
  lib.subscribe(() => notified++);
  return { lib, notified: () => notified };
}

test('the file reader refuses a file whole, with the reason', () => {
  const file = (patterns: unknown) => ({ version: 1, patterns });
  const cases: [unknown, string][] = [
    [[], 'Not a Tesk pattern library file.'],
    [{ version: 2, patterns: [] }, 'Not a Tesk pattern library file (expected version 1).'],
    [{ version: 1 }, 'Pattern library file has no patterns array.'],
    [file([{ id: '', name: 'a', block: [] }]), 'Pattern library file holds an entry with no id, name or block.'],
    [
      file([{ id: 'a', name: 'A', block: [['knit', 3]] }]),
      '"A": block rows must hold stitch ids, no-stitch cells or continuations.',
    ],
    [file([{ id: 'a', name: 'A', block: [['knit'], ['knit', 'purl']] }]), '"A": ragged_rows'],
    [file([{ id: 'a', name: 'A', block: [['knit', null]] }]), '"A": cut_cable'],
    [file([{ id: 'a', name: 'A', block: [Array(33).fill('knit')] }]), '"A": too_many_columns'],
    [file([p('a'), p('a')]), 'Pattern library file holds the id "a" twice.'],
    [
      file(Array.from({ length: 10_001 }, (_, i) => p(`c${i}`))),
      'Pattern library file holds more than 10000 patterns.',
    ],
    [file([p('x'.repeat(201))]), 'Pattern library file holds a pattern whose id is longer than 200 characters.'],
    [
      file([{ id: 'a', name: 'x'.repeat(201), block: [['knit']] }]),
      'Pattern library file holds a pattern whose name is longer than 200 characters.',
    ],
    [
      file([{ id: 'a', name: 'A', category: 'x'.repeat(10_000_000), block: [['knit']] }]),
      'Pattern library file holds a pattern whose category is longer than 200 characters.',
    ],
    [
      file([{ id: 'a', name: 'A', block: [['x'.repeat(201)]] }]),
      'Pattern library file holds a pattern whose stitch id is longer than 200 characters.',
    ],
  ];
  for (const [data, message] of cases) assert.throws(() => readPatternLibraryFile(data), { message });
  const read = readPatternLibraryFile(
    file([{ ...p('a', [['2/2 LC', null, null, null]]), category: 'cables', extra: 1 }, p('b')]),
  );
  assert.deepEqual(read.patterns, [
    { id: 'a', name: 'a', category: 'cables', block: [['2/2 LC', null, null, null]] },
    p('b'),
  ]);
});

test('import skips present patterns, adds missing ones and renames conflicts to fresh ids', async () => {
  const { lib, notified } = library();
  await lib.save(p('custom-1'));
  await lib.save(p('custom-2'));
  await lib.save(p('custom-4', [['purl']]));
  assert.equal(lib.freshId(), 'custom-5');
  const before = notified();
  const added = await lib.import({
    version: 1,
    patterns: [p('custom-1'), p('custom-4', [['knit']], 'Changed'), p('seed'), p('mine')],
  });
  assert.equal(added, 3);
  assert.equal(notified() - before, 1);
  assert.deepEqual(
    lib.custom().map((x) => [x.id, x.name]),
    [
      ['custom-1', 'custom-1'],
      ['custom-2', 'custom-2'],
      ['custom-4', 'custom-4'],
      ['mine', 'mine'],
      ['custom-5', 'Changed'],
      ['custom-6', 'seed'],
    ],
  );
  await assert.rejects(lib.import({ version: 1, patterns: [p('new'), p('bad', [['knit', null]])] }), {
    message: '"bad": cut_cable',
  });
  assert.equal(lib.custom().length, 6, 'a refused file adds nothing');
  assert.deepEqual(
    [lib.status(p('seed')), lib.status(p('custom-1')), lib.status(p('custom-1', [['purl']])), lib.status(p('other'))],
    ['conflict', 'present', 'conflict', 'missing'],
  );
});

test('save and remove refuse built-ins and bad blocks, and change nothing when the store fails', async () => {
  const store = new MemoryStore();
  const { lib } = library(store);
  await assert.rejects(lib.save(p('seed')), { message: 'Cannot overwrite the built-in pattern: seed' });
  await assert.rejects(lib.save(p('x', [['knit', null]])), { message: 'invalid pattern block: cut_cable' });
  const long = 'x'.repeat(201);
  for (const [pattern, text] of [
    [p(long), 'id'],
    [{ ...p('x'), name: long }, 'name'],
    [{ ...p('x'), category: long }, 'category'],
  ] as const) {
    await assert.rejects(lib.save(pattern), { message: `A pattern's ${text} can be at most 200 characters long.` });
  }
  assert.equal(store.held.size, 0, 'nothing refused reached the store');
  await assert.rejects(lib.remove('garter'), { message: 'Cannot delete the built-in pattern: garter' });
  await assert.rejects(lib.remove('nope'), { message: 'Unknown stitch pattern: nope' });
  assert.throws(() => lib.get('nope'), { message: 'Unknown stitch pattern: nope' });
  store.failPuts = true;
  await assert.rejects(lib.save(p('x')), { message: 'disk full' });
  assert.deepEqual(lib.custom(), []);
  assert.equal(lib.all().length, 81);
  store.failPuts = false;
  await lib.save(p('x'));
  assert.equal(lib.get('x').id, 'x');
  assert.deepEqual(lib.export(), { version: 1, patterns: [p('x')] });
  await lib.remove('x');
  assert.deepEqual(store.held.size, 0);
});

test('the desktop store keeps one JSON value per pattern and names a listed key it cannot read', async () => {
  const blobs = new Map<string, Uint8Array>();
  const fake: BinaryStore = {
    get: async (_s, key) => blobs.get(key) ?? null,
    put: async (_s, key, bytes) => void blobs.set(key, bytes),
    delete: async (_s, key) => void blobs.delete(key),
    list: async () => [...blobs.keys()],
  };
  const store = new DesktopPatternStore(fake);
  const first = new TeskPatternLibraryImpl(store, new StoreSweep());
  await first.save({ ...p('custom-1', [['2/2 LC', null, null, null]]), category: 'cables' });
  const second = new TeskPatternLibraryImpl(store, new StoreSweep());
  await second.load();
  assert.deepEqual(second.custom(), first.custom());
  blobs.set('odd', new Uint8Array([66, 1]));
  await assert.rejects(store.getAll(), { message: 'TESK_PATTERN_LIBRARY/odd does not hold a JSON value' });
  const listedOnly = new DesktopPatternStore({ ...fake, list: async () => ['gone'] });
  await assert.rejects(listedOnly.getAll(), { message: 'Pattern gone was listed but could not be read' });
  assert.ok(encodeJsonValue(p('a'))[0] === 74);
});

test('the browser store keeps patterns across connections and refuses a write before the first read', async () => {
  const factory = new IDBFactory();
  const early = new BrowserPatternStore(factory);
  await assert.rejects(early.put(p('a')), { message: 'Pattern library database is not open' });
  const first = new TeskPatternLibraryImpl(new BrowserPatternStore(factory), new StoreSweep());
  await first.load();
  await first.save(p('custom-1'));
  await first.save(p('custom-2', [['purl', 'knit']]));
  await first.remove('custom-1');
  const second = new TeskPatternLibraryImpl(new BrowserPatternStore(factory), new StoreSweep());
  await second.load();
  assert.deepEqual(second.custom(), [p('custom-2', [['purl', 'knit']])]);
});

test('the pattern-set reader: text files, documents through the container reader, and what carries no library', async () => {
  const file = { version: 1, patterns: [p('a')] };
  const text = (s: string) => new Blob([s]);
  assert.deepEqual(await readPatternSetFile(text(`\uFEFF \n${JSON.stringify(file)}`), async () => null), file);
  const noLibrary = ['[1]', '{"version":1}', 'hello'];
  for (const s of noLibrary)
    await assert.rejects(
      readPatternSetFile(text(s), async () => null),
      TeskPatternSetError,
    );
  await assert.rejects(
    readPatternSetFile(text('{"patterns": ['), async () => null),
    SyntaxError,
  );
  await assert.rejects(
    readPatternSetFile(text('{"version":2,"patterns":[]}'), async () => null),
    {
      message: 'Not a Tesk pattern library file (expected version 1).',
    },
  );
  const zip = new Blob([new Uint8Array([0x50, 0x4b, 3, 4])]);
  const sections = { 'TESK_PATTERN_LIBRARY@1': { pluginName: 'TESK_PATTERN_LIBRARY@1', version: '1.0.0', data: file } };
  assert.deepEqual(await readPatternSetFile(zip, async () => sections), file);
  await assert.rejects(
    readPatternSetFile(zip, async () => ({})),
    TeskPatternSetError,
  );
  await assert.rejects(
    readPatternSetFile(zip, async () => null),
    TeskPatternSetError,
  );
  await assert.rejects(
    readPatternSetFile(zip, async () => Promise.reject(new Error('damaged'))),
    { message: 'damaged' },
  );
});

test('the document section writes the custom patterns; reading a bad one warns and changes nothing', async () => {
  const { lib } = library();
  await lib.save(p('custom-1'));
  const warnings: string[] = [];
  const section = patternLibrarySerializer(lib, (m) => warnings.push(m));
  assert.equal(section.getSerializationPriority(), 10);
  const { serializedData } = await section.serialize();
  assert.deepEqual(serializedData, {
    pluginName: 'TESK_PATTERN_LIBRARY@1',
    version: '1.0.0',
    data: { version: 1, patterns: [p('custom-1')] },
  });
  await section.deserialize({ ...serializedData, data: { version: 1, patterns: [p('other')] } });
  await section.deserialize({ version: 3 });
  assert.deepEqual(lib.custom(), [p('custom-1')]);
  assert.equal(warnings.length, 1);
  assert.match(warnings[0]!, /expected version 1/);
});
