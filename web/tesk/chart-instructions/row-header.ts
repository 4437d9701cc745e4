// Row headers ("Rows 1, 3 & 5 (RS):", "12.") and their number lists, read by scanning: the
// header's number list and its separator share characters ("Rows 1-4 - k4"), and the list
// ends at the last separator that leaves a valid header, as a backtracking pattern would
// find it, but in one pass.
import { importWarning, type ImportWarning, type WarningSink } from './import-strings-en.ts';
import { isBlank, isDigit, readNumber, type RowSide } from './parsed-row.ts';

export interface RowHeader {
  /** The number list as written ("1, 3 & 5", "12"). */
  readonly numbers: string;
  readonly side: RowSide | null;
  readonly body: string;
}

const SEPARATORS = ':.-–—';
const LIST_DASHES = '-–—';
const HEADER_WORDS = ['rounds', 'round', 'rows', 'row', 'rnds', 'rnd'];

function isWordChar(ch: string | undefined): boolean {
  return ch !== undefined && /\w/.test(ch);
}

function isListChar(ch: string | undefined): boolean {
  return ch !== undefined && (isDigit(ch) || isBlank(ch) || ch === ',' || ch === '&' || LIST_DASHES.includes(ch));
}

function skipBlanks(text: string, i: number): number {
  while (isBlank(text[i])) i++;
  return i;
}

/** "(RS)" or "(WS)" at i: the side and where it ends. */
function sideAt(text: string, i: number): { side: RowSide; end: number } | null {
  if (text[i] !== '(' || text[i + 3] !== ')') return null;
  const word = text.slice(i + 1, i + 3).toUpperCase();
  return word === 'RS' || word === 'WS' ? { side: word, end: i + 4 } : null;
}

/** The rest of a header from i: optional side, blanks, a separator, blanks. */
function headerEnd(text: string, i: number): { side: RowSide | null; bodyStart: number } | null {
  const side = sideAt(text, i);
  const j = skipBlanks(text, side === null ? i : side.end);
  if (!SEPARATORS.includes(text[j] ?? '\u0000') || text[j] === undefined) return null;
  return { side: side?.side ?? null, bodyStart: skipBlanks(text, j + 1) };
}

function wordListHeader(line: string): RowHeader | null {
  const lower = line.slice(0, 6).toLowerCase();
  const word = HEADER_WORDS.find((w) => lower.startsWith(w));
  if (word === undefined) return null;
  let i = word.length;
  if (!isBlank(line[i])) return null;
  i = skipBlanks(line, i);
  if (!isDigit(line[i])) return null;
  const listStart = i;
  let end = i + 1;
  for (;;) {
    if (isListChar(line[end])) end++;
    else if (line.slice(end, end + 3).toLowerCase() === 'and' && !isWordChar(line[end + 3])) end += 3;
    else break;
  }
  const atEnd = headerEnd(line, end);
  if (atEnd !== null)
    return { numbers: line.slice(listStart, end), side: atEnd.side, body: line.slice(atEnd.bodyStart) };
  // Give back list characters: the header can only end at a dash inside the list.
  for (let k = end - 1; k > listStart; k--) {
    if (LIST_DASHES.includes(line[k]!)) {
      return { numbers: line.slice(listStart, k), side: null, body: line.slice(skipBlanks(line, k + 1)) };
    }
  }
  return null;
}

function numberHeader(line: string): RowHeader | null {
  let i = 0;
  while (isDigit(line[i])) i++;
  if (i === 0) return null;
  const j = skipBlanks(line, i);
  const ch = line[j];
  if (ch === undefined || !'.:)-–—'.includes(ch)) return null;
  return { numbers: line.slice(0, i), side: null, body: line.slice(skipBlanks(line, j + 1)) };
}

/** The header of a line, or null when the line has none. */
export function parseRowHeader(line: string): RowHeader | null {
  return wordListHeader(line) ?? numberHeader(line);
}

/** Visits each row a number list names, in order, until `visit` answers false. */
export function parseRowNumbers(
  list: string,
  line: string,
  warnings: WarningSink,
  visit: (n: number) => boolean,
): void {
  const pieces = list
    .replace(/\band\b/gi, ',')
    .replace(/&/g, ',')
    .split(',');
  for (const raw of pieces) {
    const piece = raw.trim();
    if (piece.length === 0) continue;
    const range = rangeOf(piece);
    if (range !== null) {
      const [from, to] = range;
      if (from === null || to === null) {
        warnings.push(importWarning('unreadable_row', 0, piece, { token: piece, line }));
        continue;
      }
      if (to < from) {
        warnings.push(importWarning('range_backwards', from, piece, { range: piece, line }));
        continue;
      }
      for (let n = from; n <= to; n++) if (!visit(n)) return;
      continue;
    }
    const n = [...piece].every(isDigit) ? readNumber(piece) : null;
    if (n === null) warnings.push(importWarning('unreadable_row', 0, piece, { token: piece, line }));
    else if (!visit(n)) return;
  }
}

/** "3-7" (any dash, blanks around it) as its two numbers; null when the piece is no range. */
function rangeOf(piece: string): [number | null, number | null] | null {
  let i = 0;
  while (isDigit(piece[i])) i++;
  if (i === 0) return null;
  let j = skipBlanks(piece, i);
  if (!LIST_DASHES.includes(piece[j] ?? '\u0000') || piece[j] === undefined) return null;
  j = skipBlanks(piece, j + 1);
  const start = j;
  while (isDigit(piece[j])) j++;
  if (j === start || j !== piece.length) return null;
  return [readNumber(piece.slice(0, i)), readNumber(piece.slice(start))];
}
