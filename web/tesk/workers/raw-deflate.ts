// Raw deflate (the data of a ZIP entry) through a WebAssembly build of a standard deflate,
// several times faster than a deflate in script (bench/document/deflate.ts). Levels are zlib's
// scale (what a ZIP entry's flags and other tools speak of); `moduleLevel` maps them onto the
// module's own. Only the save worker's script imports this, so the module
// (about 150 KB) loads with the first save's worker and never with the page. Its instance is
// made once, when the script loads.
// The data's CRC-32 comes one of two ways, chosen by the first push. Bytes pushed without their
// CRC are written as gzip, whose trailer carries the CRC computed inside the module (a little
// faster than the table-driven CRC in crc32.ts, bench/document/deflate.ts prints both); the
// gzip header and trailer are taken off, and what is passed on is the raw deflate stream.
// Bytes pushed with their CRC (a JSON writer's chunks, whose repeated rows cost it next to
// nothing) go to the module's raw deflate and their CRCs are joined here; a later push without
// one is then summed in script.
import { DeflateEncoder, GzEncoder, Memory } from '@hazae41/foras';
import { initDeflateModule } from './deflate-module.ts';
import { crc32Combine, crc32Of } from './crc32.ts';

await initDeflateModule();

export type DeflateLevel = 0 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9;

// zlib's levels 1-3 are its fast class (greedy matching that gives up early on long matches).
// The module's closest is its level 1, its fast greedy pass; its levels 2 and 3 search much
// harder: on a chart's long repeats they take three times as long as zlib's level 3 for half
// its output, where level 1 is as quick as zlib's and a quarter larger (bench/document/
// deflate.ts). Levels 4-9 (lazy matching) are taken as they are.
export function moduleLevel(level: DeflateLevel): DeflateLevel {
  return level >= 1 && level <= 3 ? 1 : level;
}

// The general-purpose flag bits 1-2 a ZIP entry gives for a deflate level.
export function deflateFlag(level: DeflateLevel): number {
  return level === 1 ? 3 : level < 6 ? 2 : level === 9 ? 1 : 0;
}

// The module's gzip header: magic, deflate, no flags, then time, extra flags and system.
const GZIP_HEADER = 10;
const GZIP_TRAILER = 8;

/** One raw deflate stream, fed bytes in order; its output goes to `out` as fresh buffers. */
export class RawDeflater {
  private encoder: GzEncoder | DeflateEncoder | null = null;
  private ended = false;
  // Whether the CRC is joined here from the pushes' own (the encoder is a raw one).
  private joined = false;
  private headerLeft = GZIP_HEADER;
  private crc: number | null = null;
  /** Bytes taken in so far. */
  size = 0;

  constructor(
    private readonly level: DeflateLevel,
    private readonly out: (deflated: Uint8Array<ArrayBuffer>) => void,
  ) {}

  /** Takes in bytes; `crc` is theirs where the caller has it. */
  push(bytes: Uint8Array, crc?: number): void {
    const encoder = this.live(crc !== undefined);
    if (this.joined) {
      const own = crc ?? crc32Of(bytes);
      this.crc = this.size === 0 ? own : crc32Combine(this.crc!, own, bytes.length);
    }
    this.size += bytes.length;
    const input = new Memory(bytes);
    try {
      encoder.write(input);
    } finally {
      input.free();
    }
    this.emit(this.take(encoder.read()));
  }

  /** Ends the data so far on a byte boundary without a final block (a sync flush), so that
   *  another stream's output may follow it; the deflater is done. */
  flushAndEnd(): void {
    const encoder = this.live(false);
    encoder.flush();
    this.emit(this.take(encoder.read()));
    // Of what finishing adds only a gzip trailer is kept (for the CRC): its final block is not
    // part of this stream.
    this.encoder = null;
    this.ended = true;
    const tail = this.take(encoder.finish());
    this.endCrc(tail);
  }

  /** Writes the final block; the deflater is done. */
  finish(): void {
    const encoder = this.live(false);
    this.encoder = null;
    this.ended = true;
    const tail = this.take(encoder.finish());
    this.emit(this.joined ? tail : tail.subarray(0, tail.length - GZIP_TRAILER));
    this.endCrc(tail);
  }

  /** Whether the CRCs given with pushes are used: true when the first push brought one, false
   *  when it did not (the module sums every byte itself), null before the first push. */
  usesGivenCrc(): boolean | null {
    return this.encoder === null && !this.ended ? null : this.joined;
  }

  /** The CRC-32 of every byte taken in, once the stream has ended. */
  crcValue(): number {
    if (this.crc === null) throw new Error('The deflate stream has not ended yet.');
    return this.crc;
  }

  /** Frees the deflater's memory (also after a failure). */
  dispose(): void {
    this.encoder?.free();
    this.encoder = null;
  }

  // The encoder, made by the first push: a raw one when that push brings its CRC.
  private live(crcGiven: boolean): GzEncoder | DeflateEncoder {
    if (this.ended) throw new Error('The deflate stream has already ended.');
    if (!this.encoder) {
      this.joined = crcGiven;
      this.headerLeft = crcGiven ? 0 : GZIP_HEADER;
      const level = moduleLevel(this.level);
      this.encoder = crcGiven ? new DeflateEncoder(level) : new GzEncoder(level);
    }
    return this.encoder;
  }

  private endCrc(tail: Uint8Array): void {
    if (this.joined) this.crc ??= 0;
    else this.readTrailer(tail);
  }

  // The output's bytes, past the gzip header.
  private take(output: Memory): Uint8Array<ArrayBuffer> {
    try {
      let bytes = output.bytes;
      if (this.headerLeft > 0 && bytes.length > 0) {
        const skip = Math.min(this.headerLeft, bytes.length);
        if (this.headerLeft === GZIP_HEADER && (bytes[0] !== 0x1f || bytes[1] !== 0x8b || bytes[3] !== 0)) {
          throw new Error('The deflate module wrote an unexpected gzip header.');
        }
        this.headerLeft -= skip;
        bytes = bytes.subarray(skip);
      }
      return bytes.slice();
    } finally {
      output.free();
    }
  }

  private emit(bytes: Uint8Array<ArrayBuffer>): void {
    if (bytes.length > 0) this.out(bytes);
  }

  private readTrailer(tail: Uint8Array): void {
    if (tail.length < GZIP_TRAILER) throw new Error('The deflate module ended its stream without a trailer.');
    const view = new DataView(tail.buffer, tail.byteOffset + tail.length - GZIP_TRAILER, GZIP_TRAILER);
    if (view.getUint32(4, true) !== this.size % 2 ** 32) {
      throw new Error('The deflate module counted another size than it was given.');
    }
    this.crc = view.getUint32(0, true);
  }
}
