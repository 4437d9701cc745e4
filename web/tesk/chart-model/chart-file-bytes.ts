// Reading a plain chart file straight from its UTF-8 bytes, without making the file's text: a
// full chart is 43 MB of two million cells written as a few distinct texts. The cell list is
// walked byte by byte; each distinct cell text is found by a hash of its bytes, decoded and
// parsed once, and every cell becomes a code in FileRows. Everything else in the record (a few
// hundred bytes, or a thumbnail) is decoded and given to JSON.parse.
//
// Only what the walker recognises with certainty is read here; for anything else (a member
// order it does not expect, a cell that is no object or hides a brace in a string, a row too
// long, a cut file, bytes that are not UTF-8) readChartBytes answers undefined and the text
// reader decides, with its own messages. Every byte of an accepted file has been checked: by
// the walker (structure and spaces), by the strict decoder (each distinct cell and the rest of
// the record) or by comparison with a cell text already decoded.
import { CHART_LIMITS } from './chart-types.ts';
import { FileRows } from './chart-file-rows.ts';

const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;
const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const LETTER_C = 0x63;
const DIGIT_0 = 0x30;
const DIGIT_9 = 0x39;

/** Cells guessed from two of their bytes are kept in 64 places. */
const RECENT_MASK = 63;

/** Thrown inside the walker when the bytes are not what it reads. */
class NotReadable extends Error {}

function notReadable(): never {
  throw new NotReadable();
}

function isSpace(byte: number): boolean {
  return byte === 0x20 || byte === 0x0a || byte === 0x0d || byte === 0x09;
}

/** A chart record read from bytes: its members other than the cell list, and the list. */
export interface BytesRead {
  /** What JSON.parse gives for the record with its cell list (`rows`, or a version 1 record's
   *  `cells`) written as []. */
  readonly head: Record<string, unknown>;
  readonly listKey: 'rows' | 'cells';
  readonly rows: FileRows;
}

/** A version 1 record's grid, which its flat cell list is cut into. */
interface Grid {
  readonly numStitches: number;
  readonly numRows: number;
}

class ByteWalker {
  at = 0;
  private readonly decoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

  // Distinct cell texts: where their first copy lies in the bytes, and an open-addressed
  // table of their indexes by hash (index + 1; 0 is a free slot).
  private entryStart = new Uint32Array(64);
  private entryLength = new Uint32Array(64);
  private entryHash = new Int32Array(64);
  private table = new Int32Array(256);
  readonly distinct: Record<string, unknown>[] = [];
  private readonly recent = new Int32Array(RECENT_MASK + 1).fill(-1);

  // Codes of the list read, and where each row starts.
  codes: Int32Array;
  count = 0;
  rowStarts = new Uint32Array(256);
  rowCount = 0;

  constructor(private readonly bytes: Uint8Array) {
    this.codes = new Int32Array(Math.max(256, bytes.length >>> 4));
  }

  space(): void {
    const { bytes } = this;
    while (this.at < bytes.length && isSpace(bytes[this.at]!)) this.at++;
  }

  expect(byte: number): void {
    this.space();
    if (this.bytes[this.at] !== byte) notReadable();
    this.at++;
  }

  /** The next byte after spaces, not taken. */
  peek(): number {
    this.space();
    return this.at < this.bytes.length ? this.bytes[this.at]! : -1;
  }

  /** The bytes from `start` to `end` as text, refusing bytes that are not UTF-8. */
  decode(start: number, end: number): string {
    return this.decoder.decode(this.bytes.subarray(start, end));
  }

  /** A member name of plain ASCII letters without escapes (every name a chart file writes). */
  key(): string {
    const { bytes } = this;
    if (bytes[this.at] !== QUOTE) notReadable();
    const start = ++this.at;
    for (; this.at < bytes.length; this.at++) {
      const byte = bytes[this.at]!;
      if (byte === QUOTE) return String.fromCharCode(...bytes.subarray(start, this.at++));
      if (byte === BACKSLASH || byte >= 0x80) notReadable();
    }
    return notReadable();
  }

  /** Past any value, strings and nesting followed (JSON.parse judges it later). */
  skipValue(): void {
    this.space();
    const { bytes } = this;
    let depth = 0;
    while (this.at < bytes.length) {
      const byte = bytes[this.at]!;
      if (byte === QUOTE) {
        for (this.at++; this.at < bytes.length && bytes[this.at] !== QUOTE; this.at++) {
          if (bytes[this.at] === BACKSLASH) this.at++;
        }
        if (this.at >= bytes.length) notReadable();
        this.at++;
        if (depth === 0) return;
        continue;
      }
      if (byte === OPEN_BRACE || byte === OPEN_BRACKET) depth++;
      else if (byte === CLOSE_BRACE || byte === CLOSE_BRACKET) {
        if (depth === 0) return;
        depth--;
        if (depth === 0) {
          this.at++;
          return;
        }
      } else if (depth === 0 && (byte === COMMA || isSpace(byte))) return;
      this.at++;
    }
    if (depth > 0) notReadable();
  }

  private push(code: number): void {
    if (this.count === this.codes.length) {
      const grown = new Int32Array(this.codes.length * 2);
      grown.set(this.codes);
      this.codes = grown;
    }
    this.codes[this.count++] = code;
  }

  private startRow(): void {
    if (this.rowCount + 1 >= this.rowStarts.length) {
      const grown = new Uint32Array(this.rowStarts.length * 2);
      grown.set(this.rowStarts);
      this.rowStarts = grown;
    }
    this.rowStarts[this.rowCount++] = this.count;
  }

  /** A list of rows, each a list of cells: at most the chart's row limit of rows, each at most
   *  its column limit long, at least one row. */
  rowList(): void {
    this.expect(OPEN_BRACKET);
    if (this.peek() === CLOSE_BRACKET) notReadable();
    for (;;) {
      if (this.rowCount >= CHART_LIMITS.maxRows) notReadable();
      this.startRow();
      this.cellList(this.rowCount - 1);
      const next = this.peek();
      this.at++;
      if (next === CLOSE_BRACKET) break;
      if (next !== COMMA) notReadable();
    }
    this.rowStarts[this.rowCount] = this.count;
  }

  /** One row's cells. */
  private cellList(row: number): void {
    this.expect(OPEN_BRACKET);
    if (this.peek() === CLOSE_BRACKET) {
      this.at++;
      return;
    }
    const { bytes } = this;
    for (let col = 0; ; col++) {
      if (col === CHART_LIMITS.maxColumns) notReadable();
      if (bytes[this.at] !== OPEN_BRACE) this.space();
      this.push(this.cell(row));
      let next = bytes[this.at];
      if (next !== COMMA && next !== CLOSE_BRACKET) next = this.peek();
      this.at++;
      if (next === CLOSE_BRACKET) return;
      if (next !== COMMA) notReadable();
    }
  }

  /** A version 1 record's flat cell list, cut into its grid's rows: cells past the grid are
   *  read and dropped, a grid the list does not fill padded with empty cells. Answers how many
   *  cells the list held. */
  gridList(grid: Grid): number {
    const { numStitches, numRows } = grid;
    const expected = numStitches * numRows;
    this.expect(OPEN_BRACKET);
    let held = 0;
    if (this.peek() === CLOSE_BRACKET) this.at++;
    else {
      const { bytes } = this;
      let row = 0;
      let col = 0;
      for (;;) {
        if (bytes[this.at] !== OPEN_BRACE) this.space();
        const code = this.cell(row);
        if (held < expected) {
          if (col === 0) this.startRow();
          this.push(code);
          if (++col === numStitches) {
            col = 0;
            row++;
          }
        }
        held++;
        let next = bytes[this.at];
        if (next !== COMMA && next !== CLOSE_BRACKET) next = this.peek();
        this.at++;
        if (next === CLOSE_BRACKET) break;
        if (next !== COMMA) notReadable();
      }
    }
    const empty = this.emptyCode();
    for (let i = held; i < expected; i++) {
      if (i % numStitches === 0) this.startRow();
      this.push(empty);
    }
    this.rowStarts[this.rowCount] = this.count;
    return held;
  }

  /** The code of the empty cell {}, which pads a version 1 grid. */
  private emptyCode(): number {
    const at = this.distinct.findIndex((record) => Object.keys(record).length === 0);
    if (at >= 0) return at;
    this.distinct.push({});
    return this.distinct.length - 1;
  }

  /**
   * One cell object, its text running to the first closing brace. A JSON object is no prefix
   * of another, so a text that parses is the whole cell; one that does not (a brace inside a
   * string, a nested object) is not read here.
   */
  private cell(row: number): number {
    const { bytes } = this;
    const start = this.at;
    if (bytes[start] !== OPEN_BRACE) notReadable();
    if (bytes[start + 1] === QUOTE && bytes[start + 2] === LETTER_C) {
      const code = this.ownRowContinuation(start, row);
      if (code < 0) return code;
    }
    // Rows cycle through a few cell texts: the one met last with the same two bytes at 6 and 7
    // mostly answers, compared in place. Its text ends at its first closing brace, so bytes
    // equal to all of it are the whole cell.
    const guessSlot = (Math.imul(bytes[start + 6] ?? 0, 31) + (bytes[start + 7] ?? 0)) & RECENT_MASK;
    const guess = this.recent[guessSlot]!;
    if (guess >= 0) {
      const guessStart = this.entryStart[guess]!;
      const guessSize = this.entryLength[guess]!;
      let i = 0;
      while (i < guessSize && bytes[start + i] === bytes[guessStart + i]) i++;
      if (i === guessSize) {
        this.at = start + guessSize;
        return guess;
      }
    }
    let hash = 0;
    let end = start;
    const length = bytes.length;
    for (; end < length; end++) {
      const byte = bytes[end]!;
      hash = (Math.imul(hash, 31) + byte) | 0;
      if (byte === CLOSE_BRACE) break;
    }
    if (end >= length) notReadable();
    this.at = end + 1;
    const size = end + 1 - start;
    const found = this.find(hash, start, size);
    const index = found >= 0 ? found : this.remember(hash, start, size);
    this.recent[guessSlot] = index;
    return index;
  }

  /**
   * A continuation written {"c":[col,row]} with plain whole numbers naming the cell's own row:
   * its code, -(col + 1); 0 for any other text, which is then read as a distinct cell.
   */
  private ownRowContinuation(start: number, row: number): number {
    const { bytes } = this;
    if (bytes[start + 3] !== QUOTE || bytes[start + 4] !== COLON || bytes[start + 5] !== OPEN_BRACKET) return 0;
    const col = this.wholeAt(start + 6);
    let at = this.wholeEnd;
    if (col < 0 || bytes[at] !== COMMA) return 0;
    const named = this.wholeAt(at + 1);
    at = this.wholeEnd;
    if (named !== row || bytes[at] !== CLOSE_BRACKET || bytes[at + 1] !== CLOSE_BRACE) return 0;
    this.at = at + 2;
    return -col - 1;
  }

  /** Where the last number read by wholeAt ends. */
  private wholeEnd = 0;

  /** The plain whole number written from `at` (-1 for none, a leading zero or more than nine
   *  digits: those are read as distinct cells). */
  private wholeAt(at: number): number {
    const { bytes } = this;
    const from = at;
    let n = 0;
    for (let byte = bytes[at]!; byte >= DIGIT_0 && byte <= DIGIT_9; byte = bytes[++at]!) n = n * 10 + (byte - DIGIT_0);
    this.wholeEnd = at;
    if (at === from || at - from > 9 || (bytes[from] === DIGIT_0 && at - from > 1)) return -1;
    return n;
  }

  /** The index of the distinct cell with these bytes, or -1. */
  private find(hash: number, start: number, size: number): number {
    const { table, bytes } = this;
    const mask = table.length - 1;
    for (let slot = hash & mask; ; slot = (slot + 1) & mask) {
      const held = table[slot]!;
      if (held === 0) return -1;
      const index = held - 1;
      if (this.entryHash[index] !== hash || this.entryLength[index] !== size) continue;
      const other = this.entryStart[index]!;
      let i = 0;
      while (i < size && bytes[start + i] === bytes[other + i]) i++;
      if (i === size) return index;
    }
  }

  /** A new distinct cell: decoded strictly and parsed (either refusal leaves the file to the
   *  text reader), then remembered, the table doubling once it is half full. */
  private remember(hash: number, start: number, size: number): number {
    const record = JSON.parse(this.decode(start, start + size)) as Record<string, unknown>;
    const index = this.distinct.length;
    this.distinct.push(record);
    if (index === this.entryStart.length) {
      this.entryStart = grownCopy(this.entryStart);
      this.entryLength = grownCopy(this.entryLength);
      this.entryHash = grownCopy(this.entryHash);
    }
    this.entryStart[index] = start;
    this.entryLength[index] = size;
    this.entryHash[index] = hash;
    if (2 * (index + 1) > this.table.length) {
      this.table = new Int32Array(this.table.length * 2);
      for (let i = 0; i < index; i++) this.place(i);
    }
    this.place(index);
    return index;
  }

  private place(index: number): void {
    const { table } = this;
    const mask = table.length - 1;
    let slot = this.entryHash[index]! & mask;
    while (table[slot] !== 0) slot = (slot + 1) & mask;
    table[slot] = index + 1;
  }

  /** The rows read, their codes kept without a copy. */
  finish(cellCount: number): FileRows {
    return new FileRows(
      cellCount,
      this.rowStarts.slice(0, this.rowCount + 1),
      this.codes.subarray(0, this.count),
      this.distinct,
    );
  }
}

function grownCopy<T extends Uint32Array | Int32Array>(array: T): T {
  const grown = new (array.constructor as new (length: number) => T)(array.length * 2);
  grown.set(array);
  return grown;
}

/** A version 1 grid within the chart limits, as the migration checks it; undefined otherwise. */
function gridOf(dimensions: unknown): Grid | undefined {
  if (typeof dimensions !== 'object' || dimensions === null) return undefined;
  const { numStitches, numRows } = dimensions as Record<string, unknown>;
  const whole = (value: unknown, min: number, max: number): value is number =>
    typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max;
  if (!whole(numStitches, CHART_LIMITS.minColumns, CHART_LIMITS.maxColumns)) return undefined;
  if (!whole(numRows, CHART_LIMITS.minRows, CHART_LIMITS.maxRows)) return undefined;
  return { numStitches, numRows };
}

/**
 * A plain chart file's record read from its bytes (a leading byte-order mark skipped), or
 * undefined when the bytes are not laid out as the walker reads them with certainty. The
 * version must come before the cell list, and a version 1 record's dimensions too; a member
 * named twice is left to the text reader, as JSON.parse keeps the last.
 */
export function readChartBytes(bytes: Uint8Array): BytesRead | undefined {
  try {
    const walker = new ByteWalker(bytes);
    if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) walker.at = 3;
    walker.space();
    const recordStart = walker.at;
    walker.expect(OPEN_BRACE);
    const names = new Set<string>();
    let version: unknown;
    let grid: Grid | undefined;
    let list: { key: 'rows' | 'cells'; start: number; end: number; cellCount: number } | undefined;
    if (walker.peek() === CLOSE_BRACE) return undefined;
    for (;;) {
      walker.space();
      const name = walker.key();
      if (names.has(name)) return undefined;
      names.add(name);
      walker.expect(COLON);
      walker.space();
      const start = walker.at;
      if (name === 'rows' || name === 'cells') {
        if (version === undefined) return undefined;
        const listKey = version === 1 ? 'cells' : 'rows';
        if (name !== listKey) walker.skipValue();
        else if (listKey === 'rows') {
          walker.rowList();
          list = { key: listKey, start, end: walker.at, cellCount: walker.count };
        } else {
          if (grid === undefined) return undefined;
          const cellCount = walker.gridList(grid);
          list = { key: listKey, start, end: walker.at, cellCount };
        }
      } else {
        walker.skipValue();
        if (name === 'version') version = JSON.parse(walker.decode(start, walker.at));
        else if (name === 'dimensions') grid = gridOf(JSON.parse(walker.decode(start, walker.at)));
      }
      const next = walker.peek();
      walker.at++;
      if (next === CLOSE_BRACE) break;
      if (next !== COMMA) return undefined;
    }
    walker.space();
    if (walker.at !== bytes.length || list === undefined) return undefined;
    // The record without its cell list: decoded strictly and parsed whole.
    const head = new Uint8Array(list.start - recordStart + 2 + (bytes.length - list.end));
    head.set(bytes.subarray(recordStart, list.start));
    head[list.start - recordStart] = OPEN_BRACKET;
    head[list.start - recordStart + 1] = CLOSE_BRACKET;
    head.set(bytes.subarray(list.end), list.start - recordStart + 2);
    const record = JSON.parse(new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(head)) as unknown;
    if (typeof record !== 'object' || record === null || Array.isArray(record)) return undefined;
    return { head: record as Record<string, unknown>, listKey: list.key, rows: walker.finish(list.cellCount) };
  } catch {
    return undefined;
  }
}
