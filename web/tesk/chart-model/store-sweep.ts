// The notification sweep shared by every store that notifies subscribers (chart state, user
// preferences, pattern library, simulation state). One depth counter for all of them: a
// subscriber that writes to a store while a sweep runs starts a nested sweep, which still runs
// but warns. Follow-up writes belong in deferToPostSweep, which holds them until the
// outermost sweep has ended.
//
// The page makes one StoreSweep and hands it to every store; nothing here is module-level.
// Single-threaded: the page's thread only.

export type SweepWarn = (message: string) => void;

export class StoreSweep {
  private depth = 0;
  private readonly queue: (() => void)[] = [];
  private readonly warn: SweepWarn;

  constructor(warn: SweepWarn = (message) => console.warn(message)) {
    this.warn = warn;
  }

  /** True while subscribers of any store are being called. */
  get running(): boolean {
    return this.depth > 0;
  }

  /** Calls every listener in order, as the sweep named `name`. */
  notify<A extends unknown[]>(name: string, listeners: Iterable<(...args: A) => void>, ...args: A): void {
    if (this.depth > 0) {
      const stack = new Error('nested notification sweep').stack ?? '';
      this.warn(
        `[tesk-stores] nested notification sweep: "${name}" was notified from inside another sweep — ` +
          'a subscriber wrote to a store. Wrap the write in deferToPostSweep, or compute the value at read.' +
          `\n${stack}`,
      );
    }
    this.depth++;
    try {
      for (const listener of [...listeners]) listener(...args);
    } finally {
      this.depth--;
      if (this.depth === 0) this.drain();
    }
  }

  /** Runs fn now when no sweep is running, else after the outermost sweep ends (in order). */
  deferToPostSweep(fn: () => void): void {
    if (this.depth === 0) fn();
    else this.queue.push(fn);
  }

  private drain(): void {
    while (this.queue.length > 0) {
      const fn = this.queue.shift();
      if (typeof fn !== 'function') throw new Error('post-sweep queue yielded no callback');
      fn();
    }
  }
}
