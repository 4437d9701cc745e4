// What the importer reads from a text, and the bounds it keeps while reading.
import { CHART_LIMITS } from '../chart-model/api.ts';
import type { ImportWarning } from './import-strings-en.ts';

export interface StitchRun {
  /** A built-in stitch id. */
  readonly stitchId: string;
  readonly count: number;
  /** A run that fills the rest of the row (knit to end, purl to end). */
  readonly toEnd?: boolean;
}

export type RowSide = 'RS' | 'WS';

/** Rows read from the same body share their run lists: read them, never change them. */
export interface ParsedRow {
  /** The number written in the pattern. */
  readonly rowNumber: number;
  readonly side: RowSide | null;
  readonly beforeRepeat: readonly StitchRun[];
  readonly repeatSection: readonly StitchRun[];
  readonly afterRepeat: readonly StitchRun[];
  readonly expectedStitchCount: number | null;
  /** The whole body was one stitch named once: the row is that stitch all across. */
  readonly fillRow: boolean;
}

export interface ImportRepeatAnalysis {
  readonly fixedStitches: number;
  readonly repeatUnitStitches: number;
  /** Possible cast-on counts, ascending. */
  readonly validCounts: readonly number[];
  readonly suggestedCount: number;
}

export interface ParseResult {
  /** Sorted by rowNumber; rows of equal number in the order written. */
  readonly rows: readonly ParsedRow[];
  readonly repeatAnalysis: ImportRepeatAnalysis;
  readonly errors: readonly ImportWarning[];
  /** Non-empty lines read as no row, reference or rule (each also has its warning). */
  readonly linesNotRead: number;
  /** Rows read without a stitch, imported as rows of no stitches (each has its warning). */
  readonly emptyRows: number;
}

/** Lines longer than this are not read (a 1000-stitch row in any abbreviated style is far
 *  shorter). */
export const MAX_LINE_LENGTH = 32768;
/** A pasted text longer than this is refused before it is read. */
export const MAX_TEXT_LENGTH = 2 * 1024 * 1024;
/** Warnings kept of one text; the rest are counted. */
export const MAX_WARNINGS = 200;
/** Numbers of more digits than this are unreadable. */
export const MAX_NUMBER_DIGITS = 7;
export const MAX_ROWS = CHART_LIMITS.maxRows;
export const MAX_ROW_STITCHES = CHART_LIMITS.maxColumns;

/** Distinct tokens a parse keeps the runs of. */
const MAX_KEPT_TOKENS = 4096;

/** One frozen run per stitch and count for a whole parse: a row of a thousand stitches holds
 *  references to a few shared runs instead of a new object per stitch. */
export class SharedRuns {
  private readonly byStitch = new Map<string, StitchRun[]>();
  /** Tokens read so far and their runs: the few tokens of a pattern come back row after row. */
  private readonly byToken = new Map<string, StitchRun | null>();

  /** The plain run a token names (see `plainRunOf`), read once per token of a parse. */
  plainRun(
    token: string,
    aliases: { plainRunOf(token: string, runs: SharedRuns): StitchRun | null },
  ): StitchRun | null {
    let run = this.byToken.get(token);
    if (run === undefined) {
      run = aliases.plainRunOf(token, this);
      if (this.byToken.size < MAX_KEPT_TOKENS) this.byToken.set(token, run);
    }
    return run;
  }

  get(stitchId: string, count: number): StitchRun {
    // Counts past the widest row are cut by the caller: not worth keeping.
    if (count > MAX_ROW_STITCHES) return { stitchId, count };
    let list = this.byStitch.get(stitchId);
    if (list === undefined) this.byStitch.set(stitchId, (list = []));
    return (list[count] ??= Object.freeze({ stitchId, count }));
  }
}

/** A run of digits as a number, or null when it has more digits than can be read. */
export function readNumber(digits: string): number | null {
  return digits.length === 0 || digits.length > MAX_NUMBER_DIGITS ? null : Number(digits);
}

export function isDigit(ch: string | undefined): boolean {
  return ch !== undefined && ch >= '0' && ch <= '9';
}

/** Blanks (spaces, tabs, no-break spaces...) as the text's \s reads them. */
export function isBlank(ch: string | undefined): boolean {
  if (ch === undefined) return false;
  const code = ch.charCodeAt(0);
  // Plain ASCII needs no pattern: only the space and tab to carriage return are blanks.
  if (code < 128) return code === 32 || (code >= 9 && code <= 13);
  return /\s/.test(ch);
}
