// Rest scales: how much shorter than drawn each span's yarn wants to be, from a length budget
// per stitch kind, and the smallest scale a span may be stretched to.
import { plainNumber } from './numbers.ts';
import { isBindOffVariant } from './stitch-passes.ts';
import type { YarnSpan } from './yarn-compose.ts';

export type SpanKind = 'selvedge' | 'float' | 'chain' | 'cinch' | 'loop';

export interface LengthBudgetGauge {
  readonly stitchWidth: number;
  readonly rowHeight: number;
  readonly cinchCount?: number;
}

const LOOPS_PER_STITCH: Readonly<Record<string, number>> = {
  yo2: 2,
  kfb: 2,
  pfb: 2,
  kbf: 2,
  pbf: 2,
  bunnyears: 2,
  bunnyearsbk: 2,
  k1yok1: 3,
  ctrdblinc: 3,
  kfbf: 3,
  pfbf: 3,
  kpk: 3,
  pkp: 3,
  brkyobrk: 3,
  br4stinc: 5,
  brk2: 2,
  brp2: 2,
  cti2: 2,
  cti4: 4,
  cti6: 6,
};

const MULTI_LOOP_INCREASES = new Set([
  'yo2',
  'kfb',
  'pfb',
  'kbf',
  'pbf',
  'k1yok1',
  'ctrdblinc',
  'kfbf',
  'pfbf',
  'kpk',
  'pkp',
  'brkyobrk',
  'br4stinc',
]);

const EXTRA_WIDTHS: Readonly<Record<string, number>> = { sl1yo: 0, sl2yo: 1 };
const FLOAT_STITCHES = new Set(['sl1b', 'sl1f', 'sl1kb', 'sl1kf']);
export const YARN_OVER_STITCHES: ReadonlySet<string> = new Set(['sl1yo', 'sl2yo']);

export function loopsPerStitch(stitchId: string): number {
  return LOOPS_PER_STITCH[stitchId] ?? 1;
}

export function isMultiLoopIncrease(stitchId: string): boolean {
  return MULTI_LOOP_INCREASES.has(stitchId);
}

export function spanKind(span: YarnSpan): SpanKind {
  if (span.selvedgeTurn) return 'selvedge';
  if (span.courseSkip || span.connector || FLOAT_STITCHES.has(span.stitchId)) return 'float';
  if (isBindOffVariant(span.stitchId)) return 'chain';
  if (span.stitchId === 'cinch') return 'cinch';
  return 'loop';
}

export function cableTravelFactor(travel: number): number {
  if (!(Number.isInteger(travel) && travel >= 1))
    throw new Error(`cable travel must be a positive integer, got ${travel}`);
  return travel === 1 ? 0.6 : travel === 2 ? 0.8 : travel === 3 ? 0.85 : 0.9;
}

function plainLoopLength(w: number, h: number): number {
  return Math.sqrt(19 * w * h);
}

/** The yarn a span may use, by its own kind alone. */
export function spanLengthBudget(span: YarnSpan, gauge: LengthBudgetGauge): number {
  const w = gauge.stitchWidth;
  const h = gauge.rowHeight;
  switch (spanKind(span)) {
    case 'float':
    case 'selvedge':
      return 1.08 * span.chordLength;
    case 'chain':
      return 1.08 * Math.max(span.chordLength, 1.5 * w);
    case 'cinch':
      return plainLoopLength(w, h) / Math.max(1, gauge.cinchCount ?? 1);
    case 'loop': {
      const hh = h * span.heightScale;
      const n = loopsPerStitch(span.stitchId);
      const shared = isMultiLoopIncrease(span.stitchId) ? (n - 1) * w : 0;
      const extra = (EXTRA_WIDTHS[span.stitchId] ?? 0) * w;
      const fed = n * plainLoopLength(w, hh) - shared + extra;
      if (!(fed > 0)) throw new Error(`span on face ${span.faceIdx} (${span.stitchId}) is fed ${plainNumber(fed)}`);
      let budget = fed;
      if (span.cableTravel !== undefined) {
        budget += 2 * (Math.hypot(hh, cableTravelFactor(span.cableTravel) * w) - hh);
      }
      return span.faceParts !== undefined ? budget / span.faceParts : budget;
    }
  }
}

/** Groups spans that share one budget: a run under a yarn over, and the parts of one face. */
export function assignSharing(spans: YarnSpan[], groupKeys: readonly string[]): void {
  let run: number[] = [];
  let runKey: string | null = null;
  const closeRun = () => {
    const hasYo = run.some((i) => YARN_OVER_STITCHES.has(spans[i]!.stitchId));
    const hasOther = run.some((i) => !YARN_OVER_STITCHES.has(spans[i]!.stitchId));
    if (hasYo && hasOther) {
      const members = run.map((i) => spans[i]!);
      for (const i of run) spans[i]!.sharesWith = members;
    }
    run = [];
    runKey = null;
  };
  spans.forEach((span, i) => {
    const key = groupKeys[i]!;
    if (runKey !== null && key !== runKey) closeRun();
    const joins =
      spanKind(span) === 'loop' &&
      !isMultiLoopIncrease(span.stitchId) &&
      (span.underYarnOver === true || YARN_OVER_STITCHES.has(span.stitchId));
    if (joins) {
      run.push(i);
      runKey = key;
    } else closeRun();
  });
  closeRun();
  const byFace = new Map<number, number[]>();
  spans.forEach((span, i) => {
    if (spanKind(span) !== 'loop' || span.faceParts === undefined) return;
    const list = byFace.get(span.faceIdx) ?? [];
    list.push(i);
    byFace.set(span.faceIdx, list);
  });
  for (const list of byFace.values()) {
    if (list.length > 1 && list.every((i) => spans[i]!.sharesWith === undefined)) {
      const members = list.map((i) => spans[i]!);
      for (const i of list) spans[i]!.sharesWith = members;
    }
  }
}

/** The rest-scale function of a gauge; a sharing span takes its part of its group's budget. */
export function restScaleFactory(gauge: LengthBudgetGauge): (span: YarnSpan) => number {
  return (span) => {
    if (!(span.drawnLength > 0)) {
      throw new Error(
        `span on face ${span.faceIdx} (${span.stitchId}) has drawn length ${plainNumber(span.drawnLength)}`,
      );
    }
    let budget: number;
    if (span.sharesWith !== undefined) {
      const group = span.sharesWith;
      const total = group.reduce((s, g) => s + spanLengthBudget(g, gauge), 0);
      const drawn = group.reduce((s, g) => s + g.drawnLength, 0);
      budget = (total * span.drawnLength) / drawn;
    } else budget = spanLengthBudget(span, gauge);
    const scale = Math.min(1, budget / span.drawnLength);
    return spanKind(span) === 'cinch' ? Math.max(0.21, scale) : scale;
  };
}

export function defaultMinRestScale(span: YarnSpan): number {
  return spanKind(span) === 'loop' ? 0.2 / loopsPerStitch(span.stitchId) : 0.2;
}
