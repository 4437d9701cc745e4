// Why a file from outside was refused for its size or for what it would become once read: a
// code and its values, so the page can tell the user in the user's language. The English
// sentence is the error's message (what is logged), filled in from the same texts as the
// English translations. Any thread; a refusal crosses from a worker to the page as plain data.

export const REFUSAL_TEXTS = Object.freeze({
  archive_too_large: 'The file is larger than {mib} MiB, which is more than any document holds; it was not opened.',
  entry_too_large:
    'The archive entry "{entry}" unpacks to more than {mib} MiB, which is more than any document holds; the file was not opened.',
  too_many_entries:
    'The archive lists {count} entries, more than the {limit} any document holds; the file was not opened.',
  total_too_large:
    'The archive unpacks to more than {mib} MiB in all, which is more than any document holds; the file was not opened.',
  ratio_too_high: 'The archive unpacks to far more than its own size, as no document does; the file was not opened.',
  chart_file_too_large: 'The chart file is {size} MiB, larger than the {mib} MiB any chart takes; it was not opened.',
  entry_depth:
    'The archive entry "{entry}" nests deeper than {limit} levels, more than any document holds; the file was not opened.',
  entry_weight:
    'The archive entry "{entry}" would take more than {mib} MiB once read, more than any document holds; the file was not opened.',
  entry_text:
    'The archive entry "{entry}" holds a text of more than {mib} MiB, more than any document holds; the file was not opened.',
  entry_unread:
    'The archive entry "{entry}" holds more than {mib} MiB of sections this version does not read, more than any document holds; the file was not opened.',
  entry_sections:
    'The archive entry "{entry}" holds more than {limit} sections, more than any document holds; the file was not opened.',
  section_depth:
    'The document\'s section "{section}" nests deeper than {limit} levels, more than any document holds; the file was not opened.',
  section_weight:
    'The document\'s section "{section}" would take more than {mib} MiB once read, more than any document holds; the file was not opened.',
  section_text:
    'The document\'s section "{section}" holds a text of more than {mib} MiB, more than any document holds; the file was not opened.',
  chart_depth: 'The chart file nests deeper than {limit} levels, more than any chart holds; it was not opened.',
  chart_weight:
    'The chart file would take more than {mib} MiB once read, more than any chart holds; it was not opened.',
  chart_text: 'The chart file holds a text of more than {mib} MiB, more than any chart holds; it was not opened.',
  entry_space:
    'The archive entry "{entry}" holds more than {mib} MiB of white space between its values, more than any document holds; the file was not opened.',
  chart_rows: 'The chart in the file holds more than {limit} rows, more than any chart holds; the file was not opened.',
  chart_row_cells:
    'A row of the chart in the file holds more than {limit} cells, more than any chart row holds; the file was not opened.',
  chart_cells:
    'The chart in the file holds more than {limit} cells, more than any chart holds; the file was not opened.',
  chart_cell: 'The chart in the file holds a cell larger than any chart cell; the file was not opened.',
  chart_shape: 'The chart in the file holds a list or record where no chart has one; the file was not opened.',
  chart_free:
    'The chart in the file holds more than {mib} MiB besides its cells, more than any chart holds; the file was not opened.',
  library_patterns:
    'The pattern library in the file holds more than {limit} patterns, more than any pattern library holds; the file was not opened.',
  library_pattern:
    'The pattern library in the file holds a pattern of more than {limit} rows or {limit} stitches a row, larger than any pattern; the file was not opened.',
  library_shape:
    'The pattern library in the file holds a list or record where no pattern library has one; the file was not opened.',
  library_free:
    "The pattern library in the file holds more than {mib} MiB besides its patterns' stitches, more than any pattern library holds; the file was not opened.",
});

export type RefusalCode = keyof typeof REFUSAL_TEXTS;

export interface FileRefusal {
  readonly code: RefusalCode;
  readonly values: Readonly<Record<string, string>>;
}

/** The translation key of a refusal's sentence. */
export const refusalKey = (code: RefusalCode): string => `tesk_file.refused.${code}`;

/** The English sentence of a refusal. */
export function refusalText({ code, values }: FileRefusal): string {
  return REFUSAL_TEXTS[code].replace(/\{(\w+)\}/g, (whole, name: string) => values[name] ?? whole);
}

/** A file refused before it was read (or before it was read further). */
export class FileRefusedError extends Error {
  override readonly name = 'FileRefusedError';

  constructor(readonly refusal: FileRefusal) {
    super(refusalText(refusal));
  }
}

export const refusal = (code: RefusalCode, values: Record<string, string | number> = {}): FileRefusal => ({
  code,
  values: Object.fromEntries(Object.entries(values).map(([name, value]) => [name, String(value)])),
});

export const refused = (code: RefusalCode, values: Record<string, string | number> = {}): FileRefusedError =>
  new FileRefusedError(refusal(code, values));

/** The refusal an error carries, when it is one (checked as data: it may have crossed from a
 *  worker). */
export function refusalOf(error: unknown): FileRefusal | null {
  const refusal = (error as { refusal?: unknown } | null)?.refusal as Partial<FileRefusal> | undefined;
  if (typeof refusal !== 'object' || refusal === null) return null;
  if (typeof refusal.code !== 'string' || !Object.hasOwn(REFUSAL_TEXTS, refusal.code)) return null;
  if (typeof refusal.values !== 'object' || refusal.values === null) return null;
  return refusal as FileRefusal;
}
