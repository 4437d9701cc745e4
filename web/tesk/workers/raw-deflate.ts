// Raw deflate (the data of a ZIP entry) through a WebAssembly build of a standard deflate: at
// level 3 it runs about as fast as native zlib and several times faster than a deflate in
// script (bench/document `deflate`). Only the save worker's script imports this, so the module
// (about 150 KB) loads with the first save's worker and never with the page. Its instance is
// made once, when the script loads.
import { DeflateEncoder, Memory, initBundledOnce } from '@hazae41/foras';
import { Crc32 } from './crc32.ts';

await initBundledOnce();

export type DeflateLevel = 0 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9;

// The general-purpose flag bits 1-2 a ZIP entry gives for a deflate level.
export function deflateFlag(level: DeflateLevel): number {
  return level === 1 ? 3 : level < 6 ? 2 : level === 9 ? 1 : 0;
}

/** One raw deflate stream, fed bytes in order; its output goes to `out` as fresh buffers. */
export class RawDeflater {
  private encoder: DeflateEncoder | null;
  private readonly crc = new Crc32();
  /** Bytes taken in so far, and their CRC-32 (`crcValue`). */
  size = 0;

  constructor(
    level: DeflateLevel,
    private readonly out: (deflated: Uint8Array<ArrayBuffer>) => void,
  ) {
    this.encoder = new DeflateEncoder(level);
  }

  push(bytes: Uint8Array): void {
    const encoder = this.live();
    this.crc.update(bytes);
    this.size += bytes.length;
    const input = new Memory(bytes);
    try {
      encoder.write(input);
    } finally {
      input.free();
    }
    this.emit(encoder.read());
  }

  /** Ends the data so far on a byte boundary without a final block (a sync flush), so that
   *  another stream's output may follow it; the deflater is done. */
  flushAndEnd(): void {
    const encoder = this.live();
    encoder.flush();
    this.emit(encoder.read());
    this.dispose();
  }

  /** Writes the final block; the deflater is done. */
  finish(): void {
    const encoder = this.live();
    this.encoder = null;
    this.emit(encoder.finish());
  }

  crcValue(): number {
    return this.crc.value();
  }

  /** Frees the deflater's memory (also after a failure). */
  dispose(): void {
    this.encoder?.free();
    this.encoder = null;
  }

  private live(): DeflateEncoder {
    if (!this.encoder) throw new Error('The deflate stream has already ended.');
    return this.encoder;
  }

  private emit(output: Memory): void {
    try {
      if (output.len() > 0) this.out(output.bytes.slice());
    } finally {
      output.free();
    }
  }
}
