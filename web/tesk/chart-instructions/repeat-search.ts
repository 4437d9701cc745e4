// The best repeat of a sequence: the longest stretch written as one unit said k >= 2 times,
// over codes that stand for texts (equal texts, equal codes). Among stretches of equal
// length the one with the shorter unit wins, then the earlier one.
//
// Every start s and period p is a candidate when positions s, s + 1, ... match the position
// p further on at least p times; a stretch of matches [a, b) at period p is best used from its
// first position a (a later start covers no more and comes later). Such a stretch holds at
// least p positions, so it holds a multiple of p: only those positions are probed, and a
// probe that matches is widened to its whole stretch. Periods that cannot beat the best found
// so far are passed over. A row of 1000 stitches thus takes far fewer than the n^2 / 2
// comparisons of trying every start and period.

export interface FoundRepeat {
  readonly start: number;
  readonly period: number;
  readonly repetitions: number;
}

/**
 * @param minPeriod the shortest unit tried (1 or 2)
 * @param skipUniformUnits units made of one code repeated are no candidates
 */
export function findRepeat(codes: ArrayLike<number>, minPeriod: number, skipUniformUnits: boolean): FoundRepeat | null {
  const n = codes.length;
  if (n < 2) return null;
  // sameUntil[i]: the first position after i whose code differs from code i.
  const sameUntil = new Int32Array(n);
  sameUntil[n - 1] = n;
  for (let i = n - 2; i >= 0; i--) sameUntil[i] = codes[i] === codes[i + 1] ? sameUntil[i + 1]! : i + 1;

  let bestCover = 0;
  let best: FoundRepeat | null = null;
  const maxPeriod = Math.floor(n / 2);
  for (let p = Math.max(1, minPeriod); p <= maxPeriod; p++) {
    if (Math.floor(n / p) * p <= bestCover) continue;
    const limit = n - p;
    let k = 0;
    while (k < limit) {
      if (codes[k] !== codes[k + p]) {
        k += p;
        continue;
      }
      let a = k;
      while (a > 0 && codes[a - 1] === codes[a - 1 + p]) a--;
      let b = k + 1;
      while (b < limit && codes[b] === codes[b + p]) b++;
      const matches = b - a;
      if (matches >= p) {
        const repetitions = 1 + Math.floor(matches / p);
        const cover = repetitions * p;
        if (cover > bestCover && !(skipUniformUnits && sameUntil[a]! >= a + p)) {
          bestCover = cover;
          best = { start: a, period: p, repetitions };
        }
      }
      k = (Math.floor(b / p) + 1) * p;
    }
  }
  return best;
}
