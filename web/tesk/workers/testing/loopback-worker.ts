// A worker for Node tests that runs a worker's real session in-process, with messages cloned
// and buffers transferred as between threads, and every delivery a task later.
import { saveWorkerMessages } from '../zip-save-session.ts';
import { ZipUnzipSession, type UnzipLimits } from '../zip-unzip-session.ts';
import { handleGzipMessage } from '../gzip-session.ts';
import type { SupervisedWorker } from '../worker-supervisor.ts';
import { sessionPerJob } from '../worker-sessions.ts';

type Handler = (message: any) => void;

export class LoopbackWorker implements SupervisedWorker {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  onmessageerror: ((event: MessageEvent) => void) | null = null;
  terminated = false;
  readonly received: unknown[] = [];
  private readonly handler: Handler;

  constructor(start: (reply: (message: unknown, transfer?: Transferable[]) => void) => Handler) {
    this.handler = start((message, transfer) => this.reply(message, transfer));
  }

  postMessage(message: unknown, transfer: Transferable[] = []): void {
    const copy = structuredClone(message, { transfer: transfer as any[] });
    setTimeout(() => {
      if (this.terminated) return;
      this.received.push(copy);
      try {
        this.handler(copy);
      } catch (error) {
        this.onerror?.({ message: (error as Error).message, filename: 'loopback', lineno: 0, colno: 0 } as ErrorEvent);
      }
    }, 0);
  }

  terminate(): void {
    this.terminated = true;
  }

  private reply(message: unknown, transfer: Transferable[] = []): void {
    const copy = structuredClone(message, { transfer: transfer as any[] });
    setTimeout(() => {
      if (!this.terminated) this.onmessage?.({ data: copy } as MessageEvent);
    }, 0);
  }
}

// Like the worker entries: BOOT once started, a fresh session for each job.
export const loopbackSaveWorker = () =>
  new LoopbackWorker((reply) => {
    setTimeout(() => reply({ type: 'BOOT' }), 0);
    return saveWorkerMessages(reply);
  });

export const loopbackUnzipWorker = (limits?: UnzipLimits) =>
  new LoopbackWorker((reply) => {
    setTimeout(() => reply({ type: 'BOOT' }), 0);
    return sessionPerJob('OPEN', () => new ZipUnzipSession(reply, limits));
  });

export const loopbackGzipWorker = () =>
  new LoopbackWorker((reply) => {
    setTimeout(() => reply({ type: 'BOOT' }), 0);
    return (message) => void handleGzipMessage(message, reply);
  });
