// A piece of a text as UTF-8 in a buffer of its own, to be transferred to a worker. Documents
// are nearly all ASCII, which a plain loop copies several times faster than TextEncoder here
// (and far faster than posting the text, which the browser copies on the page thread and again
// in the worker); from the first other character on, TextEncoder writes the rest.
const encoder = new TextEncoder();

/** The UTF-8 of text[start, end); `end` must not fall between the halves of a surrogate pair. */
export function utf8Bytes(text: string, start: number, end: number): Uint8Array<ArrayBuffer> {
  const ascii = new Uint8Array(end - start);
  let i = start;
  for (; i < end; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0x80) break;
    ascii[i - start] = unit;
  }
  if (i === end) return ascii;
  const done = i - start;
  const out = new Uint8Array(done + 3 * (end - i));
  out.set(ascii.subarray(0, done));
  const { written } = encoder.encodeInto(text.slice(i, end), out.subarray(done));
  return out.slice(0, done + written);
}
