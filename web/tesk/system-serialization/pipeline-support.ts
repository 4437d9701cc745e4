// What the save and load pipelines share: their dependencies, the budgets of the device class,
// the stall watch (time while the page is hidden does not count) and the small waits.
import { WarmWorker, type SupervisedWorker } from '../workers/api.ts';
import type { PluginLogger } from '../system-logger/api.ts';
import type { DeviceClass, PlatformProfile } from '../system-platform-profile/api.ts';

export interface PipelineDeps {
  logger: PluginLogger;
  profile: () => PlatformProfile;
  createSaveWorker: () => SupervisedWorker;
  createUnzipWorker: () => SupervisedWorker;
  reportLoadBytes: (bytes: number) => void;
  /** Save workers that deflate pieces of a large document side by side (default: the cores
   *  beside the page's, at most four; none with fewer than three cores). Fewer than two means
   *  none: the save worker writes the whole document. */
  pieceWorkers?: number;
  /** A document.json of at least this many bytes goes to the piece workers (default
   *  MIN_PIECES_BYTES); benches set it to compare the two ways. */
  piecesFromBytes?: number;
  now?: () => number;
  // Subscribes to page visibility; answers the unsubscribe. Absent outside a page.
  watchVisibility?: (listener: (hidden: boolean) => void) => () => void;
}

const MIB = 1024 * 1024;
export const CLASS_LIMITS: Readonly<
  Record<DeviceClass, { budget: number; filesPerYield: number; deliveries: number }>
> = {
  desktop: { budget: 64 * MIB, filesPerYield: 4, deliveries: 32 },
  tablet: { budget: 32 * MIB, filesPerYield: 3, deliveries: 24 },
  mobile: { budget: 8 * MIB, filesPerYield: 2, deliveries: 16 },
};

export const WORKER_START_MS = 5000;
export const STALL_MS = 15000;
export const POLL_MS = 50;
export const BUDGET_WAKE_MS = 1000;
// A look at the stall watch this long after the one before means the page thread was busy in
// between (a long parse, a collection): well above every wait between looks, well below STALL_MS.
export const PAGE_BUSY_MS = 3000;

// An archive worker, kept between jobs once started.
export function archiveWorker(deps: PipelineDeps, kind: 'save' | 'unzip' | 'piece'): WarmWorker {
  return new WarmWorker({
    label: `system-serialization-${kind}-worker`,
    createWorker: kind === 'unzip' ? deps.createUnzipWorker : deps.createSaveWorker,
    startTimeoutMs: WORKER_START_MS,
    reportInternalError: (message, error) => deps.logger.error(message, error),
  });
}

// Lets the page draw and take input: resolves in a later task, without the clamp nested
// timers get. Where the page has scheduler.yield, the pipeline goes on ahead of the page's other
// queued tasks once frames and input had their turn, rather than waiting behind all of them.
export function yieldToPage(): Promise<void> {
  const scheduler = (globalThis as { scheduler?: { yield?: () => Promise<void> } }).scheduler;
  if (typeof scheduler?.yield === 'function') return scheduler.yield();
  return yieldBehindTasks();
}

// Resolves behind every task queued before it. For work that holds nothing and that nobody
// waits on a frame for (an archive written after its document was collected): scheduler.yield's
// continuations run back to back ahead of the page's own tasks, which makes their slices one
// block for every task queued behind them.
export function yieldBehindTasks(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// The page thread's work between two yields in the pipelines: well within one frame.
export const SLICE_MS = 8;

export function pageVisibility(listener: (hidden: boolean) => void): () => void {
  const onChange = () => listener(document.visibilityState === 'hidden');
  document.addEventListener('visibilitychange', onChange);
  return () => document.removeEventListener('visibilitychange', onChange);
}

// How long the worker has been silent while the page was listening: the time the page was
// hidden is left out, and so is a long block of the page thread, when the worker's messages sat
// unread in the queue (a busy worker is not a stalled one).
export class StallWatch {
  private lastMessage: number;
  private lastLook: number;
  private deafTotal = 0;
  private hiddenSince: number | null = null;
  private hiddenTotal = 0;
  private readonly stop: () => void;

  constructor(
    private readonly now: () => number,
    private readonly stalledMessage: (phase: string) => string,
    watchVisibility?: PipelineDeps['watchVisibility'],
  ) {
    this.lastMessage = now();
    this.lastLook = this.lastMessage;
    this.stop =
      watchVisibility?.((hidden) => {
        if (hidden && this.hiddenSince === null) this.hiddenSince = this.now();
        if (!hidden && this.hiddenSince !== null) {
          this.hiddenTotal += this.now() - this.hiddenSince;
          this.hiddenSince = null;
        }
      }) ?? (() => {});
  }

  heard(): void {
    this.lastMessage = this.now();
    this.lastLook = this.lastMessage;
    this.hiddenTotal = 0;
    this.deafTotal = 0;
    if (this.hiddenSince !== null) this.hiddenSince = this.lastMessage;
  }

  check(phase: string): void {
    const now = this.now();
    const gap = now - this.lastLook;
    this.lastLook = now;
    // After a block the worker's queued messages get their turn before the silence counts on.
    if (gap > PAGE_BUSY_MS) {
      this.deafTotal += gap;
      return;
    }
    const hiddenNow = this.hiddenSince === null ? 0 : now - this.hiddenSince;
    if (now - this.lastMessage - this.hiddenTotal - hiddenNow - this.deafTotal > STALL_MS)
      throw new Error(this.stalledMessage(phase));
  }

  dispose(): void {
    this.stop();
  }
}

// A failure remembered by a pipeline: rejects its waiters and is rethrown at its next step.
export class PipelineSignal {
  failure: Error | null = null;
  private waiters: Array<() => void> = [];

  fail(error: Error): void {
    if (!this.failure) this.failure = error;
    this.wake();
  }

  throwIfFailed(): void {
    if (this.failure) throw this.failure;
  }

  wake(): void {
    const waiters = this.waiters;
    this.waiters = [];
    for (const waiter of waiters) waiter();
  }

  // Resolves at the next wake or after ms, whichever is first.
  wait(ms: number): Promise<void> {
    return new Promise((resolve) => {
      const timer = setTimeout(resolve, ms);
      this.waiters.push(() => {
        clearTimeout(timer);
        resolve();
      });
    });
  }
}
