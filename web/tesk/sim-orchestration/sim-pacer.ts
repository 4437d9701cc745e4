// Runs the settle's frames and the yarn simulation's chunks on a clock of their own, apart
// from the view's animation frames. A software renderer can take hundreds of milliseconds to
// present a frame while the page thread sits idle; work paced by frames then waits on the
// picture. Here the work runs in slices of a few milliseconds, each a task of its own, so
// that input and the view's frames come in between; the view draws the latest state whenever
// it draws. Page thread; the clock and the task queue are passed in so tests can drive them.

export interface PacerClock {
  // Milliseconds of a monotonic clock.
  now(): number;
  // Queues a task to run soon, after what is queued already (input and frames included).
  post(task: () => void): void;
}

// How long one slice may keep the page thread before it lets other tasks in. A unit of work
// that takes longer (a CPU step of a large swatch) runs alone in its slice.
export const SLICE_MS = 12;

export class SimPacer {
  private scheduled = false;
  private stopped = false;
  // Milliseconds spent in the work, for the figures of a run.
  busyMs = 0;

  /** `work` does one unit (a settle frame, a CPU chunk, the start of an asynchronous chunk)
   *  and answers whether more can be done at once; false leaves the pacer idle until woken. */
  constructor(
    private readonly clock: PacerClock,
    private readonly work: () => boolean,
    private readonly sliceMs = SLICE_MS,
  ) {}

  get isScheduled(): boolean {
    return this.scheduled;
  }

  /** Schedules a slice unless one is already queued. */
  wake(): void {
    if (this.scheduled || this.stopped) return;
    this.scheduled = true;
    this.clock.post(() => this.slice());
  }

  /** No slice runs any more (the view is gone). */
  stop(): void {
    this.stopped = true;
  }

  private slice(): void {
    this.scheduled = false;
    if (this.stopped) return;
    const start = this.clock.now();
    let more = false;
    try {
      do {
        more = this.work();
      } while (more && this.clock.now() - start < this.sliceMs);
    } finally {
      this.busyMs += this.clock.now() - start;
      if (more) this.wake();
    }
  }
}

/** The page's clock: a message channel queues tasks without the clamp of nested timers. */
export function pagePacerClock(): PacerClock {
  const channel = new MessageChannel();
  const tasks: (() => void)[] = [];
  channel.port1.onmessage = () => tasks.shift()?.();
  return {
    now: () => performance.now(),
    post: (task) => {
      tasks.push(task);
      channel.port2.postMessage(null);
    },
  };
}
