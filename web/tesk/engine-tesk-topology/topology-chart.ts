// What the engine reads of a chart. The chart state offers all of it; tests and tools may
// hand in any object of this shape.
import type { Gauge, Yarn } from '../chart-model/api.ts';
import type { ProblemsChart } from '../chart-problems/api.ts';

export interface TopologyChart extends ProblemsChart {
  readonly gauge: Gauge;
  readonly yarns: readonly Yarn[];
}

/** The widest stitch of the library (an 8/8 cable) works 16 loops; a stitch declaring more
 *  comes from a hand-made file and would make the cast-on and closing passes grow with its
 *  count rather than with the chart. */
export const MAX_STITCH_LOOPS = 16;
