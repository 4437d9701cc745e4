// Saves through the kept save worker, whose real session runs behind an in-process worker:
// texts longer than a slice arrive whole, saves queue on one worker, and archives of the
// earlier whole-entry writer still open.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { PlatformProfile } from '../system-platform-profile/api.ts';
import type { SaveReply } from '../workers/api.ts';
import { checkArchive } from '../workers/testing/archives.ts';
import { loopbackSaveWorker, loopbackUnzipWorker } from '../workers/testing/loopback-worker.ts';
import { ZipSaveSession } from '../workers/zip-save-session.ts';
import type { SerializablePlugin } from './api.ts';
import { TEXT_SLICE, textSliceEnd } from './save-pipeline.ts';
import { SerializationManagerImpl } from './serialization-manager.ts';

const profile = { perfDeviceClass: 'desktop', zipTileCompressionLevel: 3, tileRestoreBatchSize: 2 } as PlatformProfile;
const quiet = { log: () => {}, debug: () => {}, warn: () => {}, error: () => {} };

function manager() {
  let saveWorkers = 0;
  const impl = new SerializationManagerImpl({
    logger: quiet as never,
    bus: { publish: () => {} } as never,
    profile: () => profile,
    createSaveWorker: () => {
      saveWorkers += 1;
      return loopbackSaveWorker();
    },
    createUnzipWorker: () => loopbackUnzipWorker(),
    reportLoadBytes: () => {},
  });
  return { impl, saveWorkers: () => saveWorkers };
}

function section(name: string, data: () => unknown): SerializablePlugin {
  return {
    getPluginName: () => name,
    getSerializationPriority: () => 50,
    serialize: async () => ({ serializedData: { pluginName: name, version: '1.0.0', data: data() } }),
    deserialize: async () => {},
  };
}

test('a slice never ends between the halves of a surrogate pair', () => {
  const pair = '\u{1F9F6}';
  const cases: Array<[string, number, number, number]> = [
    // text, start, size, end
    ['abcdef', 0, 4, 4],
    [`abc${pair}f`, 0, 4, 3],
    [`abc${pair}f`, 3, 1, 4],
    [`abc${pair}f`, 0, 5, 5],
    ['abc', 1, 10, 3],
  ];
  for (const [text, start, size, end] of cases) assert.equal(textSliceEnd(text, start, size), end, `${text} ${start}`);
});

test('a document of many slices, saved twice on one kept worker, reads back whole in unzip and Python', async () => {
  const { impl, saveWorkers } = manager();
  // A surrogate pair across the first slice's end, then more non-ASCII text in the next slice.
  const head = '{"BIG@1":{"pluginName":"BIG@1","version":"1.0.0","data":{"first":"';
  const names = {
    first: `${'a'.repeat(TEXT_SLICE - 1 - head.length)}🧶${'é'.repeat(1000)}${'b'.repeat(TEXT_SLICE / 2)}`,
  };
  impl.registerSerializablePlugin(section('BIG@1', () => names));
  const collected = await impl.collectDocument();
  assert.ok(collected.documentJson.startsWith(head));
  assert.equal(collected.documentJson.codePointAt(TEXT_SLICE - 1), 0x1f9f6);
  const saves = await Promise.all([impl.writeDocument(collected), impl.writeDocument(await impl.collectDocument())]);
  assert.equal(saveWorkers(), 1);
  for (const blob of saves) {
    const checked = checkArchive(new Uint8Array(await blob.arrayBuffer()));
    assert.equal(checked.bad, null);
    assert.match(checked.unzipTest, /No errors detected/);
    const document = JSON.parse(checked.entries.find((entry) => entry.name === 'document.json')!.text);
    assert.equal(document['BIG@1'].data.first, names.first);
  }
  const sections = await impl.readDocumentSections(saves[1]!);
  assert.deepEqual(sections?.get('BIG@1')?.data, names);
});

test('an archive of the earlier whole-entry writer opens', async () => {
  const replies: SaveReply[] = [];
  const session = new ZipSaveSession((reply) => replies.push(reply));
  const bytes = (value: string) => new TextEncoder().encode(value).buffer as ArrayBuffer;
  session.handle({ type: 'INIT', tileLevel: 3 });
  const manifest = { version: '1.0.0', plugins: [{ name: 'OLD@1', version: '1.0.0' }], layerCount: 0 };
  session.handle({ type: 'ADD', name: 'manifest.json', buffer: bytes(JSON.stringify(manifest)), kind: 'json' });
  const document = { 'OLD@1': { pluginName: 'OLD@1', version: '1.0.0', data: { rows: [[1, 2]] } } };
  session.handle({ type: 'ADD', name: 'document.json', buffer: bytes(JSON.stringify(document)), kind: 'json' });
  session.handle({ type: 'END' });
  const chunks = replies.flatMap((reply) => (reply.type === 'CHUNK' ? [reply.chunk] : []));
  const { impl } = manager();
  const sections = await impl.readDocumentSections(new Blob(chunks as BlobPart[]));
  assert.deepEqual(sections?.get('OLD@1')?.data, { rows: [[1, 2]] });
});
