// Reads pasted instructions in the instructions parser's worker, so a long text never holds the
// page thread; where no worker can start (a page built without it), the parse runs here. One
// worker per dialog, started at the first parse and ended with the dialog; each answer is
// matched to its request, and the dialog drops answers it no longer waits for.
import { ImportError, parseInstructions, type ParseResult } from '../chart-instructions/api.ts';

export type ParseOutcome =
  | { readonly ok: true; readonly result: ParseResult }
  | { readonly ok: false; readonly key: string }
  | { readonly ok: false; readonly message: string };

type Answer = ParseOutcome & { readonly id: number };

export type WorkerStarter = () => Worker;

export function parseHere(text: string): ParseOutcome {
  try {
    return { ok: true, result: parseInstructions(text) };
  } catch (error) {
    if (error instanceof ImportError) return { ok: false, key: error.key };
    return { ok: false, message: error instanceof Error ? error.message : String(error) };
  }
}

export class ParseClient {
  private worker: Worker | null = null;
  private nextId = 1;
  private readonly waiting = new Map<number, { text: string; resolve: (outcome: ParseOutcome) => void }>();

  constructor(
    private readonly start: WorkerStarter | null,
    private readonly onFallback: (reason: unknown) => void,
  ) {}

  parse(text: string): Promise<ParseOutcome> {
    const worker = this.ensureWorker();
    if (worker === null) return Promise.resolve(parseHere(text));
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.waiting.set(id, { text, resolve });
      worker.postMessage({ id, text });
    });
  }

  dispose(): void {
    this.worker?.terminate();
    this.worker = null;
    for (const { resolve } of this.waiting.values()) resolve({ ok: false, message: 'The dialog was closed.' });
    this.waiting.clear();
  }

  private ensureWorker(): Worker | null {
    if (this.worker !== null) return this.worker;
    if (this.start === null) return null;
    try {
      const worker = this.start();
      worker.onmessage = (event: MessageEvent<Answer>) => {
        const { id, ...outcome } = event.data;
        const waiting = this.waiting.get(id);
        this.waiting.delete(id);
        waiting?.resolve(outcome as ParseOutcome);
      };
      worker.onerror = (event) => {
        // A worker that fails reads nothing more: what it was asked is read here instead.
        event.preventDefault();
        this.onFallback(event.message);
        this.worker?.terminate();
        this.worker = null;
        const pending = [...this.waiting.values()];
        this.waiting.clear();
        for (const { text, resolve } of pending) resolve(parseHere(text));
      };
      this.worker = worker;
      return worker;
    } catch (error) {
      this.onFallback(error);
      return null;
    }
  }
}
