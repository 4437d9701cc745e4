// A piece of a text as UTF-8 in a buffer of its own, to be transferred to a worker. Documents
// are nearly all ASCII, one byte a code unit, so the text is encoded straight into a buffer of
// its length: no second buffer and no copy (encodeInto writes a one-byte string about a third
// faster than a loop over its code units, and far faster than posting the text, which the
// browser copies on the page thread and again in the worker). From the first character that
// does not fit, the rest is written into a buffer with room for three bytes a unit.
const encoder = new TextEncoder();

/** The UTF-8 of text[start, end); `end` must not fall between the halves of a surrogate pair. */
export function utf8Bytes(text: string, start: number, end: number): Uint8Array<ArrayBuffer> {
  const piece = start === 0 && end === text.length ? text : text.substring(start, end);
  const ascii = new Uint8Array(piece.length);
  const { read, written } = encoder.encodeInto(piece, ascii);
  // Every unit takes at least a byte, so a piece read whole filled the buffer exactly.
  if (read === piece.length) return ascii;
  const out = new Uint8Array(written + 3 * (piece.length - read));
  out.set(ascii.subarray(0, written));
  const rest = encoder.encodeInto(piece.substring(read), out.subarray(written));
  return out.slice(0, written + rest.written);
}
