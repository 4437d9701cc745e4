import { refused, type FileRefusedError } from './refusals.ts';

// Limits on archives read from outside: an opened document is untrusted input.
export const MAX_ARCHIVE_BYTES = 512 * 1024 * 1024;
export const MAX_ENTRY_BYTES = 256 * 1024 * 1024;

const MIB = 1024 * 1024;

// Each refusal is thrown as a FileRefusedError (refusals.ts), whose message is the sentence.
export const archiveTooLarge = (): FileRefusedError => refused('archive_too_large', { mib: MAX_ARCHIVE_BYTES / MIB });

export const entryTooLarge = (name: string): FileRefusedError =>
  refused('entry_too_large', { entry: name, mib: MAX_ENTRY_BYTES / MIB });

// The whole archive: how many entries, how much they unpack to together, and how much more
// that may be than the file itself (deflate packs at most about 1032:1; documents stay far
// below 256:1, and small archives may always unpack to the floor).
export const MAX_ARCHIVE_ENTRIES = 10000;
export const MAX_TOTAL_UNPACKED_BYTES = 512 * 1024 * 1024;
export const MAX_UNPACK_RATIO = 256;
export const UNPACK_RATIO_FLOOR_BYTES = 64 * 1024 * 1024;

export const tooManyEntries = (count: number): FileRefusedError =>
  refused('too_many_entries', { count, limit: MAX_ARCHIVE_ENTRIES });

export const totalTooLarge = (): FileRefusedError =>
  refused('total_too_large', { mib: MAX_TOTAL_UNPACKED_BYTES / MIB });

export const ratioTooHigh = (): FileRefusedError => refused('ratio_too_high');

// What a JSON text of a document may become once parsed (json-bounds.ts, in its weights: a
// container 32, a number or literal 16, a text 24 plus its bytes), from the largest document the
// application makes. A cell written at its widest, {"s":"8/8 LPC kkkkkkkkpppppppp","y":"id_<16
// digits>"}, weighs 32 + 2 x 25 for its names + 48 + 43 = 173, so a chart of 2,000 rows of 1,000
// cells weighs about 346 MB, and 16 MiB more with an old version's thumbnail picture; a pattern
// library of 10,000 patterns of 32 by 32 cells about 300 MB; the configuration, simulation and
// layout sections a few KB. A section no provider reads is never handed to anyone, so all of
// them together weigh no more than a small section. Real documents nest under ten levels, hold
// five sections and no text near 16 MiB.
export const JSON_MAX_DEPTH = 32;
export const JSON_MAX_TEXT_BYTES = 16 * 1024 * 1024;
export const LARGE_SECTION_MAX_WEIGHT = 384 * MIB;
export const SECTION_MAX_WEIGHT = 16 * MIB;
export const UNREAD_SECTIONS_MAX_WEIGHT = 16 * MIB;
export const DOCUMENT_MAX_WEIGHT = 768 * MIB;
export const DOCUMENT_MAX_SECTIONS = 64;
export const MANIFEST_MAX_WEIGHT = 4 * MIB;
// Documents are written compact, without white space between values; a text's white space
// weighs nothing once parsed, but the text is held whole before it is, so it has its own bound,
// with room for a document formatted by hand.
export const DOCUMENT_MAX_SPACE_BYTES = 16 * MIB;
export const MANIFEST_MAX_SPACE_BYTES = 1 * MIB;

// A plain chart file (the JSON of earlier versions) is at most what the largest chart writes:
// 2,000,000 cells at their widest, 58 bytes and a comma each, is 118 MB; an old thumbnail picture
// adds up to 16 MiB, and the palette, custom stitches and repeat spans far less. With room for
// files written with spaces and line breaks, 192 MiB; a larger one is refused unread.
export const MAX_PLAIN_CHART_BYTES = 192 * MIB;

export const plainChartTooLarge = (bytes: number): FileRefusedError =>
  refused('chart_file_too_large', { size: Math.ceil(bytes / MIB), mib: MAX_PLAIN_CHART_BYTES / MIB });
