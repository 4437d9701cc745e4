// Reading a plain chart file's JSON without making an object per cell: a full chart holds two
// million cells written as a few distinct texts ({"s":"knit","y":"id_1"} over and over), so the
// cell lists are cut into cell texts and each distinct text is parsed once; every other member
// goes through JSON.parse. A text laid out otherwise than expected is left to JSON.parse whole
// (scanChartFile answers undefined), so the result is always what JSON.parse would give, except
// that equal cells are one shared object.
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;
const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;

/** A distinct cell text met before, with its parsed value. */
interface KnownCell {
  readonly hash: number;
  readonly text: string;
  readonly value: unknown;
}

/** Thrown inside the scanner when the text is not laid out as it expects. */
class NotScannable extends Error {}

const LETTER_C = 0x63;
/** Cells guessed from their first characters are kept in 64 places. */
const RECENT_MASK = 63;

/** Whether the text holds the same `length` characters at `a` and at `b`. */
function sameText(text: string, a: number, b: number, length: number): boolean {
  for (let i = 0; i < length; i++) if (text.charCodeAt(a + i) !== text.charCodeAt(b + i)) return false;
  return true;
}

function isSpace(code: number): boolean {
  return code === 0x20 || code === 0x0a || code === 0x0d || code === 0x09;
}

class Scanner {
  at = 0;
  /** Each distinct cell text, parsed, in an open-addressed table keyed by a hash of its
   *  characters: a cell is found by comparing in place, without cutting its text out. */
  private known: (KnownCell | undefined)[] = new Array<KnownCell | undefined>(256);
  private knownCount = 0;
  private readonly recent: (KnownCell | undefined)[] = new Array<KnownCell | undefined>(RECENT_MASK + 1);

  constructor(private readonly text: string) {}

  space(): void {
    const { text } = this;
    while (this.at < text.length && isSpace(text.charCodeAt(this.at))) this.at++;
  }

  expect(code: number): void {
    this.space();
    if (this.text.charCodeAt(this.at) !== code) throw new NotScannable();
    this.at++;
  }

  peek(): number {
    this.space();
    return this.at < this.text.length ? this.text.charCodeAt(this.at) : -1;
  }

  /** Past a string, from its opening quote; answers its JSON text, quotes included. */
  string(): string {
    const { text } = this;
    const start = this.at;
    if (text.charCodeAt(start) !== QUOTE) throw new NotScannable();
    this.at++;
    while (this.at < text.length) {
      const code = text.charCodeAt(this.at);
      if (code === BACKSLASH) this.at += 2;
      else if (code === QUOTE) return text.slice(start, ++this.at);
      else this.at++;
    }
    throw new NotScannable();
  }

  /** Past any value, strings and nesting followed (JSON.parse judges it later). */
  skipValue(): void {
    this.space();
    const { text } = this;
    let depth = 0;
    for (;;) {
      if (this.at >= text.length) {
        if (depth === 0) return;
        throw new NotScannable();
      }
      const code = text.charCodeAt(this.at);
      if (code === QUOTE) {
        this.string();
        if (depth === 0) return;
        continue;
      }
      if (code === OPEN_BRACE || code === OPEN_BRACKET) depth++;
      else if (code === CLOSE_BRACE || code === CLOSE_BRACKET) {
        if (depth === 0) return;
        depth--;
        this.at++;
        if (depth === 0) return;
        continue;
      } else if (depth === 0 && (code === COMMA || isSpace(code))) return;
      this.at++;
    }
  }

  /**
   * One cell object: its text runs to the first closing brace. A JSON object is no prefix of
   * another, so a text that parses is the whole cell; one that does not (a brace inside a
   * string, a nested object) leaves the file to JSON.parse.
   */
  cell(): unknown {
    const { text } = this;
    const start = this.at;
    if (text.charCodeAt(start) !== OPEN_BRACE) throw new NotScannable();
    // The cell guessed from its first characters is tried first: a chart's rows cycle through a
    // few cell texts, which the guess mostly answers with one comparison. Otherwise one pass to
    // the closing brace hashes the text for the table of the cells met.
    const guessSlot = (Math.imul(text.charCodeAt(start + 6), 31) + text.charCodeAt(start + 7)) & RECENT_MASK;
    const guess = this.recent[guessSlot];
    // A known cell's text runs to its only closing brace, its last character: a text that
    // begins with it is that cell.
    if (guess !== undefined && text.startsWith(guess.text, start)) {
      this.at = start + guess.text.length;
      return guess.value;
    }
    let hash = 0;
    let end = start;
    for (; end < text.length; end++) {
      const code = text.charCodeAt(end);
      hash = (Math.imul(hash, 31) + code) | 0;
      if (code === CLOSE_BRACE) break;
    }
    if (end >= text.length) throw new NotScannable();
    this.at = end + 1;
    const length = end + 1 - start;
    if (text.charCodeAt(start + 2) === LETTER_C) {
      const continuation = this.continuation(start, end);
      if (continuation !== undefined) return continuation;
    }
    const table = this.known;
    const mask = table.length - 1;
    for (let slot = hash & mask; ; slot = (slot + 1) & mask) {
      const entry = table[slot];
      if (entry === undefined) break;
      if (entry.hash === hash && entry.text.length === length && text.startsWith(entry.text, start)) {
        this.recent[guessSlot] = entry;
        return entry.value;
      }
    }
    const cellText = text.slice(start, end + 1);
    const entry: KnownCell = { hash, text: cellText, value: JSON.parse(cellText) as unknown };
    this.remember(entry);
    this.recent[guessSlot] = entry;
    return entry.value;
  }

  /** Adds a cell to the table, doubling it once it is half full. */
  private remember(entry: KnownCell): void {
    if (2 * (this.knownCount + 1) > this.known.length) {
      const old = this.known;
      this.known = new Array<KnownCell | undefined>(2 * old.length);
      this.knownCount = 0;
      for (const kept of old) if (kept !== undefined) this.remember(kept);
    }
    const table = this.known;
    const mask = table.length - 1;
    let slot = entry.hash & mask;
    while (table[slot] !== undefined) slot = (slot + 1) & mask;
    table[slot] = entry;
    this.knownCount += 1;
  }

  /** A continuation written {"c":[col,row]} with plain whole numbers, read without parsing
   *  (each names its own place, so they seldom repeat); undefined for any other text. */
  private continuation(start: number, end: number): unknown {
    const { text } = this;
    // The cells of one wide stitch after its first all name the same place: one value serves.
    const lastStart = this.lastContinuationStart;
    if (
      lastStart >= 0 &&
      end - start === this.lastContinuationEnd - lastStart &&
      sameText(text, start, lastStart, end - start)
    ) {
      return this.lastContinuation;
    }
    if (!text.startsWith('{"c":[', start)) return undefined;
    const col = this.wholeAt(start + 6);
    const comma = this.wholeEnd;
    if (col < 0 || text.charCodeAt(comma) !== COMMA) return undefined;
    const row = this.wholeAt(comma + 1);
    const close = this.wholeEnd;
    if (row < 0 || text.charCodeAt(close) !== CLOSE_BRACKET || close + 1 !== end) return undefined;
    const value = { c: [col, row] };
    this.lastContinuation = value;
    this.lastContinuationStart = start;
    this.lastContinuationEnd = end;
    return value;
  }

  /** The continuation read last and where its text lies (no record per continuation). */
  private lastContinuation: unknown = undefined;
  private lastContinuationStart = -1;
  private lastContinuationEnd = -1;

  /** Where the last number read by wholeAt ends. */
  private wholeEnd = 0;

  /** The plain whole number written from `at` (-1 for none, a leading zero or more than nine
   *  digits: JSON.parse reads those). */
  private wholeAt(at: number): number {
    const { text } = this;
    const from = at;
    let n = 0;
    for (let code = text.charCodeAt(at); code >= 0x30 && code <= 0x39; code = text.charCodeAt(++at)) {
      n = n * 10 + (code - 0x30);
    }
    this.wholeEnd = at;
    if (at === from || at - from > 9 || (text.charCodeAt(from) === 0x30 && at - from > 1)) return -1;
    return n;
  }

  /** A list of cell objects. Rows are gathered in one scratch list and copied out at their
   *  length (a list grown cell by cell leaves its smaller copies behind). */
  cellList(scratch?: unknown[]): unknown[] {
    this.expect(OPEN_BRACKET);
    if (this.peek() === CLOSE_BRACKET) {
      this.at++;
      return [];
    }
    const list = scratch ?? [];
    let count = 0;
    const { text } = this;
    for (;;) {
      if (text.charCodeAt(this.at) !== OPEN_BRACE) this.space();
      list[count++] = this.cell();
      let next = text.charCodeAt(this.at);
      if (next !== COMMA && next !== CLOSE_BRACKET) next = this.peek();
      this.at++;
      if (next === CLOSE_BRACKET) return scratch === undefined ? list : list.slice(0, count);
      if (next !== COMMA) throw new NotScannable();
    }
  }

  /** A list of rows, each a list of cell objects. */
  rowList(): unknown[][] {
    this.expect(OPEN_BRACKET);
    const rows: unknown[][] = [];
    const scratch: unknown[] = [];
    if (this.peek() === CLOSE_BRACKET) {
      this.at++;
      return rows;
    }
    for (;;) {
      rows.push(this.cellList(scratch));
      const next = this.peek();
      this.at++;
      if (next === CLOSE_BRACKET) return rows;
      if (next !== COMMA) throw new NotScannable();
    }
  }
}

const LIST_MEMBERS: Readonly<Record<string, 'rows' | 'cells'>> = { rows: 'rows', cells: 'cells' };

/** The JSON value of a chart file's text (a leading byte-order mark dropped), or undefined when
 *  the text is not a chart record laid out as the scanner expects: JSON.parse is then the judge. */
export function scanChartText(text: string): unknown {
  try {
    const scanner = new Scanner(text);
    if (text.charCodeAt(0) === 0xfeff) scanner.at = 1;
    scanner.space();
    // The record's text with each cell list cut out (JSON.parse reads it), and the lists read.
    const pieces: string[] = [];
    let copiedFrom = scanner.at;
    scanner.expect(OPEN_BRACE);
    const lists = new Map<string, unknown>();
    const seen = new Set<string>();
    if (scanner.peek() !== CLOSE_BRACE) {
      for (;;) {
        scanner.space();
        const key = JSON.parse(scanner.string()) as string;
        scanner.expect(COLON);
        const kind = LIST_MEMBERS[key];
        if (kind !== undefined) {
          // A member given twice: JSON.parse keeps the last, which the scanner does not follow.
          if (seen.has(key)) return undefined;
          seen.add(key);
        }
        if (kind !== undefined && scanner.peek() === OPEN_BRACKET) {
          pieces.push(text.slice(copiedFrom, scanner.at), '[]');
          lists.set(key, kind === 'rows' ? scanner.rowList() : scanner.cellList());
          copiedFrom = scanner.at;
        } else {
          scanner.skipValue();
        }
        const next = scanner.peek();
        scanner.at++;
        if (next === CLOSE_BRACE) break;
        if (next !== COMMA) return undefined;
      }
    } else {
      scanner.at++;
    }
    scanner.space();
    if (scanner.at !== text.length || lists.size === 0) return undefined;
    pieces.push(text.slice(copiedFrom, scanner.at));
    const record = JSON.parse(pieces.join('')) as Record<string, unknown>;
    for (const [key, list] of lists) record[key] = list;
    return record;
  } catch {
    return undefined;
  }
}

/** Where a value begins and ends in a JSON text. */
export interface TextSpan {
  readonly start: number;
  readonly end: number;
}

/**
 * Where the value reached by `path` (one member name per level of nested objects) lies in a
 * JSON text, found without parsing the rest; undefined when the text is not objects down that
 * path, names a member on the path twice (JSON.parse would keep the last) or is cut short.
 * Values passed over are not judged: JSON.parse still has to read the text.
 */
export function findMemberSpan(text: string, path: readonly string[]): TextSpan | undefined {
  if (path.length === 0) return undefined;
  try {
    const scanner = new Scanner(text);
    let span: TextSpan | undefined;
    const object = (level: number): void => {
      scanner.expect(OPEN_BRACE);
      if (scanner.peek() === CLOSE_BRACE) {
        scanner.at++;
        return;
      }
      let seen = false;
      for (;;) {
        scanner.space();
        const key = JSON.parse(scanner.string()) as string;
        scanner.expect(COLON);
        if (key === path[level]) {
          if (seen) throw new NotScannable();
          seen = true;
          if (level === path.length - 1) {
            scanner.space();
            const start = scanner.at;
            scanner.skipValue();
            span = { start, end: scanner.at };
          } else {
            object(level + 1);
          }
        } else {
          scanner.skipValue();
        }
        const next = scanner.peek();
        scanner.at++;
        if (next === CLOSE_BRACE) return;
        if (next !== COMMA) throw new NotScannable();
      }
    };
    object(0);
    scanner.space();
    return scanner.at === text.length && span !== undefined && span.end > span.start ? span : undefined;
  } catch {
    return undefined;
  }
}
