// The little of a dedicated worker's global scope the worker entries use (the project's type
// library is the page's).
export interface WorkerScope {
  onmessage: ((event: MessageEvent) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
}

export function workerScope(): WorkerScope {
  return globalThis as unknown as WorkerScope;
}
