// Limits on archives read from outside: an opened document is untrusted input.
export const MAX_ARCHIVE_BYTES = 512 * 1024 * 1024;
export const MAX_ENTRY_BYTES = 256 * 1024 * 1024;

export const ARCHIVE_TOO_LARGE_MESSAGE =
  'The file is larger than 512 MiB, which is more than any document holds; it was not opened.';

export function entryTooLargeMessage(name: string): string {
  return `The archive entry "${name}" unpacks to more than 256 MiB, which is more than any document holds; the file was not opened.`;
}

// The whole archive: how many entries, how much they unpack to together, and how much more
// that may be than the file itself (deflate packs at most about 1032:1; documents stay far
// below 256:1, and small archives may always unpack to the floor).
export const MAX_ARCHIVE_ENTRIES = 10000;
export const MAX_TOTAL_UNPACKED_BYTES = 512 * 1024 * 1024;
export const MAX_UNPACK_RATIO = 256;
export const UNPACK_RATIO_FLOOR_BYTES = 64 * 1024 * 1024;

export function tooManyEntriesMessage(count: number): string {
  return `The archive lists ${count} entries, more than the ${MAX_ARCHIVE_ENTRIES} any document holds; the file was not opened.`;
}

export const TOTAL_TOO_LARGE_MESSAGE =
  'The archive unpacks to more than 512 MiB in all, which is more than any document holds; the file was not opened.';

export const RATIO_TOO_HIGH_MESSAGE =
  'The archive unpacks to far more than its own size, as no document does; the file was not opened.';

// What a JSON text of a document may become once parsed (json-bounds.ts), from the largest
// document the application makes: a chart of 2,000 rows of 1,000 cells is about ten million
// values (a cell is up to five), as is a pattern library of 10,000 patterns of 32 by 32 cells;
// the configuration, simulation and layout sections hold a few hundred. Real documents nest under ten levels and hold no
// text near 16 MiB (the longest is an old version's thumbnail picture).
export const JSON_MAX_DEPTH = 32;
export const JSON_MAX_TEXT_BYTES = 16 * 1024 * 1024;
export const LARGE_SECTION_MAX_VALUES = 12_000_000;
export const SECTION_MAX_VALUES = 1_000_000;
export const DOCUMENT_MAX_VALUES = 25_000_000;
export const MANIFEST_MAX_VALUES = 100_000;
