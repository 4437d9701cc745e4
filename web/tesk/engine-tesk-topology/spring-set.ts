// The springs of a mesh under construction, looked up by node pair: course and diagonal
// springs keep the first rest length asked for, wale springs the mean of all asked for.
import type { Spring } from './mesh-types.ts';

export type SpringKind = 'course' | 'wale' | 'diagonal' | 'other';

interface Entry {
  readonly index: number;
  readonly kind: SpringKind;
  /** Wale springs: how many rests were asked for and their sum. */
  requests: number;
  sum: number;
}

/** One number per unordered node pair; node indices stay far below 2^26. */
export function pairKeyOf(a: number, b: number): number {
  return a < b ? a * 67108864 + b : b * 67108864 + a;
}

export class SpringSet {
  readonly springs: Spring[] = [];
  private readonly byPair = new Map<number, Entry>();

  has(a: number, b: number): boolean {
    return this.byPair.has(pairKeyOf(a, b));
  }

  indexOf(a: number, b: number): number {
    return this.byPair.get(pairKeyOf(a, b))?.index ?? -1;
  }

  /** First wins: a pair that has a spring keeps it. */
  addFirst(a: number, b: number, rest: number, kind: SpringKind): void {
    const key = pairKeyOf(a, b);
    if (this.byPair.has(key)) return;
    this.byPair.set(key, { index: this.springs.length, kind, requests: 1, sum: rest });
    this.springs.push({ n0: a, n1: b, restLength: rest });
  }

  /** Wale springs average their requests; a course or diagonal spring on the pair stays. */
  addWale(a: number, b: number, rest: number): void {
    const key = pairKeyOf(a, b);
    const entry = this.byPair.get(key);
    if (entry === undefined) {
      this.byPair.set(key, { index: this.springs.length, kind: 'wale', requests: 1, sum: rest });
      this.springs.push({ n0: a, n1: b, restLength: rest });
      return;
    }
    if (entry.kind !== 'wale') return;
    entry.requests++;
    entry.sum += rest;
    this.springs[entry.index]!.restLength = entry.sum / entry.requests;
  }

  /** A new spring, or the pair's spring lowered to the smaller rest. */
  addOrLower(a: number, b: number, rest: number): void {
    const entry = this.byPair.get(pairKeyOf(a, b));
    if (entry === undefined) {
      this.addFirst(a, b, rest, 'other');
      return;
    }
    const spring = this.springs[entry.index]!;
    spring.restLength = Math.min(spring.restLength, rest);
  }

  /** A spring of its own even when the pair already has one (the hat's seam closure). */
  append(a: number, b: number, rest: number): void {
    if (!this.byPair.has(pairKeyOf(a, b)))
      this.byPair.set(pairKeyOf(a, b), { index: this.springs.length, kind: 'other', requests: 1, sum: rest });
    this.springs.push({ n0: a, n1: b, restLength: rest });
  }

  get(a: number, b: number): Spring | undefined {
    const entry = this.byPair.get(pairKeyOf(a, b));
    return entry === undefined ? undefined : this.springs[entry.index];
  }
}
