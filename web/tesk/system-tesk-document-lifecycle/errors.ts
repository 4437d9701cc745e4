// The lifecycle's error values: a start-up failure of one kind, and a failed open or reset
// whose rollback failed too.
export type StartupFailureKind = 'read_failed' | 'restore_failed' | 'archive_failed';

export class StartupFailure extends Error {
  override readonly name = 'StartupFailure';

  constructor(
    readonly kind: StartupFailureKind,
    message: string,
    options?: { cause?: unknown },
  ) {
    super(message, options);
  }
}

export const ROLLBACK_FAILED_TEXT =
  'Opening failed and the chart could not be put back exactly as it was, so it may be incomplete. Check it and use Save to keep a copy.';

export class RollbackFailure extends AggregateError {
  override readonly name = 'RollbackFailure';

  constructor(
    readonly openError: unknown,
    readonly rollbackError: unknown,
  ) {
    super([openError, rollbackError], ROLLBACK_FAILED_TEXT);
  }
}

export const STARTUP_TEXTS = Object.freeze({
  read_failed: 'Your last session could not be read from this browser. Autosave continues with a new chart.',
  restore_failed: 'Your last session could not be restored. Autosave has resumed with a new chart.',
  archive_failed:
    'Your recovered chart is open, but saving its recovery archive failed. The old recovery copy was kept.',
});

export const NOT_READY_TEXT = 'Tesk document lifecycle is not ready';
export const ALREADY_INITIALIZED_TEXT = 'Tesk document lifecycle already initialized or disposed';

export function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
