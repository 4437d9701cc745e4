// Working arrays kept from one build of the centre-lines to the next. A build of a large chart
// passes a few million points through intermediate arrays; asking for fresh ones each time
// costs more in first touches of new memory than the arithmetic done in them. The engine owns
// one set and uses it for one build at a time; what a build returns never points into it.

/** Arrays past this many bytes are not kept: a rare huge chart should not pin its memory. */
const KEEP_AT_MOST_BYTES = 64 * 1024 * 1024;

export class ScratchBuffers {
  private readonly doubles = new Map<string, Float64Array>();
  private readonly ints = new Map<string, Int32Array>();

  /** A Float64Array of exactly `length` entries (contents undefined), under the name `use`. */
  float64(use: string, length: number): Float64Array {
    return kept(this.doubles, use, length, (n) => new Float64Array(n));
  }

  /** An Int32Array of exactly `length` entries (contents undefined), under the name `use`. */
  int32(use: string, length: number): Int32Array {
    return kept(this.ints, use, length, (n) => new Int32Array(n));
  }
}

function kept<T extends Float64Array | Int32Array>(
  store: Map<string, T>,
  use: string,
  length: number,
  make: (length: number) => T,
): T {
  const held = store.get(use);
  if (held !== undefined && held.length >= length) return held.subarray(0, length) as T;
  // Some room to grow, so a slightly larger next build does not ask again.
  const array = make(Math.ceil(length * 1.125));
  if (array.byteLength <= KEEP_AT_MOST_BYTES) store.set(use, array);
  else store.delete(use);
  return array.subarray(0, length) as T;
}
