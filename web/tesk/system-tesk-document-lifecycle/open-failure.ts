// The one text a user sees when an open they started fails (file chooser, the operating
// system, a gallery chart): a busy application, a newer format, a failed rollback, a file
// refused for its size or for what it would become once read (its own reason), or any other
// failure.
import { OperationTimeoutError } from '../system-coordinator/api.ts';
import { refusalKey, refusalOf } from '../workers/api.ts';
import { RollbackFailure } from './errors.ts';

export type OpenFailureKind = 'open_busy' | 'open_newer' | 'rollback_failed' | 'open_refused' | 'open_failed';

const NEWER_VERSION = /^Unsupported file format version: /;

export function openFailureKind(error: unknown): OpenFailureKind {
  if (error instanceof OperationTimeoutError) return 'open_busy';
  if (error instanceof RollbackFailure) return 'rollback_failed';
  if (error instanceof Error && (error.name === 'UnsupportedChartVersionError' || NEWER_VERSION.test(error.message))) {
    return 'open_newer';
  }
  if (refusalOf(error) !== null) return 'open_refused';
  return 'open_failed';
}

/** The translation key of the text shown for a failed open, and the values it is filled with. */
export function openFailureText(error: unknown): { key: string; values?: Record<string, string> } {
  const refusal = refusalOf(error);
  if (refusal !== null && openFailureKind(error) === 'open_refused') {
    return { key: refusalKey(refusal.code), values: { ...refusal.values } };
  }
  return { key: `tesk_file.${openFailureKind(error)}` };
}
