// A piece of a JSON entry written as UTF-8 and deflated on its own, so that several workers can
// compress one entry side by side: every piece but the last ends on a byte boundary without a
// final block (a sync flush), so the pieces joined in order are one raw deflate stream, and
// their CRCs combine into the entry's.
import { Utf8JsonWriter } from '../chart-model/api.ts';
import { ChunkCrc32 } from './crc32.ts';
import { messageOf, type PiecePart, type Post, type SaveReply, type SaveRequest } from './protocol.ts';
import { RawDeflater, type DeflateLevel } from './raw-deflate.ts';

// The deflate level of every JSON entry.
export const JSON_LEVEL: DeflateLevel = 3;

export interface DeflatedPiece {
  deflated: Uint8Array<ArrayBuffer>;
  crc: number;
  /** Bytes before compression. */
  size: number;
}

// The most a JSON writer's buffer holds before it is handed on.
const WRITER_BYTES = 1024 * 1024;
// The least, for parts of a few bytes: a larger buffer only costs its zeroing.
const MIN_WRITER_BYTES = 16 * 1024;

/** Writes the parts as UTF-8 (bytes are text already written so), giving `take` views of a
 *  reused buffer, sized to `bytes` (the parts' expected size) where the caller knows it. Where
 *  rows from a chart's codes are among them, each view comes with its CRC, which costs little
 *  for rows written again; text alone is left to the deflater's own CRC, and so is everything
 *  when `withCrc` is false (a deflater that already sums the bytes itself). */
export function writeJsonParts(
  parts: readonly PiecePart[],
  take: (bytes: Uint8Array, crc?: number) => void,
  bytes: number = WRITER_BYTES,
  withCrc = true,
): void {
  const rows = withCrc && parts.some((part) => typeof part === 'object' && !(part instanceof Uint8Array));
  const buffer = Math.min(WRITER_BYTES, Math.max(MIN_WRITER_BYTES, Math.ceil(bytes)));
  const writer = new Utf8JsonWriter(take, buffer, rows ? new ChunkCrc32() : undefined);
  for (const part of parts) {
    if (part instanceof Uint8Array) writer.writeBytes(part);
    else writer.write(part);
  }
  writer.flush();
}

export function deflateJsonPiece(parts: readonly PiecePart[], last: boolean, level: DeflateLevel): DeflatedPiece {
  const out: Uint8Array[] = [];
  let outBytes = 0;
  const deflater = new RawDeflater(level, (chunk) => {
    out.push(chunk);
    outBytes += chunk.length;
  });
  try {
    writeJsonParts(parts, (bytes, crc) => deflater.push(bytes, crc));
    if (last) deflater.finish();
    else deflater.flushAndEnd();
  } finally {
    deflater.dispose();
  }
  const deflated = out.length === 1 ? out[0]! : new Uint8Array(outBytes);
  if (out.length > 1) {
    let at = 0;
    for (const chunk of out) {
      deflated.set(chunk, at);
      at += chunk.length;
    }
  }
  return { deflated: deflated as Uint8Array<ArrayBuffer>, crc: deflater.crcValue(), size: deflater.size };
}

/** Answers a PIECE request: the piece deflated at the JSON level, or ERROR. */
export function servePiece(message: Extract<SaveRequest, { type: 'PIECE' }>, post: Post<SaveReply>): void {
  try {
    const { deflated, crc, size } = deflateJsonPiece(message.parts, message.last, JSON_LEVEL);
    post({ type: 'PIECE', buffer: deflated.buffer as ArrayBuffer, crc, size }, [deflated.buffer]);
  } catch (error) {
    post({ type: 'ERROR', message: messageOf(error) });
  }
}
