// One archive worker kept between jobs: started on the first job, it announces itself with BOOT
// and then serves one job at a time (a save or a read), so a save pays no worker start. A job
// that fails, or ends before its worker sent the job's last message, has the worker
// terminated: the next job starts a fresh one, and nothing of a broken job reaches it. Page
// thread only.
import { WorkerSupervisor, type SupervisedWorker, type SupervisorTimers } from './worker-supervisor.ts';

export interface WorkerLink {
  post(message: unknown, transfer?: Transferable[]): void;
}

export interface WarmJob<T> {
  /** Every message of the worker while the job runs. */
  onMessage(message: unknown): void;
  /** The worker crashed or could not start during the job. */
  onCrash(error: Error): void;
  run(link: WorkerLink): Promise<T>;
  /** True once the worker has sent the job's last message; otherwise the worker is replaced. */
  finished(): boolean;
}

export interface WarmWorkerOptions {
  label: string;
  createWorker(): SupervisedWorker;
  startTimeoutMs: number;
  reportInternalError?(message: string, error: unknown): void;
  timers?: SupervisorTimers;
}

const isBoot = (message: unknown) => (message as { type?: unknown } | null)?.type === 'BOOT';

export class WarmWorker {
  private readonly supervisor: WorkerSupervisor;
  private current: WarmJob<unknown> | null = null;
  private queue: Promise<unknown> = Promise.resolve();

  constructor(private readonly options: WarmWorkerOptions) {
    this.supervisor = new WorkerSupervisor({
      label: options.label,
      createWorker: options.createWorker,
      isReadyMessage: isBoot,
      isBootMessage: isBoot,
      handleMessage: (message) => this.current?.onMessage(message),
      initTimeoutMs: options.startTimeoutMs,
      // A crash fails the job running; the next job starts a new worker.
      autoReinitOnCrash: false,
      onCrash: (error) => this.current?.onCrash(error),
      ...(options.reportInternalError ? { reportInternalError: options.reportInternalError } : {}),
      ...(options.timers ? { timers: options.timers } : {}),
    });
  }

  /** Runs the job once every earlier job has ended. */
  run<T>(job: WarmJob<T>): Promise<T> {
    const result = this.queue.then(() => this.runNow(job));
    this.queue = result.catch(() => undefined);
    return result;
  }

  /** Starts the worker ahead of a job about to come, so that its start overlaps what comes
   *  before that job. A start that fails is that job's to meet: it starts another worker. */
  prestart(): void {
    this.run({ onMessage: () => {}, onCrash: () => {}, run: async () => undefined, finished: () => true }).catch(
      () => {},
    );
  }

  dispose(): void {
    this.supervisor.dispose();
  }

  private async runNow<T>(job: WarmJob<T>): Promise<T> {
    this.current = job;
    let clean = false;
    try {
      await this.supervisor.ensureReady();
      const value = await job.run({
        post: (message, transfer) => this.supervisor.postMessageOrThrow(message, transfer),
      });
      clean = job.finished();
      return value;
    } finally {
      this.current = null;
      if (!clean) this.supervisor.reset(`${this.options.label}: the last job did not end cleanly`);
    }
  }
}
