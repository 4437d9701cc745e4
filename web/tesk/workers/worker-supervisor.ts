// The keeper of one web worker: creates it on demand, waits for its ready message (with an
// optional time-out), ignores messages of earlier generations, and on a crash terminates it
// and, unless told otherwise, starts a new one after a delay. Page thread only.
//
// The start-up limit counts only time in which the page could have heard the worker: the
// browser starts a worker through the page's own thread, so while that thread is busy (a large
// document being serialized, a long redraw) the worker cannot even begin. The limit is kept in
// short ticks, and a tick that comes late counts no more than twice its length.
export interface SupervisedWorker {
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  onmessageerror: ((event: MessageEvent) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
  terminate(): void;
}

export interface SupervisorTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  now(): number;
}

export const INIT_TICK_MS = 250;

export interface WorkerSupervisorOptions {
  label: string;
  createWorker(): SupervisedWorker;
  isReadyMessage?(message: unknown): boolean;
  isBootMessage?(message: unknown): boolean;
  handleMessage(message: unknown, context: { generation: number }): void;
  initMessageFactory?(context: { generation: number }): unknown;
  initTimeoutMs?: number;
  autoReinitOnCrash?: boolean;
  reinitDelayMs?: number;
  onCrash?(error: Error, context: { generation: number }): void;
  onReinitialized?(context: { fromGeneration: number; toGeneration: number }): void;
  /** Crashes in a row (no message handled in between) after which no restart follows. */
  maxRestartsInARow?: number;
  onGaveUp?(error: Error): void;
  reportInternalError?(message: string, error: unknown): void;
  timers?: SupervisorTimers;
}

const pageTimers: SupervisorTimers = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  now: () => performance.now(),
};

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

interface Deferred {
  promise: Promise<void>;
  resolve(): void;
  reject(error: Error): void;
}

function deferred(): Deferred {
  let resolve!: () => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  // A start nobody awaits must not surface as an unhandled rejection.
  promise.catch(() => undefined);
  return { promise, resolve, reject };
}

export class WorkerSupervisor {
  private worker: SupervisedWorker | null = null;
  private generation = 0;
  private ready = false;
  private start: Deferred | null = null;
  private initTimer: unknown = null;
  private restartTimer: unknown = null;
  // Whoever asks for the worker while a restart waits out its delay waits with it, so asking
  // never starts a worker early.
  private restartWaiter: Deferred | null = null;
  private crashesInARow = 0;
  private gaveUp: Error | null = null;
  private disposed = false;
  private readonly timers: SupervisorTimers;

  constructor(private readonly options: WorkerSupervisorOptions) {
    this.timers = options.timers ?? pageTimers;
  }

  getGeneration(): number {
    return this.generation;
  }

  isReady(): boolean {
    return this.ready;
  }

  async ensureReady(): Promise<void> {
    const { label } = this.options;
    if (this.disposed) throw new Error(`${label}: ensureReady called after dispose`);
    if (this.gaveUp) throw this.gaveUp;
    if (this.restartWaiter) await this.restartWaiter.promise;
    if (!this.worker) this.spawnWorker();
    if (this.ready) return;
    if (!this.start) throw new Error(`${label}: worker start promise missing while not ready`);
    return this.start.promise;
  }

  postMessageOrThrow(message: unknown, transfer: Transferable[] = []): void {
    if (!this.worker || !this.ready)
      throw new Error(`${this.options.label}: postMessage attempted while worker is not ready`);
    if (transfer.length > 0) this.worker.postMessage(message, transfer);
    else this.worker.postMessage(message);
  }

  reset(reason: string): void {
    const { label } = this.options;
    if (!reason) throw new Error(`${label}: reset reason is required`);
    this.stopInitTimer();
    this.start?.reject(new Error(`${label}: reset (${reason})`));
    this.start = null;
    this.ready = false;
    this.terminate();
  }

  dispose(): void {
    this.disposed = true;
    if (this.restartTimer !== null) this.timers.clearTimeout(this.restartTimer);
    this.restartTimer = null;
    this.restartWaiter?.reject(new Error(`${this.options.label}: disposed while waiting to restart`));
    this.restartWaiter = null;
    this.reset('dispose');
  }

  private spawnWorker(): void {
    const { label } = this.options;
    if (this.disposed) throw new Error(`${label}: spawnWorker called after dispose`);
    if (this.worker) throw new Error(`${label}: spawnWorker called while worker already exists`);
    this.generation += 1;
    const generation = this.generation;
    let worker: SupervisedWorker;
    try {
      worker = this.options.createWorker();
    } catch (error) {
      const crash = new Error(`${label}: worker creation failed: ${messageOf(error)}`);
      this.crash(crash, generation);
      throw crash;
    }
    this.worker = worker;
    if (this.options.isReadyMessage) {
      this.start = deferred();
      const limit = this.options.initTimeoutMs ?? 0;
      if (limit > 0) this.startInitTimer(limit, generation);
    } else {
      this.ready = true;
    }
    worker.onmessage = (event) => this.onMessage(event.data, generation);
    worker.onerror = (event) => {
      event.preventDefault?.();
      const where = `${event.filename ?? ''}:${event.lineno ?? ''}:${event.colno ?? ''}`;
      this.crash(new Error(`${label}: worker onerror (${event.message || 'unknown'}) (${where})`), generation);
    };
    worker.onmessageerror = () =>
      this.crash(new Error(`${label}: worker onmessageerror (structured clone failed)`), generation);
    if (this.options.initMessageFactory) {
      try {
        worker.postMessage(this.options.initMessageFactory({ generation }));
      } catch (error) {
        const crash = new Error(`${label}: init dispatch failed: ${messageOf(error)}`);
        this.crash(crash, generation);
        throw crash;
      }
    }
  }

  private onMessage(message: unknown, generation: number): void {
    if (generation !== this.generation) return;
    if (!this.ready && this.options.isReadyMessage?.(message)) {
      this.ready = true;
      this.stopInitTimer();
      this.start?.resolve();
      return;
    }
    if (this.options.isBootMessage?.(message)) return;
    try {
      this.options.handleMessage(message, { generation });
      this.crashesInARow = 0;
    } catch (error) {
      this.crash(new Error(`${this.options.label}: message handler failure: ${messageOf(error)}`), generation);
    }
  }

  private crash(error: Error, generation: number): void {
    if (generation !== this.generation) return;
    const { label } = this.options;
    this.crashesInARow += 1;
    this.stopInitTimer();
    this.start?.reject(error);
    this.start = null;
    this.ready = false;
    this.terminate();
    const restarts = !this.disposed && this.options.autoReinitOnCrash !== false;
    // The wait for the restart begins before onCrash runs: work that onCrash queues again may
    // ask for the worker at once (a coordinator runs an idle tick synchronously), and must
    // wait out the delay rather than start a worker early.
    if (restarts) this.restartWaiter ??= deferred();
    try {
      this.options.onCrash?.(error, { generation });
    } catch (callbackError) {
      this.reportInternalError(`${label}: onCrash callback threw`, callbackError);
    }
    if (restarts) this.scheduleRestart(generation);
  }

  private scheduleRestart(fromGeneration: number): void {
    if (this.restartTimer !== null) return;
    const limit = this.options.maxRestartsInARow ?? Infinity;
    if (this.crashesInARow > limit) return this.giveUp(limit);
    this.restartWaiter ??= deferred();
    this.restartTimer = this.timers.setTimeout(() => {
      this.restartTimer = null;
      void this.restart(fromGeneration);
    }, this.options.reinitDelayMs ?? 50);
  }

  private async restart(fromGeneration: number): Promise<void> {
    if (this.disposed) return;
    if (this.worker) return this.endRestartWait();
    try {
      this.spawnWorker();
    } catch {
      return;
    }
    if (!this.ready && this.start) {
      try {
        await this.start.promise;
      } catch {
        // A failed start is a crash of its own, handled there.
      }
    }
    // A start that failed has already scheduled the next restart, which the waiters wait for.
    if (!this.ready) return;
    try {
      this.options.onReinitialized?.({ fromGeneration, toGeneration: this.generation });
    } catch (error) {
      this.reportInternalError(`${this.options.label}: onReinitialized callback threw`, error);
    }
    this.endRestartWait();
  }

  private endRestartWait(): void {
    const waiter = this.restartWaiter;
    this.restartWaiter = null;
    waiter?.resolve();
  }

  private giveUp(limit: number): void {
    const error = new Error(
      `${this.options.label}: the worker crashed ${limit + 1} times in a row; it is not restarted.`,
    );
    this.gaveUp = error;
    this.restartWaiter?.reject(error);
    this.restartWaiter = null;
    try {
      this.options.onGaveUp?.(error);
    } catch (callbackError) {
      this.reportInternalError(`${this.options.label}: onGaveUp callback threw`, callbackError);
    }
  }

  private reportInternalError(message: string, error: unknown): void {
    const report = this.options.reportInternalError;
    if (report) {
      try {
        report(message, error);
        return;
      } catch (reportError) {
        console.error(`${this.options.label}: reportInternalError callback threw: ${messageOf(reportError)}`);
      }
    }
    console.error(`${message}: ${messageOf(error)}`);
  }

  private startInitTimer(limit: number, generation: number): void {
    let counted = 0;
    let last = this.timers.now();
    const tick = () => {
      const now = this.timers.now();
      counted += Math.min(now - last, 2 * INIT_TICK_MS);
      last = now;
      if (counted < limit) {
        this.initTimer = this.timers.setTimeout(tick, Math.min(INIT_TICK_MS, limit - counted));
        return;
      }
      this.initTimer = null;
      this.crash(new Error(`${this.options.label}: worker init timeout after ${limit}ms`), generation);
    };
    this.initTimer = this.timers.setTimeout(tick, Math.min(INIT_TICK_MS, limit));
  }

  private stopInitTimer(): void {
    if (this.initTimer !== null) this.timers.clearTimeout(this.initTimer);
    this.initTimer = null;
  }

  private terminate(): void {
    const worker = this.worker;
    this.worker = null;
    if (!worker) return;
    worker.onmessage = null;
    worker.onerror = null;
    worker.onmessageerror = null;
    worker.terminate();
  }
}
