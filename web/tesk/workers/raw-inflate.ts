// Raw inflate (the data of a ZIP entry) through the WebAssembly build of a standard inflate, the
// module raw-deflate.ts deflates with: several times faster than an inflate in script, and most
// of all in the desktop's web engine, where a full chart's document.json took half a second to
// unpack in script and takes a tenth of that here. Only the unzip
// worker's script imports this; the module's instance is made once, when the script loads.
import { DeflateDecoder, Memory } from '@hazae41/foras';
import { initDeflateModule } from './deflate-module.ts';

await initDeflateModule();

// What the module says when bytes were written past the stream's final block: a reader stops at
// that block, and what follows it is not the stream's.
const WRITTEN_PAST_THE_END = 'failed to write whole buffer';

/** The stream's data is damaged, or stops short of its final block. */
export class InflateError extends Error {
  override readonly name = 'InflateError';
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** One raw deflate stream, fed its compressed bytes in order. */
export class RawInflater {
  private decoder: DeflateDecoder | null = new DeflateDecoder();
  /** The stream's final block has been met: bytes fed after it are not the stream's. */
  ended = false;

  /** Takes compressed bytes, answering what they unpack to (a fresh buffer, maybe empty). */
  push(bytes: Uint8Array): Uint8Array<ArrayBuffer> {
    const decoder = this.live();
    const input = new Memory(bytes);
    try {
      decoder.write(input);
    } catch (error) {
      if (messageOf(error) !== WRITTEN_PAST_THE_END) throw new InflateError(messageOf(error));
      this.ended = true;
    } finally {
      input.free();
    }
    return decoder.read().copyAndDispose() as Uint8Array<ArrayBuffer>;
  }

  /** Ends the stream, answering its last unpacked bytes; throws InflateError when the stream
   *  stops short of its final block. The inflater is done. */
  finish(): Uint8Array<ArrayBuffer> {
    const decoder = this.live();
    this.decoder = null;
    try {
      return decoder.finish().copyAndDispose() as Uint8Array<ArrayBuffer>;
    } catch (error) {
      throw new InflateError(messageOf(error));
    }
  }

  /** Frees the inflater's memory (also after a failure). */
  dispose(): void {
    this.decoder?.free();
    this.decoder = null;
  }

  private live(): DeflateDecoder {
    if (this.decoder === null) throw new Error('The inflate stream has already ended.');
    return this.decoder;
  }
}
