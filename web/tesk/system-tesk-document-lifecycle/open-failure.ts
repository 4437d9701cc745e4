// The one text a user sees when an open they started fails (file chooser, the operating
// system, a gallery chart): a busy application, a newer format, a failed rollback, or any
// other failure.
import { OperationTimeoutError } from '../system-coordinator/api.ts';
import { RollbackFailure } from './errors.ts';

export type OpenFailureKind = 'open_busy' | 'open_newer' | 'rollback_failed' | 'open_failed';

const NEWER_VERSION = /^Unsupported file format version: /;

export function openFailureKind(error: unknown): OpenFailureKind {
  if (error instanceof OperationTimeoutError) return 'open_busy';
  if (error instanceof RollbackFailure) return 'rollback_failed';
  if (error instanceof Error && (error.name === 'UnsupportedChartVersionError' || NEWER_VERSION.test(error.message))) {
    return 'open_newer';
  }
  return 'open_failed';
}

export const openFailureKey = (error: unknown): string => `tesk_file.${openFailureKind(error)}`;
