// The chart's cells captured over several tasks, for saves of a large chart: the page draws and
// takes input between slices. Edits may land between slices; a capture whose cells changed
// before it was finished is made again, so what is kept is always the cells of one moment.
import type { CellsCapture, CellsCaptureBuilder } from './chart-capture.ts';

/** What of the chart a sliced capture needs (the chart state). */
export interface SlicedCaptureChart {
  readonly cellRevision: number;
  cellsCaptureBuilder(spare?: Uint16Array | Uint32Array): CellsCaptureBuilder | null;
  keepCellsCapture(cells: CellsCapture, cellRevision: number): boolean;
}

export interface SliceOptions {
  /** The page thread's work between two yields. */
  readonly sliceMs?: number;
  /** Captures begun again after edits before the last one runs without yielding. */
  readonly attempts?: number;
  readonly now?: () => number;
}

// Rows captured between two looks at the clock: a full row of codes is well under a millisecond.
const ROWS_PER_LOOK = 16;

/**
 * Brings the chart's kept capture of its cells up to date, yielding through `yieldNow` once a
 * slice's time is spent. When a cell changes during a yield the capture starts again (writing
 * over the same code array); the last attempt runs in one task, so the work always ends.
 * On return, chart.capture() answers the kept capture without copying cells.
 */
export async function captureCellsInSlices(
  chart: SlicedCaptureChart,
  yieldNow: () => Promise<void>,
  options: SliceOptions = {},
): Promise<void> {
  const { sliceMs = 8, attempts = 3, now = () => performance.now() } = options;
  let spare: Uint16Array | Uint32Array | undefined;
  for (let attempt = 1; ; attempt++) {
    const cellRevision = chart.cellRevision;
    const builder = chart.cellsCaptureBuilder(spare);
    if (builder === null) return;
    const mayYield = attempt < attempts;
    // What ran before in this task (the caller's work, the microtasks it set off, such as views
    // redrawn for the save starting) would add to the first slice: it begins a task of its own.
    if (attempt === 1 && mayYield) {
      await yieldNow();
      if (chart.cellRevision !== cellRevision) {
        spare = builder.codes;
        continue;
      }
    }
    let sliceEnd = now() + sliceMs;
    while (!builder.done) {
      builder.step(ROWS_PER_LOOK);
      if (builder.done || !mayYield || now() < sliceEnd) continue;
      await yieldNow();
      if (chart.cellRevision !== cellRevision) break;
      sliceEnd = now() + sliceMs;
    }
    if (builder.done && chart.keepCellsCapture(builder.finish(), cellRevision)) return;
    spare = builder.codes;
  }
}
