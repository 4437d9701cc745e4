// Reads the two JSON entries of a .tesk archive held in memory (manifest.json and
// document.json) through the archive workers' capped ZIP reader, and checks them as a load
// does, without touching the binary entries or any section. The document lifecycle reads a
// file this way before it replaces anything; the pattern-set reader takes its sections.
import { ARCHIVE_TOO_LARGE_MESSAGE, MAX_ARCHIVE_BYTES, readCentralDirectory, readEntry } from '../workers/api.ts';
import type { SerializedSection } from './serialized-section.ts';
import { checkAgreement, validateDocument, validateManifest, type ManifestEntry } from './document-validation.ts';

export interface DocumentEntries {
  manifest: ManifestEntry[];
  sections: Map<string, SerializedSection>;
  warnings: string[];
  /** Whether the archive holds entries that only a full load reads (tiles, section files). */
  binaryEntries: boolean;
}

const utf8 = new TextDecoder('utf-8', { fatal: true });

function entryText(name: string, data: Uint8Array): string {
  try {
    return utf8.decode(data);
  } catch {
    throw new Error(`[system-serialization] Invalid ${name}: not UTF-8 text`);
  }
}

/** The checked entries, or null when the archive lacks manifest.json or document.json. A
 *  damaged archive, an entry over the size cap or entries that disagree reject. */
export function readDocumentEntries(bytes: Uint8Array): DocumentEntries | null {
  if (bytes.length > MAX_ARCHIVE_BYTES) throw new Error(ARCHIVE_TOO_LARGE_MESSAGE);
  const entries = readCentralDirectory(bytes);
  const manifestInfo = entries.find((entry) => entry.name === 'manifest.json');
  const documentInfo = entries.find((entry) => entry.name === 'document.json');
  if (!manifestInfo || !documentInfo) return null;
  const manifest = validateManifest(entryText('manifest.json', readEntry(bytes, manifestInfo)));
  const sections = validateDocument(entryText('document.json', readEntry(bytes, documentInfo)));
  const warnings = checkAgreement(manifest, sections);
  const binaryEntries = entries.some(
    ({ name }) => name.startsWith('plugins/') || (name.startsWith('t_') && name.endsWith('.bin')),
  );
  return { manifest, sections, warnings, binaryEntries };
}
