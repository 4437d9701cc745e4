// A chart file's cell list as the byte reader leaves it: one number per cell instead of an
// object, so a full chart's two million cells are 8 MB of codes that the garbage collector
// never walks. The chart's rows are made from the codes each time the record is read into a
// chart, and the file's cell records only when someone asks for them.
import type { ChartCell } from './chart-types.ts';
import type { ChartFileV5, FileCell } from './chart-file-format.ts';

/**
 * Rows of cell codes. A code of 0 or more is the index of a distinct cell record (each distinct
 * cell text parsed once, equal texts sharing one record); a negative code -(a + 1) is the
 * continuation {"c": [a, row]} naming its own row, the common way they are written.
 */
export class FileRows {
  /** Where each row's codes start, and one past the last row's end. */
  private readonly rowStarts: Uint32Array;

  constructor(
    /** How many cells the file's list held (a version 1 grid pads or drops to its size). */
    readonly cellCount: number,
    rowStarts: Uint32Array,
    private readonly codes: Int32Array,
    private readonly distinct: readonly Record<string, unknown>[],
  ) {
    this.rowStarts = rowStarts;
  }

  get rowCount(): number {
    return this.rowStarts.length - 1;
  }

  /** The length of the longest row. */
  widest(): number {
    let widest = 0;
    for (let r = 0; r < this.rowCount; r++) widest = Math.max(widest, this.rowStarts[r + 1]! - this.rowStarts[r]!);
    return widest;
  }

  /** The rows as JSON.parse would give them (equal cells one shared record). */
  records(): FileCell[][] {
    const rows: FileCell[][] = new Array<FileCell[]>(this.rowCount);
    for (let r = 0; r < this.rowCount; r++) {
      const start = this.rowStarts[r]!;
      const row = new Array<FileCell>(this.rowStarts[r + 1]! - start);
      for (let c = 0; c < row.length; c++) {
        const code = this.codes[start + c]!;
        row[c] = (code >= 0 ? this.distinct[code] : { c: [-code - 1, r] }) as FileCell;
      }
      rows[r] = row;
    }
    return rows;
  }

  /**
   * The chart's rows, fresh for each call. `cell` reads a distinct record at a place (called
   * once per record that names no continuation, per cell for one that does); `continuation`
   * makes the continuation of a negative code.
   */
  cells(
    cell: (record: Record<string, unknown>, row: number, col: number) => ChartCell,
    continuation: (anchorCol: number, row: number) => ChartCell,
  ): ChartCell[][] {
    const fixed = this.distinct.map((record) => (Object.hasOwn(record, 'c') ? undefined : cell(record, 0, 0)));
    const rows: ChartCell[][] = new Array<ChartCell[]>(this.rowCount);
    const { codes } = this;
    for (let r = 0; r < this.rowCount; r++) {
      const start = this.rowStarts[r]!;
      const row = new Array<ChartCell>(this.rowStarts[r + 1]! - start);
      // Runs of one stitch and the cells of one wide stitch repeat a code: each run is looked
      // up once. A record naming a continuation answers for its own place only (no fixed cell).
      let lastCode = NaN;
      let last: ChartCell | undefined;
      for (let c = 0; c < row.length; c++) {
        const code = codes[start + c]!;
        if (code !== lastCode) {
          lastCode = code;
          last = code < 0 ? continuation(-code - 1, r) : fixed[code];
        }
        row[c] = last ?? cell(this.distinct[code]!, r, c);
      }
      rows[r] = row;
    }
    return rows;
  }
}

/** Where a record read from bytes keeps its checked form with the rows as codes. */
const CODED = Symbol('coded chart record');

/**
 * The record callers see, for a checked record whose `rows` are codes: the same members, its
 * rows made as records the first time they are read. The coded form rides along unseen, so
 * reading the record into a chart skips the records.
 */
export function recordOverCodes(checked: ChartFileV5): ChartFileV5 {
  const coded = checked.rows as unknown as FileRows;
  const record: Record<string | symbol, unknown> = {};
  let made: FileCell[][] | undefined;
  for (const key of Object.keys(checked)) {
    if (key === 'rows') {
      Object.defineProperty(record, 'rows', {
        enumerable: true,
        get: () => (made ??= coded.records()),
      });
    } else {
      record[key] = (checked as unknown as Record<string, unknown>)[key];
    }
  }
  Object.defineProperty(record, CODED, { value: checked });
  return Object.freeze(record) as unknown as ChartFileV5;
}

/** The checked record with coded rows behind a record made by recordOverCodes. */
export function codedRecordOf(data: unknown): ChartFileV5 | undefined {
  if (typeof data !== 'object' || data === null) return undefined;
  return (data as Record<symbol, ChartFileV5 | undefined>)[CODED];
}
