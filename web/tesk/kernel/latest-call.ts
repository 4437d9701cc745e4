// A reactive controller for asynchronous element work where only the newest request counts (a
// preview rebuilt after each change of options, say). Each run gets a call id and an
// AbortSignal; starting a new run aborts the previous one's signal, and so does the host
// leaving the page. What a superseded run returns or throws is dropped: the caller learns only
// that it went stale. Page thread only; no timers of its own, so it runs the same under test.

/** What the controller needs of its host (a Lit element fits). */
export interface LatestCallHost {
  addController(controller: { hostDisconnected?(): void }): void;
  requestUpdate(): void;
}

export type LatestCallStatus = 'initial' | 'pending' | 'complete' | 'error';

/** One run as its work sees it. */
export interface Call {
  readonly id: number;
  /** Aborted once a newer run starts or the host disconnects. */
  readonly signal: AbortSignal;
  /** Whether this run is still the latest and its host still on the page. */
  current(): boolean;
}

export type CallOutcome<T> = { readonly stale: false; readonly value: T } | { readonly stale: true };

export class LatestCall {
  /** Where the latest run stands; the host re-renders on each change. */
  status: LatestCallStatus = 'initial';
  /** What the latest run threw, while its status is 'error'. */
  error: unknown = undefined;
  private lastId = 0;
  private controller: AbortController | null = null;

  constructor(private readonly host: LatestCallHost) {
    host.addController(this);
  }

  /** The id of the latest run (0 before the first). */
  get callId(): number {
    return this.lastId;
  }

  /** Starts a run that supersedes any running one. Resolves with its value while it is the
   *  latest, else `{ stale: true }`; rejects with its error only while it is the latest. */
  async run<T>(work: (call: Call) => T | Promise<T>): Promise<CallOutcome<T>> {
    const call = this.begin();
    try {
      const value = await work(call);
      if (!call.current()) return { stale: true };
      this.settle('complete', undefined);
      return { stale: false, value };
    } catch (error) {
      if (!call.current()) return { stale: true };
      this.settle('error', error);
      throw error;
    }
  }

  /** Aborts the running call, if any; its outcome is dropped. */
  cancel(): void {
    this.controller?.abort();
    this.controller = null;
    this.lastId++;
    if (this.status === 'pending') this.settle('initial', undefined);
  }

  hostDisconnected(): void {
    this.cancel();
  }

  private begin(): Call {
    this.controller?.abort();
    const controller = new AbortController();
    this.controller = controller;
    const id = ++this.lastId;
    this.status = 'pending';
    this.error = undefined;
    this.host.requestUpdate();
    return {
      id,
      signal: controller.signal,
      current: () => id === this.lastId && !controller.signal.aborted,
    };
  }

  private settle(status: LatestCallStatus, error: unknown): void {
    this.status = status;
    this.error = error;
    this.controller = null;
    this.host.requestUpdate();
  }
}
