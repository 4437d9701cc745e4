// Where the page finds its module workers: the web build writes them as
// assets/<kind>-<hash>.js and injects their paths as __TESK_WORKER_URLS__. Nothing runs a
// worker's work on the page thread when a worker cannot be started.
export type WorkerKind =
  | 'zip-save-worker'
  | 'zip-unzip-worker'
  | 'gzip-compression-worker'
  | 'instructions-parse-worker';

declare const __TESK_WORKER_URLS__: Readonly<Record<WorkerKind, string>>;

function workerPaths(): Readonly<Record<WorkerKind, string>> | null {
  return typeof __TESK_WORKER_URLS__ === 'undefined' ? null : __TESK_WORKER_URLS__;
}

export function workerUrl(kind: WorkerKind): URL {
  const path = workerPaths()?.[kind];
  if (!path) throw new Error(`The ${kind} script is not part of this build.`);
  return new URL(path, document.baseURI);
}

export function startModuleWorker(kind: WorkerKind): Worker {
  return new Worker(workerUrl(kind), { type: 'module', name: kind });
}
