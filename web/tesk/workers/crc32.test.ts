import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import * as zlib from 'node:zlib';
import { ChunkCrc32, Crc32, crc32Combine } from './crc32.ts';

// A bit at a time, as the CRC is defined: the reference for the table-driven one.
function referenceCrc(bytes: Uint8Array): number {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
  }
  return ~crc >>> 0;
}

// Node's own CRC-32 (zlib's), which the installed typings do not declare yet.
const zlibCrc32 = (zlib as unknown as { crc32(bytes: Uint8Array): number }).crc32;

const crcOf = (bytes: Uint8Array) => {
  const crc = new Crc32();
  crc.update(bytes);
  return crc.value();
};

test('the CRCs of two parts combine into the CRC of the whole, at every kind of split', () => {
  const bytes = new Uint8Array(70_001);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 2654435761) >>> 24;
  // The standard check value of CRC-32.
  assert.equal(crcOf(new TextEncoder().encode('123456789')), 0xcbf43926);
  const whole = crcOf(bytes);
  assert.equal(whole, referenceCrc(bytes));
  // Updates of every length up to past one eight-byte step, at every offset: each equals the reference.
  for (let length = 0; length <= 17; length++) {
    const crc = new Crc32();
    for (let at = 0; at < 300; at += length || 300) crc.update(bytes.subarray(at, Math.min(300, at + length)));
    assert.equal(crc.value(), referenceCrc(bytes.subarray(0, length === 0 ? 0 : 300)), `updates of ${length}`);
  }
  for (const split of [0, 1, 7, 8, 4096, 65_536, 70_000, 70_001]) {
    const a = bytes.subarray(0, split);
    const b = bytes.subarray(split);
    assert.equal(crc32Combine(crcOf(a), crcOf(b), b.length), whole, `split at ${split}`);
  }
  // Three parts, joined left to right as the save worker joins pieces.
  const [a, b, c] = [bytes.subarray(0, 100), bytes.subarray(100, 40_000), bytes.subarray(40_000)];
  const ab = crc32Combine(crcOf(a), crcOf(b), b.length);
  assert.equal(crc32Combine(ab, crcOf(c), c.length), whole);
});

test("the CRC equals zlib's on known texts and on random bytes at every alignment", () => {
  const known: Array<[string, number]> = [
    ['', 0],
    ['a', 0xe8b7be43],
    ['abc', 0x352441c2],
    ['123456789', 0xcbf43926],
    ['The quick brown fox jumps over the lazy dog', 0x414fa339],
  ];
  for (const [text, crc] of known) assert.equal(crcOf(new TextEncoder().encode(text)), crc, JSON.stringify(text));
  // Views that start off a 4-byte boundary and lengths around the 16-byte step, pushed whole and
  // in uneven updates.
  const pool = new Uint8Array(randomBytes(20_000));
  for (const offset of [0, 1, 2, 3, 5]) {
    for (const length of [1, 3, 15, 16, 17, 33, 4099, 19_990]) {
      const bytes = pool.subarray(offset, offset + length);
      const expected = zlibCrc32(bytes);
      assert.equal(crcOf(bytes), expected, `offset ${offset}, length ${length}`);
      const crc = new Crc32();
      for (let at = 0, step = 1; at < length; at += step, step = (step * 7 + 3) % 61) {
        crc.update(bytes.subarray(at, at + step));
      }
      assert.equal(crc.value(), expected, `offset ${offset}, length ${length}, in updates`);
    }
  }
});

test("a chunk CRC takes repeated runs from what it kept of them, and equals zlib's on each chunk", () => {
  const pool = new Uint8Array(randomBytes(70_000));
  const runs = [pool.subarray(1, 4), pool.subarray(0, 0), pool.subarray(3, 40_003), pool.subarray(7, 23)];
  const kept = new ChunkCrc32();
  const keptRuns = runs.map((run) => kept.keep(run));
  const crc = new ChunkCrc32();
  // Each chunk: fresh bytes, then runs taken again, some more than once, between fresh bytes.
  const plans: number[][] = [[0], [2, 2], [3, 1, 0, 3], [], [2, 0, 2, 3, 3]];
  for (const [index, plan] of plans.entries()) {
    const parts: Uint8Array[] = [];
    const fresh = pool.subarray(index * 11, index * 11 + index * 5);
    crc.update(fresh);
    parts.push(fresh);
    for (const run of plan) {
      crc.repeat(keptRuns[run]!);
      parts.push(runs[run]!);
      crc.update(fresh.subarray(0, run));
      parts.push(fresh.subarray(0, run));
    }
    assert.equal(crc.take(), zlibCrc32(new Uint8Array(Buffer.concat(parts))), `chunk ${index}`);
  }
});
