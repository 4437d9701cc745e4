// What other folders may use of the archive workers: the worker supervisor and the kept worker, the message
// types, the limits on archives read from outside, and how the page starts each worker.
export { WorkerSupervisor } from './worker-supervisor.ts';
export { WarmWorker, type WorkerLink } from './warm-worker.ts';
export type { SupervisedWorker, SupervisorTimers } from './worker-supervisor.ts';
export type * from './protocol.ts';
export { ARCHIVE_TOO_LARGE_MESSAGE, MAX_ARCHIVE_BYTES } from './limits.ts';
export { startModuleWorker } from './worker-urls.ts';
