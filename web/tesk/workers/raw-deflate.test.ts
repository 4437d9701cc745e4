import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inflateRawSync } from 'node:zlib';
import { Crc32 } from './crc32.ts';
import { decodedDataAddress, initDeflateModule } from './deflate-module.ts';
import { RawDeflater, type DeflateLevel } from './raw-deflate.ts';

const crcOf = (bytes: Uint8Array) => {
  const crc = new Crc32();
  crc.update(bytes);
  return crc.value();
};

// Text that compresses (rows of a chart) with a non-ASCII run, so deflate finds matches.
function sample(bytes: number): Uint8Array {
  const text = Array.from({ length: Math.ceil(bytes / 24) }, (_, i) => `{"s":"k${i % 7}","y":"é${i % 12}"}`).join(',');
  return new TextEncoder().encode(text).subarray(0, bytes);
}

// Deflates `data` as consecutive pieces (each its own deflater, every one but the last ended by
// a sync flush), pushed in pushes of `push` bytes; answers the joined stream and each piece's CRC.
function deflatePieces(data: Uint8Array, pieceSizes: number[], push: number, level: DeflateLevel) {
  const out: Uint8Array[] = [];
  const crcs: number[] = [];
  let at = 0;
  pieceSizes.forEach((size, index) => {
    const deflater = new RawDeflater(level, (bytes) => out.push(bytes));
    const piece = data.subarray(at, at + size);
    at += size;
    for (let start = 0; start < piece.length; start += push) deflater.push(piece.subarray(start, start + push));
    if (index === pieceSizes.length - 1) deflater.finish();
    else deflater.flushAndEnd();
    assert.equal(deflater.size, piece.length);
    crcs.push(deflater.crcValue());
  });
  return { stream: Buffer.concat(out), crcs };
}

test('the deflater writes raw deflate whose pieces join into one stream, with each piece CRC', () => {
  const data = sample(600_000);
  const cases: Array<[string, number[], number, DeflateLevel]> = [
    ['empty', [0], 1, 3],
    ['one byte', [1], 1, 3],
    ['one stream, large pushes', [600_000], 200_000, 3],
    ['one stream, tiny pushes', [5_000], 7, 3],
    ['pieces', [250_000, 1, 0, 349_999], 65_536, 3],
    ['stored', [10_000, 20_000], 4096, 0],
    ['fastest', [300_000, 300_000], 100_000, 1],
    ['best', [300_000, 300_000], 100_000, 9],
  ];
  for (const [name, pieces, push, level] of cases) {
    const whole = data.subarray(
      0,
      pieces.reduce((sum, size) => sum + size, 0),
    );
    const { stream, crcs } = deflatePieces(whole, pieces, push, level);
    // The stream inflates to the data and ends exactly at its last byte (nothing of the
    // gzip container around it is left).
    const { buffer, engine } = inflateRawSync(new Uint8Array(stream), { info: true }) as unknown as {
      buffer: Buffer;
      engine: { bytesWritten: number };
    };
    assert.deepEqual(new Uint8Array(buffer), whole, name);
    assert.equal(engine.bytesWritten, stream.length, name);
    let at = 0;
    for (const [index, size] of pieces.entries()) {
      assert.equal(crcs[index], crcOf(whole.subarray(at, at + size)), `${name}: piece ${index}`);
      at += size;
    }
    if (level === 3 && whole.length > 100_000) assert.ok(stream.length < whole.length / 4, name);
  }
});

test('pushes that bring their CRC are deflated raw and their CRCs joined, also with pushes that do not', () => {
  const data = sample(300_000);
  // Which pushes bring their CRC, in turn; the first push's choice decides the encoder.
  const cases: Array<[string, boolean[], boolean]> = [
    ['every push', [true], true],
    ['the first push only', [true, false, false], true],
    ['a later push only (the module sums every byte)', [false, true], true],
    ['every push, ended by a sync flush', [true], false],
  ];
  for (const [name, given, last] of cases) {
    const out: Uint8Array[] = [];
    const deflater = new RawDeflater(3, (bytes) => out.push(bytes));
    assert.equal(deflater.usesGivenCrc(), null, name);
    const push = 70_001;
    for (let at = 0, n = 0; at < data.length; at += push, n++) {
      const bytes = data.subarray(at, at + push);
      deflater.push(bytes, given[Math.min(n, given.length - 1)] ? crcOf(bytes) : undefined);
      // A writer asks this to know whether computing its CRCs is any use.
      assert.equal(deflater.usesGivenCrc(), given[0], name);
    }
    if (last) deflater.finish();
    else deflater.flushAndEnd();
    assert.equal(deflater.crcValue(), crcOf(data), name);
    // A sync-flushed piece gets a final empty stored block so that it inflates on its own.
    const stream = last ? Buffer.concat(out) : Buffer.concat([...out, new Uint8Array([3, 0])]);
    assert.deepEqual(new Uint8Array(inflateRawSync(new Uint8Array(stream))), data, name);
  }
});

test('an ended deflater refuses more input, and has no CRC before it ends', () => {
  const deflater = new RawDeflater(3, () => {});
  deflater.push(sample(100));
  assert.throws(() => deflater.crcValue(), /has not ended yet/);
  deflater.finish();
  assert.throws(() => deflater.push(sample(1)), /has already ended/);
  assert.throws(() => deflater.finish(), /has already ended/);
  deflater.dispose();
});

test("the module's data address is decoded in the worker, and the worker's fetch is its own again after the set-up", async () => {
  const bytes = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 255, 128]);
  const answer = decodedDataAddress(`data:application/wasm;base64,${Buffer.from(bytes).toString('base64')}`);
  assert.equal(answer.headers.get('content-type'), 'application/wasm');
  assert.deepEqual(new Uint8Array(await answer.arrayBuffer()), bytes);
  assert.equal(decodedDataAddress('data:;base64,').headers.get('content-type'), 'text/plain');
  const fetched = globalThis.fetch;
  await initDeflateModule();
  assert.equal(globalThis.fetch, fetched);
});
