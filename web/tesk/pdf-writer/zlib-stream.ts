// Streams compressed in the zlib format (RFC 1950) at level 4, fed in pieces so that a large
// page never needs its whole uncompressed text at once.
import { Zlib } from 'fflate';

export const PDF_DEFLATE_LEVEL = 4;

/** Byte chunks and their total length. */
export interface ByteChunks {
  readonly chunks: readonly Uint8Array[];
  readonly length: number;
}

export class ZlibChunkDeflater {
  private readonly output: Uint8Array[] = [];
  private outputLength = 0;
  private inputLength = 0;
  private finished = false;
  private readonly encoder = new TextEncoder();
  private readonly zlib = new Zlib({ level: PDF_DEFLATE_LEVEL }, (chunk) => {
    this.output.push(chunk);
    this.outputLength += chunk.length;
  });

  push(bytes: Uint8Array): void {
    if (this.finished) throw new Error('PDF export: deflate stream already finished');
    if (bytes.length === 0) return;
    this.inputLength += bytes.length;
    this.zlib.push(bytes);
  }

  pushText(text: string): void {
    if (text.length > 0) this.push(this.encoder.encode(text));
  }

  /** Bytes pushed so far, before compression. */
  get uncompressedLength(): number {
    return this.inputLength;
  }

  finish(): ByteChunks {
    if (!this.finished) {
      this.finished = true;
      this.zlib.push(new Uint8Array(0), true);
    }
    return { chunks: this.output, length: this.outputLength };
  }
}

export function deflateChunks(chunks: readonly Uint8Array[]): ByteChunks {
  const deflater = new ZlibChunkDeflater();
  for (const chunk of chunks) deflater.push(chunk);
  return deflater.finish();
}
