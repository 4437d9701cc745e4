// Binding layer of `curve_resample`, the even-spaced resampling of the topology engine's joined
// yarn curves: the chains' points are copied into module memory in walking order, one call
// measures and samples every curve, and the samples are read where the module holds them. A
// call that traps (its memory could not grow) leaves the module unusable; `usable` says so.
import { loadKernel, type EmscriptenKernel, type KernelLoadOptions } from './wasm-loader.ts';

/** One stretch of a joined curve: a chain's points (x, y, z) and spans, walked forwards or
 *  backwards, less the first point in that order when `skipFirst`. */
export interface ResamplePiece {
  readonly points: Float64Array;
  readonly spanIds: Int32Array;
  readonly reversed: boolean;
  readonly skipFirst: boolean;
}

/** The dense cut: its scale, and per count j + 1 of parts (j < 4) the largest measure giving at
 *  most that many, a billionth under and over. */
export interface DenseCutBands {
  readonly scale: number;
  readonly under: ArrayLike<number>;
  readonly over: ArrayLike<number>;
}

/** The samples are views of module memory, valid until the next call: copy them out. Curve c
 *  has samples curveStarts[c] to curveStarts[c + 1]. */
export type CurveResampleAnswer =
  | {
      readonly kind: 'sampled';
      readonly points: Float64Array;
      readonly spanIds: Int32Array;
      readonly curveStarts: Int32Array;
    }
  | { readonly kind: 'short-chain' }
  | { readonly kind: 'too-many-points'; readonly count: number };

interface CurveResampleExports extends EmscriptenKernel {
  HEAPF64: Float64Array;
  HEAP32: Int32Array;
  _cr_input(points: number, pieces: number, curves: number): void;
  _cr_points_in(): number;
  _cr_spans_in(): number;
  _cr_curves_in(): number;
  _cr_runs_in(): number;
  _cr_resample(spacing: number, scale: number, ...bands: number[]): number;
  _cr_error_count(): number;
  _cr_samples(): number;
  _cr_sample_spans(): number;
  _cr_curve_samples(): number;
}

export class CurveResampleKernel {
  private broken = false;

  private constructor(private readonly kernel: CurveResampleExports) {}

  static async load(options: KernelLoadOptions): Promise<CurveResampleKernel> {
    const { kernel } = await loadKernel('curve_resample', null, options, {});
    return new CurveResampleKernel(kernel as CurveResampleExports);
  }

  get usable(): boolean {
    return !this.broken;
  }

  /** Resamples curves, each the pieces it joins, `spacing` apart. */
  resample(curves: readonly (readonly ResamplePiece[])[], spacing: number, cut: DenseCutBands): CurveResampleAnswer {
    if (this.broken) throw new Error('The curve resampling module stopped on an earlier call.');
    try {
      return this.run(curves, spacing, cut);
    } catch (error) {
      this.broken = true;
      throw new Error(
        `The curve resampling module stopped: ${error instanceof Error ? error.message : String(error)}.`,
      );
    }
  }

  private run(curves: readonly (readonly ResamplePiece[])[], spacing: number, cut: DenseCutBands): CurveResampleAnswer {
    const k = this.kernel;
    // Each curve's points in walking order between its two ghost places; a backwards piece
    // is copied as it is stored and turned round in the module.
    let slots = 0;
    let runs = 0;
    for (const curve of curves) {
      slots += 2;
      for (const piece of curve) {
        slots += Math.max(0, piece.spanIds.length - (piece.skipFirst ? 1 : 0));
        if (piece.reversed) runs++;
      }
    }
    k._cr_input(slots, curves.length, runs);
    // Views after the room is made: growing the memory replaces them.
    const f64 = k.HEAPF64;
    const i32 = k.HEAP32;
    const pointsAt = k._cr_points_in() >> 3;
    const spansAt = k._cr_spans_in() >> 2;
    const curvesAt = k._cr_curves_in() >> 2;
    const runsAt = k._cr_runs_in() >> 2;
    let slot = 0;
    let run = 0;
    for (const [c, curve] of curves.entries()) {
      i32[curvesAt + c] = slot;
      slot++;
      for (const { points, spanIds, reversed, skipFirst } of curve) {
        const skip = skipFirst ? 1 : 0;
        const count = spanIds.length - skip;
        if (count <= 0) continue;
        // Walking backwards, the skipped point is the last one stored.
        const from = reversed ? 0 : skip;
        f64.set(points.subarray(from * 3, (from + count) * 3), pointsAt + slot * 3);
        i32.set(spanIds.subarray(from, from + count), spansAt + slot);
        if (reversed) {
          i32[runsAt + run * 2] = slot;
          i32[runsAt + run * 2 + 1] = count;
          run++;
        }
        slot += count;
      }
      slot++;
    }
    i32[curvesAt + curves.length] = slot;
    const u = cut.under;
    const o = cut.over;
    const count = k._cr_resample(spacing, cut.scale, u[0]!, u[1]!, u[2]!, u[3]!, o[0]!, o[1]!, o[2]!, o[3]!);
    if (count === -1) return { kind: 'short-chain' };
    if (count === -2) return { kind: 'too-many-points', count: k._cr_error_count() };
    if (count < 0) throw new Error('the curve resampling module refused its input');
    const heap64 = k.HEAPF64;
    const heap32 = k.HEAP32;
    const samplesAt = k._cr_samples() >> 3;
    const spanAt = k._cr_sample_spans() >> 2;
    const startsAt = k._cr_curve_samples() >> 2;
    return {
      kind: 'sampled',
      points: heap64.subarray(samplesAt, samplesAt + count * 3),
      spanIds: heap32.subarray(spanAt, spanAt + count),
      curveStarts: heap32.subarray(startsAt, startsAt + curves.length + 1),
    };
  }
}
