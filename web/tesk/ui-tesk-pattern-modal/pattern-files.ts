// The files the pattern library dialog reads and writes: a file the user chooses, the texts
// of a refused import or recovery, and the exported custom set's name and text.
import { TeskPatternSetError, type PatternLibraryFileV1 } from '../stitch-patterns/api.ts';
import { refusalKey, refusalOf } from '../workers/api.ts';
import type { TextRef } from './pattern-browser.ts';

export const EXPORT_FILE_PREFIX = 'tesk-custom-patterns';
export const EXPORT_FILE_EXTENSION = 'set.tesk';

/** The export's text: the library file indented by two spaces. */
export function exportText(file: PatternLibraryFileV1): string {
  return JSON.stringify(file, null, 2);
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** A file refused for what it would become once read, in the refusal's own translated sentence,
 *  which names what was too large; null for any other error. */
function fileRefusal(error: unknown): TextRef | null {
  const refusal = refusalOf(error);
  return refusal === null ? null : { key: refusalKey(refusal.code), params: { ...refusal.values } };
}

/** Why a chosen file was not imported, as the line the dialog shows. The library's own
 *  refusals (its checks, its size bound, a damaged archive) are quoted. */
export function importRefusal(error: unknown): TextRef {
  const refused = fileRefusal(error);
  if (refused !== null) return refused;
  if (error instanceof TeskPatternSetError) return { key: 'tesk_pattern.recover.error.no_set' };
  if (error instanceof SyntaxError) return { key: 'tesk_pattern.import.error.not_json' };
  return { key: 'tesk_pattern.import.error.refused', params: { reason: messageOf(error) } };
}

export const RECOVERY_UNREADABLE = 'tesk_pattern.recover.error.unreadable';

/** Why a recovery file could not be read: no pattern set in it, refused for its size or shape,
 *  or not readable at all. */
export function recoveryRefusal(error: unknown): TextRef {
  const refused = fileRefusal(error);
  if (refused !== null) return refused;
  return error instanceof TeskPatternSetError
    ? { key: 'tesk_pattern.recover.error.no_set' }
    : { key: RECOVERY_UNREADABLE };
}

/** A failed library write (delete or rename), quoting the library's reason. */
export function writeRefusal(key: 'tesk_pattern.error.delete' | 'tesk_pattern.error.rename', error: unknown): TextRef {
  return { key, params: { reason: messageOf(error) } };
}

/** Opens the system file chooser for one file; null when the user cancels. */
export function chooseFile(accept = ''): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    if (accept !== '') input.accept = accept;
    input.addEventListener('change', () => resolve(input.files?.[0] ?? null), { once: true });
    input.addEventListener('cancel', () => resolve(null), { once: true });
    input.click();
  });
}
