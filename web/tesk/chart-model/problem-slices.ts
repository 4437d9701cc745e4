// The chart's problem list, computed in slices after a change so that the chart is painted
// first. Readers that show the list (the canvas marks, the badge) take the last complete list
// and hear when a newer one is complete; readers that act on it finish the remaining slices at
// once (or await them), so none acts on a list of an older chart.
import type { ChartProblem } from './chart-types.ts';

/** A problem computation in steps: each `next` does a little of it; the last answers the list. */
export type ProblemSteps = Iterator<void, readonly ChartProblem[]>;

/** Schedules one slice as a task of its own (apart from the frame). */
export type SliceScheduler = (run: () => void) => void;

/** How long one slice runs before it gives the page back. */
const SLICE_MS = 4;

const nextTask: SliceScheduler = (run) => {
  setTimeout(run, 0);
};

interface Run {
  readonly revision: number;
  readonly steps: ProblemSteps;
  scheduled: boolean;
}

export interface ProblemSlicesOptions {
  /** The steps of the problem list of the chart as it stands now. */
  readonly steps: () => ProblemSteps;
  /** The chart's current revision. */
  readonly revision: () => number;
  readonly schedule?: SliceScheduler;
  /** How long one slice runs (at least one step). */
  readonly sliceMs?: number;
  readonly warn: (message: string) => void;
}

export class ProblemSlices {
  /** The list of `currentRevision`, once complete. */
  private current: { revision: number; list: readonly ChartProblem[] } | undefined;
  /** The last complete list, of this revision or an earlier one. */
  private shown: readonly ChartProblem[] = [];
  private run: Run | undefined;
  private waiting: ((list: readonly ChartProblem[]) => void)[] = [];
  private readonly listeners = new Set<() => void>();
  private readonly schedule: SliceScheduler;

  constructor(private readonly options: ProblemSlicesOptions) {
    this.schedule = options.schedule ?? nextTask;
  }

  /** The chart changed: the list is recomputed when next asked for, from a fresh start. */
  invalidate(): void {
    this.current = undefined;
    this.run = undefined;
  }

  /** The list of the chart as it stands, finishing any slices still to run. */
  now(): readonly ChartProblem[] {
    const revision = this.options.revision();
    if (this.current?.revision === revision) return this.current.list;
    const run = this.run?.revision === revision ? this.run : this.start(revision);
    this.run = undefined;
    let list: readonly ChartProblem[];
    for (;;) {
      const step = run.steps.next();
      if (step.done === true) {
        list = step.value;
        break;
      }
    }
    this.complete(revision, list);
    return list;
  }

  /** The last complete list (possibly of an earlier chart); starts the slices when it is not
   *  the chart's current one. */
  shownList(): readonly ChartProblem[] {
    if (this.current?.revision !== this.options.revision()) this.ensureRun();
    return this.shown;
  }

  /** The list of the chart as it stands when the answer comes (a newer edit restarts it). */
  upToDate(): Promise<readonly ChartProblem[]> {
    if (this.current?.revision === this.options.revision()) return Promise.resolve(this.current.list);
    const answer = new Promise<readonly ChartProblem[]>((resolve) => this.waiting.push(resolve));
    this.ensureRun();
    return answer;
  }

  /** Calls the listener when the shown list changes; answers the unsubscribe call. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private start(revision: number): Run {
    return { revision, steps: this.options.steps(), scheduled: false };
  }

  private ensureRun(): void {
    const revision = this.options.revision();
    if (this.run?.revision !== revision) this.run = this.start(revision);
    this.scheduleSlice(this.run);
  }

  private scheduleSlice(run: Run): void {
    if (run.scheduled) return;
    run.scheduled = true;
    this.schedule(() => {
      run.scheduled = false;
      this.slice(run);
    });
  }

  private slice(run: Run): void {
    // A newer change started over (or a reader finished the run at once).
    if (this.run !== run) return;
    const until = performance.now() + (this.options.sliceMs ?? SLICE_MS);
    try {
      do {
        const step = run.steps.next();
        if (step.done === true) {
          this.run = undefined;
          this.complete(run.revision, step.value);
          return;
        }
      } while (performance.now() < until);
    } catch (error) {
      // The list cannot be made for this chart; a reader that acts on it meets the error.
      this.run = undefined;
      this.options.warn(`The chart's problems could not be computed: ${(error as Error).message}`);
      return;
    }
    this.scheduleSlice(run);
  }

  private complete(revision: number, list: readonly ChartProblem[]): void {
    this.current = { revision, list };
    const changed = this.shown !== list;
    this.shown = list;
    for (const resolve of this.waiting.splice(0)) resolve(list);
    if (changed) for (const listener of [...this.listeners]) listener();
  }
}
