// How many steps a chunk of a synchronous (CPU) back end takes. Its chunk runs inside the
// drawn frame, and one chunk a frame is the pace of the run; where frames are slow for
// another reason (a software renderer drawing the view takes hundreds of milliseconds a
// frame), one step a frame leaves the CPU idle and a small swatch needs minutes to come to
// rest. So the chunk repeats its steps while they fit in most of the frame's interval (the
// viewer hands the frame's picture to the GPU before the chunk, so the two overlap), judged
// by the last chunk's time per step: at 60 frames a second and a few milliseconds a step that
// is a few steps. The engine reports the last
// step's largest move, so the settle detector reads a chunk of many steps as it reads one.
// Asynchronous back ends keep their chunk. Pure; the caller times the chunks.

// The share of a frame's interval the steps may take, and the longest they may take.
const FRAME_SHARE = 0.9;
const MAX_BUDGET_MS = 500;
// At most this many times the chunk's own steps.
export const MAX_CHUNK_REPEAT = 32;

export class ChunkPacer {
  private msPerStep = 0;

  /** The steps of the next chunk: base (the chunk's own size) times as many repeats as fit. */
  steps(base: number, frameMs: number): number {
    if (!(this.msPerStep > 0) || !(frameMs > 0)) return base;
    const budget = Math.min(MAX_BUDGET_MS, frameMs * FRAME_SHARE);
    const repeat = Math.floor(budget / (this.msPerStep * base));
    return base * Math.min(MAX_CHUNK_REPEAT, Math.max(1, repeat));
  }

  /** A chunk of so many steps took ms (steps, frame upload and status included). */
  record(steps: number, ms: number): void {
    if (steps > 0 && ms >= 0) this.msPerStep = ms / steps;
  }

  reset(): void {
    this.msPerStep = 0;
  }
}
