// CRC-32 (IEEE 802.3, as ZIP uses it), updated piece by piece. Sixteen bytes a step through
// sixteen tables (each byte's effect carried over the bytes after it), read as four 32-bit words
// where the bytes are 4-aligned: several times the speed of a byte a step, which matters beside
// a deflate of a few milliseconds per MiB.
const STEP = 16;

function makeTables(): Int32Array {
  const tables = new Int32Array(STEP * 256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    tables[n] = c;
  }
  for (let n = 0; n < 256; n++) {
    let c = tables[n]!;
    for (let k = 1; k < STEP; k++) {
      c = tables[c & 0xff]! ^ (c >>> 8);
      tables[k * 256 + n] = c;
    }
  }
  return tables;
}

// Word reads give the bytes in memory order only on a little-endian machine.
const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
const TABLES = makeTables();

/** The CRC register after `bytes`, from `register` (the table-driven step, before the final
 *  inversion). */
function updateRegister(register: number, bytes: Uint8Array): number {
  const t = TABLES;
  let crc = register;
  let i = 0;
  const length = bytes.length;
  // Bytes one at a time up to a 4-aligned address, then whole steps as words.
  const head = Math.min(length, (4 - (bytes.byteOffset & 3)) & 3);
  for (; i < head; i++) crc = t[(crc ^ bytes[i]!) & 0xff]! ^ (crc >>> 8);
  const steps = LITTLE_ENDIAN ? Math.floor((length - i) / STEP) : 0;
  if (steps > 0) {
    const words = new Int32Array(bytes.buffer, bytes.byteOffset + i, steps * 4);
    for (let w = 0; w < words.length; w += 4) {
      const a = crc ^ words[w]!;
      const b = words[w + 1]!;
      const c = words[w + 2]!;
      const d = words[w + 3]!;
      crc =
        t[3840 + (a & 0xff)]! ^
        t[3584 + ((a >>> 8) & 0xff)]! ^
        t[3328 + ((a >>> 16) & 0xff)]! ^
        t[3072 + (a >>> 24)]! ^
        t[2816 + (b & 0xff)]! ^
        t[2560 + ((b >>> 8) & 0xff)]! ^
        t[2304 + ((b >>> 16) & 0xff)]! ^
        t[2048 + (b >>> 24)]! ^
        t[1792 + (c & 0xff)]! ^
        t[1536 + ((c >>> 8) & 0xff)]! ^
        t[1280 + ((c >>> 16) & 0xff)]! ^
        t[1024 + (c >>> 24)]! ^
        t[768 + (d & 0xff)]! ^
        t[512 + ((d >>> 8) & 0xff)]! ^
        t[256 + ((d >>> 16) & 0xff)]! ^
        t[d >>> 24]!;
    }
    i += steps * STEP;
  }
  for (; i < length; i++) crc = t[(crc ^ bytes[i]!) & 0xff]! ^ (crc >>> 8);
  return crc;
}

export class Crc32 {
  private crc = -1;

  update(bytes: Uint8Array): void {
    this.crc = updateRegister(this.crc, bytes);
  }

  value(): number {
    return ~this.crc >>> 0;
  }
}

/** The CRC-32 of `bytes`. */
export function crc32Of(bytes: Uint8Array): number {
  return ~updateRegister(-1, bytes) >>> 0;
}

// The register carried over runs of zero bytes: the one-zero-bit operator over GF(2), squared
// to one zero byte, then to 2, 4, 8, ... zero bytes; a run of n zero bytes applies the operators
// of n's set bits. This joins CRCs of consecutive parts, and takes in a repeated run of bytes
// from its own CRC without reading it again.
function gf2Times(matrix: Uint32Array, vector: number): number {
  let sum = 0;
  for (let i = 0; vector !== 0; i++, vector >>>= 1) if (vector & 1) sum ^= matrix[i]!;
  return sum >>> 0;
}

function gf2Square(matrix: Uint32Array): Uint32Array {
  const square = new Uint32Array(32);
  for (let n = 0; n < 32; n++) square[n] = gf2Times(matrix, matrix[n]!);
  return square;
}

function makeZeroRunOperators(): Uint32Array[] {
  let operator: Uint32Array = new Uint32Array(32);
  operator[0] = 0xedb88320;
  for (let n = 1; n < 32; n++) operator[n] = 1 << (n - 1);
  for (let k = 0; k < 3; k++) operator = gf2Square(operator);
  const operators: Uint32Array[] = [operator];
  // Enough for any length below 2^53.
  for (let k = 1; k < 53; k++) operators.push(gf2Square(operators[k - 1]!));
  return operators;
}

const ZERO_RUNS = makeZeroRunOperators();

function afterZeros(register: number, length: number): number {
  let value = register >>> 0;
  for (let k = 0, n = length; n > 0; k++, n = Math.floor(n / 2)) {
    if (n % 2 === 1) value = gf2Times(ZERO_RUNS[k]!, value);
  }
  return value;
}

// The operator of one run length, made from the powers above: a chart's rows are mostly of
// one length, so each repeated row costs one product instead of one per set bit of its length.
class ZeroRun {
  private length = -1;
  private readonly operator = new Uint32Array(32);

  apply(register: number, length: number): number {
    if (length !== this.length) {
      for (let n = 0; n < 32; n++) this.operator[n] = afterZeros((1 << n) >>> 0, length);
      this.length = length;
    }
    return gf2Times(this.operator, register >>> 0);
  }
}

/** The CRC of a text whose first part has crc1 and whose second part, len2 bytes long, has crc2. */
export function crc32Combine(crc1: number, crc2: number, len2: number): number {
  if (len2 <= 0) return crc1 >>> 0;
  return (afterZeros(crc1, len2) ^ crc2) >>> 0;
}

/** What a running CRC keeps of a run of bytes, to take the same bytes in again from it. */
export interface KeptCrc {
  /** The register after the bytes from a register of zero. */
  readonly register: number;
  readonly length: number;
}

/**
 * The CRC of the chunks a JSON writer hands out, one chunk at a time: bytes are taken in
 * through the tables, and a repeated row from what was kept of its first copy, a few dozen
 * operations whatever its length (the register is linear in the bytes).
 */
export class ChunkCrc32 {
  private register = -1;
  private readonly zeros = new ZeroRun();

  update(bytes: Uint8Array): void {
    this.register = updateRegister(this.register, bytes);
  }

  keep(bytes: Uint8Array): KeptCrc {
    return { register: updateRegister(0, bytes) >>> 0, length: bytes.length };
  }

  repeat(kept: KeptCrc): void {
    this.register = this.zeros.apply(this.register, kept.length) ^ kept.register;
  }

  /** The CRC of the bytes taken in since the last take; the next chunk starts afresh. */
  take(): number {
    const crc = ~this.register >>> 0;
    this.register = -1;
    return crc;
  }
}
