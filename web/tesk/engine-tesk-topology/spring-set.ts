// The springs of a mesh under construction, looked up by node pair: course and diagonal
// springs keep the first rest length asked for, wale springs the mean of all asked for.
/** A spring between two nodes at its rest length. */
export interface Spring {
  n0: number;
  n1: number;
  restLength: number;
}

export type SpringKind = 'course' | 'wale' | 'diagonal' | 'other';

/** One number per unordered node pair; node indices stay far below 2^26. */
export function pairKeyOf(a: number, b: number): number {
  return a < b ? a * 67108864 + b : b * 67108864 + a;
}

const KINDS: readonly SpringKind[] = ['course', 'wale', 'diagonal', 'other'];

/**
 * Node pairs to their spring: an open-addressed table over typed arrays. A mesh asks about
 * every pair several times; a Map keyed by the pair number would box each key (they pass
 * the small-integer range) and grow in many steps.
 */
class PairTable {
  /** Slot to entry + 1; 0 is an empty slot. */
  private slots = new Int32Array(1024);
  private lows = new Int32Array(512);
  private highs = new Int32Array(512);
  /** Per entry: its spring's index, kind (index into KINDS), rests asked for and their sum. */
  index = new Int32Array(512);
  kind = new Uint8Array(512);
  requests = new Int32Array(512);
  sum = new Float64Array(512);
  private count = 0;

  /** The entry of a pair, or -1. */
  find(a: number, b: number): number {
    const low = a < b ? a : b;
    const high = a < b ? b : a;
    const mask = this.slots.length - 1;
    for (let slot = hashPair(low, high) & mask; ; slot = (slot + 1) & mask) {
      const entry = this.slots[slot]! - 1;
      if (entry < 0) return -1;
      if (this.lows[entry] === low && this.highs[entry] === high) return entry;
    }
  }

  /** A new entry for a pair that has none. */
  add(a: number, b: number, index: number, kind: SpringKind, rest: number): void {
    if ((this.count + 1) * 2 > this.slots.length) this.grow();
    const entry = this.count++;
    this.lows[entry] = a < b ? a : b;
    this.highs[entry] = a < b ? b : a;
    this.index[entry] = index;
    this.kind[entry] = KINDS.indexOf(kind);
    this.requests[entry] = 1;
    this.sum[entry] = rest;
    this.place(entry);
  }

  private place(entry: number): void {
    const mask = this.slots.length - 1;
    let slot = hashPair(this.lows[entry]!, this.highs[entry]!) & mask;
    while (this.slots[slot] !== 0) slot = (slot + 1) & mask;
    this.slots[slot] = entry + 1;
  }

  private grow(): void {
    const size = this.slots.length * 2;
    const widen = <T extends Int32Array | Uint8Array | Float64Array>(old: T, make: (n: number) => T): T => {
      const next = make(size / 2);
      next.set(old);
      return next;
    };
    this.lows = widen(this.lows, (n) => new Int32Array(n));
    this.highs = widen(this.highs, (n) => new Int32Array(n));
    this.index = widen(this.index, (n) => new Int32Array(n));
    this.kind = widen(this.kind, (n) => new Uint8Array(n));
    this.requests = widen(this.requests, (n) => new Int32Array(n));
    this.sum = widen(this.sum, (n) => new Float64Array(n));
    this.slots = new Int32Array(size);
    for (let entry = 0; entry < this.count; entry++) this.place(entry);
  }
}

/** The pair mixed through a 32-bit finaliser, so neighbouring node numbers spread over the
 *  table's low bits instead of landing in runs that linear probing walks through. */
function hashPair(low: number, high: number): number {
  let h = Math.imul(low, 0x9e3779b1) ^ high;
  h ^= h >>> 16;
  h = Math.imul(h, 0x85ebca6b);
  h ^= h >>> 13;
  h = Math.imul(h, 0xc2b2ae35);
  h ^= h >>> 16;
  return h >>> 0;
}

/** Springs in typed lists (two node numbers and a rest length each), grown by doubling. */
export class SpringSet {
  private ends = new Int32Array(1024);
  private rests = new Float64Array(512);
  private count = 0;
  private readonly table = new PairTable();

  /** How many springs the set holds. */
  get size(): number {
    return this.count;
  }

  /** The springs as records (a copy: changing one changes no spring of the set). */
  get springs(): Spring[] {
    const springs = new Array<Spring>(this.count);
    for (let i = 0; i < this.count; i++) springs[i] = this.spring(i);
    return springs;
  }

  /** First node, second node and rest length of each spring, in order. */
  packed(): Float64Array {
    const out = new Float64Array(this.count * 3);
    for (let i = 0; i < this.count; i++) {
      out[i * 3] = this.ends[i * 2]!;
      out[i * 3 + 1] = this.ends[i * 2 + 1]!;
      out[i * 3 + 2] = this.rests[i]!;
    }
    return out;
  }

  n0(i: number): number {
    return this.ends[i * 2]!;
  }

  n1(i: number): number {
    return this.ends[i * 2 + 1]!;
  }

  rest(i: number): number {
    return this.rests[i]!;
  }

  setRest(i: number, rest: number): void {
    this.rests[i] = rest;
  }

  has(a: number, b: number): boolean {
    return this.table.find(a, b) >= 0;
  }

  indexOf(a: number, b: number): number {
    const entry = this.table.find(a, b);
    return entry < 0 ? -1 : this.table.index[entry]!;
  }

  /** First wins: a pair that has a spring keeps it. */
  addFirst(a: number, b: number, rest: number, kind: SpringKind): void {
    if (this.table.find(a, b) >= 0) return;
    this.table.add(a, b, this.count, kind, rest);
    this.push(a, b, rest);
  }

  /** Wale springs average their requests; a course or diagonal spring on the pair stays. */
  addWale(a: number, b: number, rest: number): void {
    const table = this.table;
    const entry = table.find(a, b);
    if (entry < 0) {
      table.add(a, b, this.count, 'wale', rest);
      this.push(a, b, rest);
      return;
    }
    if (KINDS[table.kind[entry]!] !== 'wale') return;
    table.requests[entry]!++;
    table.sum[entry] = table.sum[entry]! + rest;
    this.rests[table.index[entry]!] = table.sum[entry]! / table.requests[entry]!;
  }

  /** A new spring, or the pair's spring lowered to the smaller rest. */
  addOrLower(a: number, b: number, rest: number): void {
    const entry = this.table.find(a, b);
    if (entry < 0) {
      this.addFirst(a, b, rest, 'other');
      return;
    }
    const i = this.table.index[entry]!;
    this.rests[i] = Math.min(this.rests[i]!, rest);
  }

  /** A spring of its own even when the pair already has one (the hat's seam closure). */
  append(a: number, b: number, rest: number): void {
    if (this.table.find(a, b) < 0) this.table.add(a, b, this.count, 'other', rest);
    this.push(a, b, rest);
  }

  /** The pair's spring as a record (a copy), if it has one. */
  get(a: number, b: number): Spring | undefined {
    const entry = this.table.find(a, b);
    return entry < 0 ? undefined : this.spring(this.table.index[entry]!);
  }

  private spring(i: number): Spring {
    return { n0: this.ends[i * 2]!, n1: this.ends[i * 2 + 1]!, restLength: this.rests[i]! };
  }

  private push(a: number, b: number, rest: number): void {
    if (this.count === this.rests.length) {
      const ends = new Int32Array(this.ends.length * 2);
      ends.set(this.ends);
      this.ends = ends;
      const rests = new Float64Array(this.rests.length * 2);
      rests.set(this.rests);
      this.rests = rests;
    }
    this.ends[this.count * 2] = a;
    this.ends[this.count * 2 + 1] = b;
    this.rests[this.count] = rest;
    this.count++;
  }
}
