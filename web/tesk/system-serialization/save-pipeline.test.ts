// Saves through the kept save worker, whose real session runs behind an in-process worker:
// texts longer than a slice arrive whole, saves queue on one worker, a large document is
// deflated in pieces by several workers into one entry, and archives of the earlier
// whole-entry writer still open.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chartSerializer, createChartSectionCodec, TeskChartStateImpl } from '../chart-model/api.ts';
import type { PlatformProfile } from '../system-platform-profile/api.ts';
import type { SaveReply } from '../workers/api.ts';
import { checkArchive } from '../workers/testing/archives.ts';
import { loopbackSaveWorker, loopbackUnzipWorker } from '../workers/testing/loopback-worker.ts';
import { ZipSaveSession } from '../workers/zip-save-session.ts';
import type { SerializablePlugin } from './api.ts';
import { FIRST_TEXT_SLICE, PIECE_BYTES, TEXT_SLICE, textSliceEnd } from './save-pipeline.ts';
import { SerializationManagerImpl } from './serialization-manager.ts';
import { utf8Bytes } from './utf8-bytes.ts';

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

test('a slice of text is encoded as TextEncoder encodes it, wherever its first non-ASCII unit falls', () => {
  const encoder = new TextEncoder();
  const cases: Array<[string, number, number]> = [
    ['plain ascii', 0, 11],
    ['plain ascii', 3, 8],
    ['', 0, 0],
    ['é at the start', 0, 14],
    ['at the end é', 0, 12],
    ['mid 🧶 dle ü ascii again', 2, 24],
    // A lone surrogate becomes U+FFFD, as TextEncoder writes it.
    ['lone \ud800 half', 0, 11],
    ['\u07ff\u0800\uffff', 0, 3],
  ];
  for (const [text, start, end] of cases) {
    assert.deepEqual(utf8Bytes(text, start, end), encoder.encode(text.slice(start, end)), `${text} ${start}-${end}`);
  }
});

test('a document of many slices, saved twice on one kept worker, reads back whole in unzip and Python', async () => {
  const { impl, saveWorkers } = manager();
  // Surrogate pairs and other non-ASCII text across the ends of the write's first slices (which
  // are smaller and grow) and of full ones.
  const head = '{"BIG@1":{"pluginName":"BIG@1","version":"1.0.0","data":{"pairs":"';
  const names = {
    pairs: `${'x'.repeat(7)}${'🧶'.repeat(FIRST_TEXT_SLICE * 4)}`,
    first: `${'a'.repeat(TEXT_SLICE - 1)}🧶${'é'.repeat(1000)}${'b'.repeat(TEXT_SLICE / 2)}`,
  };
  impl.registerSerializablePlugin(section('BIG@1', () => names));
  const collected = await impl.collectDocument();
  assert.ok(collected.documentJson.startsWith(head));
  const saves = await Promise.all([impl.writeDocument(collected), impl.writeDocument(await impl.collectDocument())]);
  assert.equal(saveWorkers(), 1);
  for (const blob of saves) {
    const checked = checkArchive(new Uint8Array(await blob.arrayBuffer()));
    assert.equal(checked.bad, null);
    assert.match(checked.unzipTest, /No errors detected/);
    const document = JSON.parse(checked.entries.find((entry) => entry.name === 'document.json')!.text);
    assert.equal(document['BIG@1'].data.first, names.first);
    assert.equal(document['BIG@1'].data.pairs, names.pairs);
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

test('a large document deflated in pieces by several workers is one entry that unzip and Python read', async () => {
  const chart = new TeskChartStateImpl({ section: createChartSectionCodec() });
  chart.resize({ castOnWidth: 260, numRows: 240 });
  const yarn = chart.yarns[0]!.id;
  const stitches = ['knit', 'purl', 'k2tog', 'ssk', 'yo'];
  chart.batch(() => {
    for (let row = 0; row < 240; row++) {
      for (let col = 0; col < 260; col += 1) chart.setStitch(col, row, stitches[(row * 7 + col) % 5]!, yarn);
      if (row % 9 === 0) chart.placeCable(row % 200, row, '2/2 LC', yarn);
    }
  });
  const text = { notes: `${'🧶 row notes, '.repeat(400_000)}é` };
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
    pieceWorkers: 3,
  });
  impl.registerSerializablePlugin(chartSerializer(chart));
  impl.registerSerializablePlugin(section('NOTES@1', () => text));
  const collected = await impl.collectDocument();
  assert.ok(Buffer.byteLength(collected.documentJson) > 3 * PIECE_BYTES);
  const blob = await impl.writeDocument(collected);
  // The save worker and three piece workers.
  assert.equal(saveWorkers, 4);
  const checked = checkArchive(new Uint8Array(await blob.arrayBuffer()));
  assert.equal(checked.bad, null);
  assert.match(checked.unzipTest, /No errors detected/);
  assert.equal(checked.entries.find((entry) => entry.name === 'document.json')!.text, collected.documentJson);
  const sections = await impl.readDocumentSections(blob);
  assert.deepEqual(sections?.get('NOTES@1')?.data, text);
  impl.dispose();
});

test('a piece that fails fails the save, and the next save starts fresh workers and succeeds', async () => {
  let failNext = true;
  const impl = new SerializationManagerImpl({
    logger: quiet as never,
    bus: { publish: () => {} } as never,
    profile: () => profile,
    createSaveWorker: () => {
      const worker = loopbackSaveWorker();
      const post = worker.postMessage.bind(worker);
      worker.postMessage = (message: any, transfer?: Transferable[]) => {
        // A piece worker whose deflate throws, as when it runs out of memory.
        if (message?.type === 'PIECE' && failNext) {
          failNext = false;
          message = { ...message, parts: [{ kind: 'cell-rows' }] };
        }
        post(message, transfer);
      };
      return worker;
    },
    createUnzipWorker: () => loopbackUnzipWorker(),
    reportLoadBytes: () => {},
    pieceWorkers: 2,
  });
  const data = { text: 'x'.repeat(5 * PIECE_BYTES) };
  impl.registerSerializablePlugin(section('BIG@1', () => data));
  await assert.rejects(impl.writeDocument(await impl.collectDocument()));
  const blob = await impl.writeDocument(await impl.collectDocument());
  assert.deepEqual((await impl.readDocumentSections(blob))?.get('BIG@1')?.data, data);
  impl.dispose();
});

test("a background write lets the page's queued tasks run before it and between its slices; a foreground write goes ahead of them", async () => {
  // As in the browser, scheduler.yield's continuation runs ahead of every queued task; the
  // clock moves a slice's time at each look, so the write yields after every message.
  const page = globalThis as { scheduler?: unknown };
  const hadScheduler = 'scheduler' in page;
  const earlier = page.scheduler;
  page.scheduler = { yield: () => Promise.resolve() };
  let clock = 0;
  // The page's own work: a task that queues itself again, counting its turns.
  let turns = 0;
  let beating = true;
  const beat = new MessageChannel();
  beat.port1.onmessage = () => {
    turns += 1;
    if (beating) beat.port2.postMessage(null);
  };
  try {
    const turnsAtChunks: number[] = [];
    let turnsAtInit = -1;
    const impl = new SerializationManagerImpl({
      logger: quiet as never,
      bus: { publish: () => {} } as never,
      profile: () => profile,
      createSaveWorker: () => {
        const worker = loopbackSaveWorker();
        const post = worker.postMessage.bind(worker);
        worker.postMessage = (message, transfer) => {
          const type = (message as { type?: string }).type;
          if (type === 'CHUNK') turnsAtChunks.push(turns);
          if (type === 'INIT') turnsAtInit = turns;
          post(message, transfer);
        };
        return worker;
      },
      createUnzipWorker: () => loopbackUnzipWorker(),
      reportLoadBytes: () => {},
      now: () => (clock += 10),
    });
    const data = { text: 'k'.repeat(4 * TEXT_SLICE) };
    impl.registerSerializablePlugin(section('LONG@1', () => data));
    // The worker started, so that its start takes no turn of the page in what is counted.
    await impl.writeDocumentBytes(await impl.collectDocument());
    beat.port2.postMessage(null);
    for (const background of [true, false]) {
      turnsAtChunks.length = 0;
      const collected = await impl.collectDocument();
      const turnsAtWrite = turns;
      const bytes = await impl.writeDocumentBytes(collected, { background });
      // A background write starts behind the page's queued task, so that its first slice does
      // not run on from what came before it; a foreground one starts at once.
      assert.equal(
        turnsAtInit > turnsAtWrite,
        background,
        `turns at the write ${turnsAtWrite}, at INIT ${turnsAtInit}`,
      );
      const document = checkArchive(new Uint8Array(bytes)).entries.find((entry) => entry.name === 'document.json');
      assert.equal(JSON.parse(document!.text)['LONG@1'].data.text, data.text);
      // The manifest's slice, then document.json's five.
      assert.ok(turnsAtChunks.length >= 6, String(turnsAtChunks));
      const distinct = new Set(turnsAtChunks).size;
      if (background) assert.equal(distinct, turnsAtChunks.length, `page turns at each slice: ${turnsAtChunks}`);
      else assert.equal(distinct, 1, `page turns at each slice: ${turnsAtChunks}`);
    }
  } finally {
    beating = false;
    beat.port1.close();
    if (hadScheduler) page.scheduler = earlier;
    else delete page.scheduler;
  }
});
