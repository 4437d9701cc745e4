// What other folders may use of the archive workers: the worker supervisor and the kept worker, the message
// types, the limits on archives read from outside and the refusals they give, the checks of a document's manifest.json and
// document.json with the section record they yield, and how the page starts each worker.
export { WorkerSupervisor } from './worker-supervisor.ts';
export { WarmWorker, type WorkerLink } from './warm-worker.ts';
export type { SupervisedWorker, SupervisorTimers } from './worker-supervisor.ts';
export type * from './protocol.ts';
export { MAX_ARCHIVE_BYTES, MAX_PLAIN_CHART_BYTES, archiveTooLarge, plainChartTooLarge } from './limits.ts';
export {
  FileRefusedError,
  REFUSAL_TEXTS,
  refusalKey,
  refusalOf,
  type FileRefusal,
  type RefusalCode,
} from './refusals.ts';
export { startModuleWorker } from './worker-urls.ts';
export type { SerializedSection } from './serialized-section.ts';
export { checkAgreement, validateDocument, validateManifest, type ManifestEntry } from './document-validation.ts';
