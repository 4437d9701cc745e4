// TESK_DOCUMENT_LIFECYCLE@1: the operations that replace or write the whole document, and the
// autosave's failure text.
import { serviceToken } from '../kernel/service-token.ts';
import { topic } from '../system-events/api.ts';

export interface TeskDocumentLifecycle {
  initialize(): Promise<void>;
  openFile(file: Blob): Promise<void>;
  saveDocument(): Promise<Blob>;
  resetDocument(): Promise<void>;
  flushAutosave(): Promise<void>;
  autosaveError(): string | null;
  subscribeAutosave(listener: (failure: string | null) => void): () => void;
  dispose(): void;
}

export const TESK_DOCUMENT_LIFECYCLE = serviceToken<TeskDocumentLifecycle>('TESK_DOCUMENT_LIFECYCLE@1');

/** A document was opened or reset in place of the current one; the canvas resets its view. */
export const DOCUMENT_REPLACED = topic('tesk.document.replaced');

export { StartupFailure, RollbackFailure } from './errors.ts';
export { openFailureText } from './open-failure.ts';
export { openSizeRefusal } from './size-refusal.ts';
