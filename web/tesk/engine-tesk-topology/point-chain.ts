// Points of the yarn chains a composition walks: packed x, y, z with one span index per point,
// either in an arena sized once for a whole composition or in a chain's own growing room.
import type { Vec3 } from './face-geometry.ts';
import type { ScratchBuffers } from './scratch-buffers.ts';

/** Length of a 3-vector; Math.hypot's overflow guard costs several times more and these
 *  lengths are far from overflow. */
export function length3(x: number, y: number, z: number): number {
  return Math.sqrt(x * x + y * y + z * z);
}

/**
 * Storage for the chains of one composition, sized once from a bound on their points: the
 * chains are walked one after another, so each takes the room after the one before.
 */
export class ChainArena {
  readonly data: Float64Array;
  readonly spans: Int32Array;
  used = 0;

  /** Room for `points` points: the scratch's arrays when given (the chains then live only
   *  until its next use), else arrays of its own. */
  constructor(points: number, scratch?: ScratchBuffers) {
    this.data = scratch?.float64('chain points', points * 3) ?? new Float64Array(points * 3);
    this.spans = scratch?.int32('chain spans', points) ?? new Int32Array(points);
  }

  /** A chain writing from the first free point on; `settle` it before the next one starts. */
  chain(): PointChain {
    return new PointChain(0, this, this.used);
  }

  settle(chain: PointChain): void {
    this.used += chain.length;
  }
}

/** Points of one chain, packed x, y, z, with one span index per point. */
export class PointChain {
  private data: Float64Array;
  private spans: Int32Array;
  private count = 0;
  private view: Int32Array | null = null;

  /** A chain of its own room (growing when full), or one in an arena from point `at` on. */
  constructor(capacity = 16, arena?: ChainArena, at = 0) {
    if (arena !== undefined) {
      this.data = arena.data.subarray(at * 3);
      this.spans = arena.spans.subarray(at);
    } else {
      this.data = new Float64Array(Math.max(1, capacity) * 3);
      this.spans = new Int32Array(Math.max(1, capacity));
    }
  }

  get length(): number {
    return this.count;
  }

  /** The span index of every point. */
  get spanIds(): Int32Array {
    return (this.view ??= this.spans.subarray(0, this.count));
  }

  private grow(): void {
    const data = new Float64Array(Math.max(48, this.data.length * 2));
    data.set(this.data.subarray(0, this.count * 3));
    const spans = new Int32Array(data.length / 3);
    spans.set(this.spans.subarray(0, this.count));
    this.data = data;
    this.spans = spans;
  }

  push(p: Vec3, span: number): void {
    this.push3(p[0], p[1], p[2], span);
  }

  push3(x: number, y: number, z: number, span: number): void {
    if (this.count >= this.spans.length) this.grow();
    const at = this.count * 3;
    this.data[at] = x;
    this.data[at + 1] = y;
    this.data[at + 2] = z;
    this.spans[this.count] = span;
    this.count++;
    this.view = null;
  }

  /**
   * Appends points `from` to `to` (exclusive) of `line` in walking order, point i at
   * `origin + i * stride`, with span -1. `walk` holds the point before (x, y, z) and a drawn
   * length that each step from the point before is added to, in order; with `joined` false the
   * first point adds no step. `walk` ends holding the last point appended.
   */
  appendRun(
    line: Float64Array,
    origin: number,
    stride: number,
    from: number,
    to: number,
    walk: Float64Array,
    joined: boolean,
  ): void {
    if (to <= from) return;
    while (this.count + (to - from) > this.spans.length) this.grow();
    const data = this.data;
    let px = walk[0]!;
    let py = walk[1]!;
    let pz = walk[2]!;
    let length = walk[3]!;
    let at = this.count * 3;
    for (let i = from; i < to; i++) {
      const o = origin + i * stride;
      const x = line[o]!;
      const y = line[o + 1]!;
      const z = line[o + 2]!;
      if (joined) {
        const dx = x - px;
        const dy = y - py;
        const dz = z - pz;
        length = length + Math.sqrt(dx * dx + dy * dy + dz * dz);
      }
      joined = true;
      data[at] = x;
      data[at + 1] = y;
      data[at + 2] = z;
      at += 3;
      px = x;
      py = y;
      pz = z;
    }
    this.spans.fill(-1, this.count, this.count + (to - from));
    this.count += to - from;
    this.view = null;
    walk[0] = px;
    walk[1] = py;
    walk[2] = pz;
    walk[3] = length;
  }

  setSpans(from: number, to: number, span: number): void {
    this.spans.fill(span, from, to);
  }

  distance(i: number, j: number): number {
    const d = this.data;
    return length3(d[i * 3]! - d[j * 3]!, d[i * 3 + 1]! - d[j * 3 + 1]!, d[i * 3 + 2]! - d[j * 3 + 2]!);
  }

  /** Coordinate c (0 x, 1 y, 2 z) of point i. */
  coord(i: number, c: number): number {
    return this.data[i * 3 + c]!;
  }

  at(i: number): Vec3 {
    return [this.data[i * 3]!, this.data[i * 3 + 1]!, this.data[i * 3 + 2]!];
  }

  last(): Vec3 {
    return this.at(this.count - 1);
  }

  setSpan(i: number, span: number): void {
    this.spans[i] = span;
  }

  points(): Float64Array {
    return this.data.subarray(0, this.count * 3);
  }
}
