// Reads the patterns a user picks to bring in: a pattern library file (JSON text) or a saved
// document (a ZIP whose document.json carries the pattern library section). The document goes
// through the container's own reader and its size caps; this module never unzips.
import { readPatternLibraryFile } from './pattern-file.ts';
import type { PatternLibraryFileV1 } from './pattern-types.ts';

export const PATTERN_LIBRARY_SECTION = 'TESK_PATTERN_LIBRARY@1';
export const PATTERN_FILE_MAX_BYTES = 16 * 1024 * 1024;

export class TeskPatternSetError extends Error {
  override name = 'TeskPatternSetError';
  constructor() {
    super('This file carries no pattern library');
  }
}

/** The document container's reader: the sections of document.json by name, or null when the
 *  archive holds no document.json. It takes the file itself, so its own size caps apply before
 *  anything is read; damaged archives reject with the container's own error. */
export type DocumentSectionsReader = (
  file: Blob,
) => Promise<Readonly<Record<string, { data?: unknown } | undefined>> | null>;

export async function readPatternSetFile(
  file: Blob,
  readDocumentSections: DocumentSectionsReader,
): Promise<PatternLibraryFileV1> {
  const head = new Uint8Array(await file.slice(0, 2).arrayBuffer());
  if (head[0] === 0x50 && head[1] === 0x4b) {
    const sections = await readDocumentSections(file);
    const section = sections?.[PATTERN_LIBRARY_SECTION];
    if (section === undefined) throw new TeskPatternSetError();
    return readPatternLibraryFile(section.data);
  }
  if (file.size > PATTERN_FILE_MAX_BYTES) {
    throw new Error(`Pattern library file is larger than ${PATTERN_FILE_MAX_BYTES / (1024 * 1024)} MiB.`);
  }
  const text = new TextDecoder('utf-8')
    .decode(await file.arrayBuffer())
    .replace(/^\uFEFF/, '')
    .trimStart();
  if (!text.startsWith('{')) throw new TeskPatternSetError();
  const data: unknown = JSON.parse(text);
  if (typeof data !== 'object' || data === null || Array.isArray(data) || !('patterns' in data)) {
    throw new TeskPatternSetError();
  }
  return readPatternLibraryFile(data);
}
