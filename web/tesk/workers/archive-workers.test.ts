// The three workers' sessions, driven message by message: archives they write are checked by
// unzip and Python's zipfile; archives Python writes are read back in the fixed order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkArchive, pythonZip } from './testing/archives.ts';
import { handleGzipMessage } from './gzip-session.ts';
import type { GzipReply, SaveReply, UnzipReply } from './protocol.ts';
import { PAGE_BLOB_BYTES, ZipSaveSession } from './zip-save-session.ts';
import { ZipUnzipSession } from './zip-unzip-session.ts';
import { gunzipSync } from 'node:zlib';
import { strToU8, zipSync } from 'fflate';
import { readCentralDirectory } from './zip-reader.ts';
import {
  TeskChartStateImpl,
  cellRowRuns,
  createChartSectionCodec,
  jsonPartSize,
  jsonPartsText,
  type JsonPart,
} from '../chart-model/api.ts';

const bytesOf = (text: string) => new TextEncoder().encode(text).buffer as ArrayBuffer;

function saveSession() {
  const replies: SaveReply[] = [];
  return { replies, session: new ZipSaveSession((message) => replies.push(message)) };
}

function archiveOf(replies: SaveReply[]): Uint8Array {
  const chunks = replies.flatMap((reply) => (reply.type === 'CHUNK' ? [reply.chunk] : []));
  const out = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

test('the save worker writes a streamed deflate archive that unzip and Python read', () => {
  const { replies, session } = saveSession();
  session.handle({ type: 'ADD', name: 'manifest.json', buffer: bytesOf('{}'), kind: 'json' });
  assert.deepEqual(replies.shift(), { type: 'ERROR', message: 'zip not initialized' });
  session.handle({ type: 'INIT', tileLevel: 6 });
  session.handle({ type: 'INIT' });
  session.handle({ type: 'ADD', name: 'plugins/S/empty.bin', buffer: new ArrayBuffer(0), kind: 'tile' });
  session.handle({ type: 'CHUNK', buffer: bytesOf('stray') });
  session.handle({ type: 'OPEN', name: 'plugins/S/ünï.txt', kind: 'tile' });
  session.handle({ type: 'OPEN', name: 'other', kind: 'tile' });
  session.handle({ type: 'CHUNK', buffer: bytesOf('streamed ') });
  session.handle({ type: 'END' });
  session.handle({ type: 'CHUNK', buffer: bytesOf('text') });
  session.handle({ type: 'CLOSE' });
  session.handle({ type: 'ADD', name: 'manifest.json', buffer: bytesOf('{"version":"1.0.0"}'), kind: 'json' });
  session.handle({ type: 'ADD', name: 'document.json', buffer: bytesOf('{"a":1}'.repeat(500)), kind: 'json' });
  session.handle({ type: 'END' });
  const control = replies.filter((reply) => reply.type !== 'CHUNK');
  assert.deepEqual(control, [
    { type: 'READY' },
    { type: 'ERROR', message: 'zip already initialized' },
    { type: 'CONSUMED', bytes: 0 },
    { type: 'PROGRESS', filesAdded: 1 },
    { type: 'ERROR', message: 'CHUNK without OPEN' },
    { type: 'ERROR', message: 'zip file already open (plugins/S/ünï.txt)' },
    { type: 'CONSUMED', bytes: 9 },
    { type: 'ERROR', message: 'END received while file open (plugins/S/ünï.txt)' },
    { type: 'CONSUMED', bytes: 4 },
    { type: 'PROGRESS', filesAdded: 2 },
    { type: 'CONSUMED', bytes: 19 },
    { type: 'PROGRESS', filesAdded: 3 },
    { type: 'CONSUMED', bytes: 3500 },
    { type: 'PROGRESS', filesAdded: 4 },
    { type: 'FINALIZING' },
    { type: 'FINAL' },
  ]);
  const checked = checkArchive(archiveOf(replies));
  assert.equal(checked.bad, null);
  assert.match(checked.unzipTest, /No errors detected/);
  assert.deepEqual(
    checked.entries.map(({ name, method, flags, version }) => ({ name, method, flags, version })),
    [
      // Level 6 is deflate's normal option (bits 1-2 = 0).
      { name: 'plugins/S/empty.bin', method: 8, flags: 0x0008, version: 20 },
      { name: 'plugins/S/ünï.txt', method: 8, flags: 0x0808, version: 20 },
      { name: 'manifest.json', method: 8, flags: 0x000c, version: 20 },
      { name: 'document.json', method: 8, flags: 0x000c, version: 20 },
    ],
  );
  assert.equal(checked.entries[1]?.text, 'streamed text');
  assert.equal(checked.entries[3]?.text, '{"a":1}'.repeat(500));
});

test("an entry opened for a chart's rows sums its text chunks beside the rows' own sums, and unzip and Python read it", () => {
  const chart = new TeskChartStateImpl({ section: createChartSectionCodec() });
  chart.resize({ castOnWidth: 40, numRows: 60 });
  const yarn = chart.yarns[0]!.id;
  // Rows repeated every three rows, rows of other lengths between them, and cables, whose
  // continuations make a row its own.
  chart.batch(() => {
    for (let row = 0; row < 60; row++) {
      for (let col = 0; col < 40; col++) chart.setStitch(col, row, ['knit', 'purl', 'yo'][(row + col) % 3]!, yarn);
      if (row % 7 === 0)
        chart.setRowCells(
          row,
          Array.from({ length: 17 + (row % 5) }, (_, col) => chart.getCell(col, row)),
        );
      if (row % 11 === 0) chart.placeCable(4, row, '2/2 LC', yarn);
    }
  });
  const rows = chart.serializeJsonParts().find((part) => typeof part !== 'string')! as Exclude<JsonPart, string>;
  for (const [label, first] of [
    ['text first', 'CHUNK'],
    ['rows first', 'PARTS'],
  ] as const) {
    const { replies, session } = saveSession();
    session.handle({ type: 'INIT' });
    session.handle({ type: 'OPEN', name: 'document.json', kind: 'json', rows: true });
    const head = '{"chart":{"title":"Åse\'s 🧶","rows":[';
    if (first === 'CHUNK') session.handle({ type: 'CHUNK', buffer: bytesOf(head) });
    for (const run of cellRowRuns(rows, 130))
      session.handle({ type: 'PARTS', parts: [run], weight: jsonPartSize(run) });
    session.handle({ type: 'CHUNK', buffer: bytesOf(`]},"notes":"${'é'.repeat(3000)}"}`) });
    session.handle({ type: 'CLOSE' });
    session.handle({ type: 'END' });
    assert.deepEqual(
      replies.filter((reply) => reply.type === 'ERROR'),
      [],
      label,
    );
    const checked = checkArchive(archiveOf(replies));
    assert.equal(checked.bad, null, label);
    assert.match(checked.unzipTest, /No errors detected/, label);
    const written = `${first === 'CHUNK' ? head : ''}${jsonPartsText([rows])}]},"notes":"${'é'.repeat(3000)}"}`;
    assert.equal(checked.entries[0]?.text, written, label);
  }
});

test('asked for a Blob, the save worker answers a small archive as its bytes and a large one as a Blob of the same bytes', async () => {
  // Random bytes stored at level 0 make an archive of about their size.
  const random = (bytes: number) => {
    const out = new Uint8Array(bytes);
    for (let at = 0, seed = 7; at < bytes; at++) out[at] = (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24;
    return out;
  };
  for (const [bytes, answer] of [
    [1000, 'CHUNK'],
    [PAGE_BLOB_BYTES + 1000, 'ARCHIVE_BLOB'],
  ] as const) {
    const data = random(bytes);
    const asked = { blob: saveSession(), bytes: saveSession() };
    for (const [output, { session }] of Object.entries(asked)) {
      session.handle({ type: 'INIT', tileLevel: 0, output: output as 'blob' | 'bytes' });
      session.handle({ type: 'ADD', name: 'plugins/S/data.bin', buffer: data.slice().buffer, kind: 'tile' });
      session.handle({ type: 'END' });
    }
    const archives = asked.blob.replies.filter((reply) => reply.type === 'CHUNK' || reply.type === 'ARCHIVE_BLOB');
    assert.deepEqual(
      archives.map((reply) => reply.type),
      [answer],
      `${bytes} bytes`,
    );
    const only = archives[0]!;
    const fromBlob = only.type === 'ARCHIVE_BLOB' ? new Uint8Array(await only.blob.arrayBuffer()) : archiveOf([only]);
    const fromBytes = archiveOf(asked.bytes.replies);
    // The same archive either way (its times may differ by a second), whole by Python's check.
    assert.equal(fromBlob.length, fromBytes.length);
    const checked = checkArchive(fromBlob);
    assert.equal(checked.bad, null);
    assert.deepEqual(
      checked.entries.map((entry) => entry.name),
      ['plugins/S/data.bin'],
    );
  }
});

function unzipSession(limits?: { archiveBytes: number; entryBytes: number }) {
  const replies: UnzipReply[] = [];
  const session = new ZipUnzipSession((message) => replies.push(message), limits);
  return { replies, session };
}

function feed(session: ZipUnzipSession, archive: Uint8Array, piece = 7) {
  for (let at = 0; at < archive.length; at += piece) {
    const slice = archive.slice(at, at + piece);
    // A chunk may sit anywhere in its buffer.
    const buffer = new Uint8Array(slice.length + 3);
    buffer.set(slice, 2);
    session.handle({ type: 'CHUNK', buffer: buffer.buffer, offset: 2, length: slice.length });
  }
}

const summary = (replies: UnzipReply[]) =>
  replies
    .filter((reply) => reply.type !== 'INPUT_CONSUMED')
    .map((reply) => {
      if (reply.type === 'JSON') return `JSON ${reply.name} ${reply.json}`;
      if (reply.type === 'TILE' || reply.type === 'FILE')
        return `${reply.type} ${reply.name} ${reply.buffer.byteLength}`;
      if (reply.type === 'PROGRESS') return `PROGRESS ${reply.filesProcessed}/${reply.totalFiles}`;
      if (reply.type === 'ERROR') return `ERROR ${reply.message}`;
      if (reply.type === 'DIRECTORY') return `DIRECTORY ${reply.binaryEntries}`;
      return reply.type;
    });

test('the unzip worker reads a Python archive in the fixed order, one binary entry per ACK', () => {
  const archive = pythonZip([
    { name: 'plugins/S/b.bin', zeros: 5 },
    { name: 'document.json', text: '{"S":{}}' },
    { name: 'folder/', stored: true },
    { name: 't_0.bin', zeros: 3, stored: true },
    { name: 'notes.txt', text: 'ignored' },
    { name: 'manifest.json', text: '{"v":"é"}', stored: true },
  ]);
  const { replies, session } = unzipSession();
  session.handle({ type: 'CHUNK', buffer: new ArrayBuffer(1), offset: 0, length: 1 });
  session.handle({ type: 'OPEN', maxInFlight: 0 });
  session.handle({ type: 'OPEN', maxInFlight: 1 });
  session.handle({ type: 'CHUNK', buffer: new ArrayBuffer(4), offset: 2, length: 3 });
  assert.deepEqual(summary(replies.splice(0)), [
    'ERROR zip not opened',
    'ERROR OPEN invariant: invalid maxInFlight 0',
    'READY',
    'ERROR CHUNK invariant: offset+length exceeds buffer (2+3 > 4)',
  ]);
  feed(session, archive);
  assert.equal(
    replies.reduce((sum, reply) => sum + (reply.type === 'INPUT_CONSUMED' ? reply.bytes : 0), 0),
    archive.length,
  );
  session.handle({ type: 'END' });
  session.handle({ type: 'ACK' });
  session.handle({ type: 'ACK' });
  session.handle({ type: 'ACK' });
  session.handle({ type: 'END' });
  assert.deepEqual(summary(replies), [
    'DIRECTORY true',
    'JSON manifest.json {"v":"é"}',
    'JSON document.json {"S":{}}',
    'TILE t_0.bin 3',
    'PROGRESS 1/2',
    'FILE plugins/S/b.bin 5',
    'DONE',
    'PROGRESS 2/2',
    'ERROR ACK without an outstanding binary delivery',
    'ERROR END already received',
  ]);

  // The first check of an open reads the same archive's directory and JSON entries only.
  const first = unzipSession();
  first.session.handle({ type: 'OPEN', maxInFlight: 1, documentOnly: true });
  feed(first.session, archive);
  first.session.handle({ type: 'END' });
  assert.deepEqual(summary(first.replies), [
    'READY',
    'DIRECTORY true',
    'JSON manifest.json {"v":"é"}',
    'JSON document.json {"S":{}}',
    'DONE',
  ]);
});

test('the unzip worker refuses what is missing, damaged or too large', () => {
  const cases: Array<{ archive: Uint8Array; error: string; limits?: { archiveBytes: number; entryBytes: number } }> = [
    { archive: pythonZip([{ name: 'document.json', text: '{}' }]), error: 'Missing JSON entries' },
    {
      archive: zipSync({ 'manifest.json': new Uint8Array([0x7b, 0xff, 0x7d]), 'document.json': new Uint8Array(2) }),
      error: '[system-serialization] Invalid manifest.json: not UTF-8 text',
    },
    { archive: new TextEncoder().encode('{"not":"a zip"}'), error: 'The file is too short to be a ZIP archive.' },
    {
      archive: pythonZip(
        [
          { name: 'manifest.json', text: '{}' },
          { name: 'document.json', zeros: 5000 },
        ],
        {
          lieAboutSizes: ['manifest.json'],
        },
      ),
      error: 'The ZIP entry "manifest.json" unpacks to 2 bytes where its directory says 100.',
    },
    {
      // A bomb whose directory claims 100 bytes: inflating stops at the size it claims.
      archive: pythonZip(
        [
          { name: 'manifest.json', zeros: 1 << 20 },
          { name: 'document.json', text: '{}' },
        ],
        {
          lieAboutSizes: ['manifest.json'],
        },
      ),
      limits: { archiveBytes: 1 << 20, entryBytes: 1000 },
      error: 'The ZIP entry "manifest.json" unpacks to more than the 100 bytes its directory says.',
    },
    {
      archive: pythonZip([{ name: 'manifest.json', zeros: 2000 }]),
      limits: { archiveBytes: 100, entryBytes: 1000 },
      error: 'The file is larger than 512 MiB, which is more than any document holds; it was not opened.',
    },
  ];
  for (const { archive, error, limits } of cases) {
    const { replies, session } = unzipSession(limits);
    session.handle({ type: 'OPEN', maxInFlight: 4 });
    feed(session, archive, 64);
    session.handle({ type: 'END' });
    const errors = replies.flatMap((reply) => (reply.type === 'ERROR' ? [reply.message] : []));
    assert.equal(errors[0], error);
    assert.ok(!replies.some((reply) => reply.type === 'JSON' || reply.type === 'DONE'), error);
  }
});

test('the gzip worker answers each request with gzip bytes, or fails on an unknown type', async () => {
  const replies: GzipReply[] = [];
  const raw = new TextEncoder().encode('snapshot '.repeat(1000));
  await handleGzipMessage({ type: 'COMPRESS', requestId: 7, raw: raw.slice().buffer }, (reply) => replies.push(reply));
  const reply = replies[0];
  assert.ok(reply?.type === 'COMPRESSED' && reply.requestId === 7);
  assert.deepEqual(new Uint8Array(gunzipSync(new Uint8Array(reply.compressed))), raw);
  assert.throws(() => handleGzipMessage({ type: 'NOPE' } as never, () => {}), {
    message: 'gzip-compression-worker: unknown message type NOPE',
  });
});

test('the unzip worker sends progress while a large entry inflates, so the page sees it alive', (t) => {
  const archive = pythonZip([
    { name: 'manifest.json', text: '{}' },
    { name: 'document.json', zeros: 4 * 1024 * 1024 },
  ]);
  // Each reading of the clock is half a second later: a slow inflate on a busy machine.
  let clock = 0;
  t.mock.method(Date, 'now', () => (clock += 500));
  const { replies, session } = unzipSession();
  session.handle({ type: 'OPEN', maxInFlight: 1 });
  feed(session, archive);
  session.handle({ type: 'END' });
  const kinds = replies.map((reply) => reply.type).filter((type) => type !== 'INPUT_CONSUMED');
  const documentAt = kinds.lastIndexOf('JSON');
  assert.ok(kinds.slice(kinds.indexOf('JSON') + 1, documentAt).includes('PROGRESS'), kinds.join(' '));
  assert.equal(kinds.at(-1), 'DONE');
});

/** Sets every central-directory record's declared unpacked size, as a bomb's directory would. */
function declareSizes(archive: Uint8Array, size: number): Uint8Array {
  const out = archive.slice();
  const data = new DataView(out.buffer);
  for (let at = 0; at + 46 <= out.length; at++) {
    if (data.getUint32(at, true) === 0x02014b50) data.setUint32(at + 24, size, true);
  }
  return out;
}

test('bombs are refused from the directory before anything unpacks', () => {
  const small = new Uint8Array(1024);
  const many: Record<string, Uint8Array> = {};
  for (let i = 0; i < 65000; i++) many[`t_${i}.bin`] = small.subarray(0, 1);
  const forty: Record<string, Uint8Array> = { 'manifest.json': small, 'document.json': small };
  for (let i = 0; i < 40; i++) forty[`t_${i}.bin`] = small;
  const cases: Array<[string, Uint8Array, RegExp]> = [
    ['65,000 one-byte entries', zipSync(many, { level: 0 }), /lists 65000 entries, more than the 10000/],
    ['40 entries of 255 MiB each', declareSizes(zipSync(forty), 255 * 1024 * 1024), /more than 512 MiB in all/],
    [
      '42 entries of 5 MiB in a few kilobytes',
      declareSizes(zipSync(forty), 5 * 1024 * 1024),
      /far more than its own size/,
    ],
  ];
  for (const [name, archive, message] of cases) {
    assert.throws(() => readCentralDirectory(archive), message, name);
    const { replies, session } = unzipSession();
    session.handle({ type: 'OPEN', maxInFlight: 4 });
    feed(session, archive, 1 << 20);
    session.handle({ type: 'END' });
    const errors = replies.flatMap((reply) => (reply.type === 'ERROR' ? [reply.message] : []));
    assert.match(errors[0] ?? '', message, name);
    assert.ok(!replies.some((reply) => reply.type === 'JSON' || reply.type === 'DONE'), name);
  }
});

test('sections the page does not read come without their data, and weigh together; oddly named ones among them', () => {
  const entry = (name: string, data: string) =>
    `${JSON.stringify(name)}:{"pluginName":${JSON.stringify(name)},"version":"1.0.0","data":${data}}`;
  const read = (sections: string[], readSections: string[]) => {
    const { replies, session } = unzipSession();
    session.handle({ type: 'OPEN', maxInFlight: 1, documentOnly: true, readSections });
    feed(
      session,
      zipSync({ 'manifest.json': strToU8('{"plugins":[]}'), 'document.json': strToU8(`{${sections.join(',')}}`) }),
      4096,
    );
    session.handle({ type: 'END' });
    return summary(replies).filter((line) => line.startsWith('JSON document.json') || line.startsWith('ERROR'));
  };
  assert.deepEqual(read([entry('A@1', '[1,2]'), entry('FUTURE@1', '[[],[]]')], ['A@1']), [
    'JSON document.json {"A@1":{"pluginName":"A@1","version":"1.0.0","data":[1,2]},"FUTURE@1":{"pluginName":"FUTURE@1","version":"1.0.0","data":null}}',
  ]);
  // A section that is no section record is refused by the worker: the page never gets the text.
  assert.deepEqual(read(['"A@1":[[],[]]'], ['A@1']), [
    'ERROR [system-serialization] Invalid document.json entry "A@1"',
  ]);
  // Each of these is within a section's bound, but not together: a name no reader could find
  // it by counts as unread whatever it spells.
  const numbers = `[${'0,'.repeat(600_000)}0]`;
  const unread =
    'ERROR The archive entry "document.json" holds more than 16 MiB of sections this version does not read, more than any document holds; the file was not opened.';
  assert.deepEqual(read([entry('FUTURE@1', numbers), entry('PAST@1', numbers)], []), [unread]);
  assert.deepEqual(
    read(
      [entry('A@1', '[]'), `"F\\u0055TURE@1":{"data":${numbers}}`, `"P\\u0041ST@1":{"data":${numbers}}`],
      ['A@1', 'FUTURE@1'],
    ),
    [unread],
  );
});
