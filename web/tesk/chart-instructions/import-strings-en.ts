// English texts of the importer's warnings and errors, keyed as the import dialog translates
// them, and the forming of a warning's English message.
import type { ProblemText } from '../chart-model/api.ts';

export const IMPORT_STRINGS_EN: Readonly<Record<string, string>> = Object.freeze({
  'tesk_import.warn.range_backwards': 'The range "{range}" runs backwards in "{line}"',
  'tesk_import.warn.unreadable_row': 'Unreadable number "{token}" in "{line}"',
  'tesk_import.warn.m1_default': 'Read "m1" as m1l (no direction given)',
  'tesk_import.warn.unknown_stitch': 'Unrecognized stitch: "{token}"',
  'tesk_import.warn.row_empty': '{row} has no recognizable stitches',
  'tesk_import.warn.repeat_backwards': '{rows}: the repeat runs backwards',
  'tesk_import.warn.repeat_undefined': '{row} repeats {source}, which is not defined',
  'tesk_import.warn.row_duplicate': '{row} is defined more than once',
  'tesk_import.warn.row_missing': '{row} is not defined; later ones shift down in the chart',
  'tesk_import.warn.rows_missing': '{rows} are not defined; later ones shift down in the chart',
  'tesk_import.warn.to_end_empty': '{row}: no stitches left for "to end" at {count} sts',
  'tesk_import.warn.to_end_with_repeat': '{row}: "to end" cannot combine with a * repeat; worked as one stitch',
  'tesk_import.warn.repeat_zero_width': 'Repeat section has 0 stitch width',
  'tesk_import.warn.repeat_uneven': "{row}: {count} stitches doesn't divide evenly (fixed={fixed}, repeat unit={unit})",
  'tesk_import.warn.no_live_stitches': '{row} has no live stitches to work',
  'tesk_import.warn.count_mismatch': '{row} ends with {produced} sts, pattern says {annotated}',
  'tesk_import.warn.ws_in_round': '{row}: a (WS) marker is invalid when knitting in the round; worked as RS',
  'tesk_import.warn.cable_no_fit': "Cable {id} doesn't fit at column {col}",
  'tesk_import.warn.line_too_long': 'Line {number} is too long to read',
  'tesk_import.warn.line_not_read': 'Line {number} was not read (no row number): "{line}"',
  'tesk_import.warn.too_many_rows': 'Only the first 2000 rows are read',
  'tesk_import.warn.row_too_wide': '{row} is wider than 1000 stitches; the rest is left out',
  'tesk_import.warn.more_warnings': '…and {count} more',
  'tesk_import.error.no_instructions': 'No instructions to parse',
  'tesk_import.error.text_too_long':
    'The text is longer than 2 MiB, more than any pattern holds; nothing was read. Paste the rows in parts.',
  'tesk_import.error.no_rows': 'No valid rows or rounds found in instructions',
});

export type ImportParams = Readonly<Record<string, string | number>>;

export interface ImportWarning {
  /** The pattern's row number (for a chart problem the chart row + 1); 0 when none is known. */
  readonly row: number;
  /** The offending text, or "to end", "stitch-count", "(WS)", "(empty)", or "". */
  readonly token: string;
  readonly detail: { readonly kind: 'import' | 'problem'; readonly text: ProblemText };
  readonly message: string;
}

/** A failure of the whole parse: its key and the English text. */
export class ImportError extends Error {
  readonly key: string;
  constructor(key: string) {
    super(importMessage(key, {}));
    this.name = 'ImportError';
    this.key = key;
  }
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;
const RANGE_KEYS: ReadonlySet<string> = new Set(['tesk_import.warn.rows_missing', 'tesk_import.warn.repeat_backwards']);

/** The English text of an import key: rows named "Row {n}", a source "row {n}", a range of
 *  rows "Rows {from}–{to}". */
export function importMessage(key: string, params: ImportParams): string {
  const template = IMPORT_STRINGS_EN[key];
  if (template === undefined) throw new Error(`import message "${key}": no English text`);
  const named: Record<string, string | number> = { ...params };
  if (params.row !== undefined) named.row = `Row ${params.row}`;
  if (params.source !== undefined) named.source = `row ${params.source}`;
  if (RANGE_KEYS.has(key) && params.from !== undefined && params.to !== undefined) {
    named.rows = `Rows ${params.from}–${params.to}`;
  }
  return template.replace(PLACEHOLDER, (_whole, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(named, name)) {
      throw new Error(`import message "${key}": missing param "${name}"`);
    }
    return String(named[name]);
  });
}

/** An import warning with its English message. */
export function importWarning(name: string, row: number, token: string, params: ImportParams = {}): ImportWarning {
  const key = `tesk_import.warn.${name}`;
  return { row, token, detail: { kind: 'import', text: { key, params } }, message: importMessage(key, params) };
}

// Said at most once per text, and about the whole of it: never left out.
const ALWAYS_KEPT: ReadonlySet<string> = new Set(['tesk_import.warn.too_many_rows']);

/** Where warnings go: a plain list, or the capped one of a whole text. */
export interface WarningSink {
  push(...warnings: ImportWarning[]): number;
  readonly length: number;
}

/** Warnings of one text, kept up to a number and counted beyond it: a hostile text could
 *  otherwise make millions. The list ends with "…and N more" when some were left out. */
export class CappedWarnings implements WarningSink {
  private readonly kept: ImportWarning[] = [];
  private dropped = 0;
  constructor(private readonly cap: number) {}

  push(...warnings: ImportWarning[]): number {
    for (const warning of warnings) {
      if (this.kept.length < this.cap || ALWAYS_KEPT.has(warning.detail.text.key)) this.kept.push(warning);
      else this.dropped++;
    }
    return this.length;
  }

  /** Counts warnings that were not made, for a text already read once. */
  skip(count: number): void {
    this.dropped += count;
  }

  /** Every warning so far, kept or counted. */
  get length(): number {
    return this.kept.length + this.dropped;
  }

  get full(): boolean {
    return this.kept.length >= this.cap;
  }

  list(): ImportWarning[] {
    if (this.dropped === 0) return [...this.kept];
    return [...this.kept, importWarning('more_warnings', 0, '', { count: this.dropped })];
  }
}
