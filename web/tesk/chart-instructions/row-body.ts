// One row's body read into stitch runs: phrase rules, bracket counts written out, the repeat
// sections, and each token matched against the stitch vocabulary. Every step scans the text
// once (no pattern here can try a line many times over), and a row stops at 1000 stitches.
import { importWarning, type ImportWarning, type WarningSink } from './import-strings-en.ts';
import { applyPhraseRules, FILLER_WORDS, type Vocabulary } from './import-vocabulary.ts';
import {
  isBlank,
  isDigit,
  MAX_ROW_STITCHES,
  readNumber,
  type ParsedRow,
  type RowSide,
  type SharedRuns,
  type StitchRun,
} from './parsed-row.ts';

/** Written-out bracket repeats may add at most this many characters to a row. */
const MAX_EXPANSION = 131072;
/** A bracket count above the widest row is cut to it. */
const MAX_BRACKET_COUNT = MAX_ROW_STITCHES;
const MAX_ROW_RUNS = 2 * MAX_ROW_STITCHES;

/** Warnings of one row, each said once where it could repeat. */
class RowWarnings {
  private tooWide = false;
  constructor(
    readonly rowNumber: number,
    private readonly out: WarningSink,
  ) {}
  add(warning: ImportWarning): void {
    this.out.push(warning);
  }
  rowTooWide(): void {
    if (this.tooWide) return;
    this.tooWide = true;
    this.out.push(importWarning('row_too_wide', this.rowNumber, '', { row: this.rowNumber }));
  }
}

interface CountAfter {
  readonly count: number;
  /** Where the count ends. */
  readonly end: number;
}

function skipBlanks(text: string, i: number): number {
  while (isBlank(text[i])) i++;
  return i;
}

function digitsEnd(text: string, i: number): number {
  while (isDigit(text[i])) i++;
  return i;
}

/** "x 3", "× 3" (and with `times`, "3 times") after a closing bracket. */
function countAfterBracket(text: string, from: number, allowTimes: boolean): CountAfter | null {
  let i = skipBlanks(text, from);
  const ch = text[i];
  if (ch === 'x' || ch === 'X' || ch === '×') {
    const start = skipBlanks(text, i + 1);
    const end = digitsEnd(text, start);
    const count = readNumber(text.slice(start, end));
    return count === null ? null : { count, end };
  }
  if (!allowTimes || !isDigit(ch)) return null;
  const end = digitsEnd(text, i);
  const count = readNumber(text.slice(i, end));
  i = end;
  if (count === null || !isBlank(text[i])) return null;
  i = skipBlanks(text, i);
  if (text.slice(i, i + 4).toLowerCase() !== 'time') return null;
  i += 4;
  if (text[i] === 's' || text[i] === 'S') i++;
  return { count, end: i };
}

interface BracketMatch {
  readonly open: number;
  readonly close: number;
  readonly count: CountAfter;
}

/** The next bracket (round or square) followed by a count, from `from`: its content runs from
 *  the nearest opening bracket before the closing one. */
function nextCountedBracket(text: string, from: number, allowTimes: boolean): BracketMatch | null {
  // Most rows have no closing bracket at all: two searches instead of a walk over every character.
  if (text.indexOf(')', from) < 0 && text.indexOf(']', from) < 0) return null;
  const openers: number[] = [];
  for (let i = from; i < text.length; i++) {
    const ch = text[i];
    if (ch === '(' || ch === '[') openers.push(i);
    else if ((ch === ')' || ch === ']') && openers.length > 0) {
      const open = openers.pop()!;
      const count = countAfterBracket(text, i + 1, allowTimes);
      if (count !== null) return { open, close: i, count };
    }
  }
  return null;
}

function writtenOut(content: string, times: number): string {
  return new Array<string>(times).fill(content).join(', ');
}

/** Brackets with a count replaced by their content written that many times. */
function expandBrackets(text: string, warnings: RowWarnings): string {
  let out = '';
  let copied = 0;
  let budget = MAX_EXPANSION;
  for (;;) {
    const match = nextCountedBracket(text, copied, true);
    if (match === null) break;
    const content = text.slice(match.open + 1, match.close).trim();
    let times = match.count.count;
    if (times > MAX_BRACKET_COUNT) {
      times = MAX_BRACKET_COUNT;
      warnings.rowTooWide();
    }
    const fits = Math.floor(budget / (content.length + 2));
    if (times > fits) {
      times = fits;
      warnings.rowTooWide();
    }
    const expansion = writtenOut(content, times);
    budget -= expansion.length;
    out += text.slice(copied, match.open) + expansion;
    copied = match.count.end;
  }
  return out + text.slice(copied);
}

function endsWithWord(text: string, end: number, word: string): boolean {
  return end >= word.length && text.slice(end - word.length, end).toLowerCase() === word;
}

/** A stated stitch count at the end of a row ("— 24 sts", "(24 stitches)"): the count and the
 *  text before it, or null. */
function trailingCount(text: string): { count: number | null; digits: string; rest: string } | null {
  let i = text.length;
  while (i > 0 && isBlank(text[i - 1])) i--;
  if (text[i - 1] === ')' || text[i - 1] === ']') i--;
  const word = ['stitches', 'stitch', 'sts', 'st'].find((w) => endsWithWord(text, i, w));
  if (word === undefined) return null;
  i -= word.length;
  while (i > 0 && isBlank(text[i - 1])) i--;
  const digitsEndAt = i;
  while (i > 0 && isDigit(text[i - 1])) i--;
  if (i === digitsEndAt) return null;
  const digits = text.slice(i, digitsEndAt);
  if (text[i - 1] === '(' || text[i - 1] === '[') i--;
  let j = i;
  while (j > 0 && isBlank(text[j - 1])) j--;
  let k = j;
  while (k > 0 && '—–-'.includes(text[k - 1]!)) k--;
  if (k < j) {
    while (k > 0 && isBlank(text[k - 1])) k--;
    i = k;
  } else i = j;
  return { count: readNumber(digits), digits, rest: text.slice(0, i) };
}

function stripEnd(text: string, chars: string): string {
  let end = text.length;
  while (end > 0 && (chars.includes(text[end - 1]!) || isBlank(text[end - 1]))) end--;
  return text.slice(0, end);
}

function cleanPart(part: string): string {
  return stripEnd(part.trim(), ',').trim();
}

const REPEAT_FROM = /,?\s*repeat\s+from\s*\*(?:\s*to\s+last\s+\d+\s*(?:sts?|stitches?))?[,.]?\s*/i;

interface Sections {
  readonly before: string;
  readonly repeat: string;
  readonly after: string;
  readonly bracketCount: number | null;
  readonly statedCount: number | null;
}

function splitRepeatSections(body: string, warnings: RowWarnings): Sections {
  let text = stripEnd(body, '.;');
  let statedCount: number | null = null;
  const counted = trailingCount(text);
  if (counted !== null && counted.count !== null) {
    text = counted.rest;
    if (counted.count > MAX_ROW_STITCHES) warnings.rowTooWide();
    else statedCount = counted.count;
  }
  const star = text.indexOf('*');
  if (star >= 0) {
    const rest = text.slice(star + 1);
    const ender = REPEAT_FROM.exec(rest);
    let repeat = rest;
    let after = '';
    if (ender !== null) {
      repeat = rest.slice(0, ender.index);
      after = rest.slice(ender.index + ender[0].length);
    } else {
      const second = rest.indexOf('*');
      if (second >= 0) {
        repeat = rest.slice(0, second);
        after = rest.slice(second + 1);
      }
    }
    return {
      before: cleanPart(text.slice(0, star)),
      repeat: cleanPart(repeat),
      after: cleanPart(after),
      bracketCount: null,
      statedCount,
    };
  }
  const bracket = nextCountedBracket(text, 0, false);
  if (bracket !== null) {
    return {
      before: cleanPart(text.slice(0, bracket.open)),
      repeat: cleanPart(text.slice(bracket.open + 1, bracket.close)),
      after: cleanPart(text.slice(bracket.count.end)),
      bracketCount: bracket.count.count,
      statedCount,
    };
  }
  return { before: cleanPart(text), repeat: '', after: '', bracketCount: null, statedCount };
}

const STITCH_COUNT_TOKEN = /^\[?\(?\d+\s*(?:sts?|stitches?)\)?]?$/;

/** "{phrase} N times" with any number of such suffixes: the phrase and the product of the
 *  counts (held to the widest row), or null. */
function timesSuffix(token: string): { phrase: string; times: number } | null {
  let phrase = token;
  let times = 1;
  let found = false;
  for (;;) {
    let end = phrase.length;
    if (endsWithWord(phrase, end, 'times')) end -= 5;
    else if (endsWithWord(phrase, end, 'time')) end -= 4;
    else break;
    let i = end;
    while (i > 0 && isBlank(phrase[i - 1])) i--;
    if (i === end) break;
    const digitsAt = i;
    while (i > 0 && isDigit(phrase[i - 1])) i--;
    const count = readNumber(phrase.slice(i, digitsAt));
    if (count === null || i === 0 || !isBlank(phrase[i - 1])) break;
    while (i > 0 && isBlank(phrase[i - 1])) i--;
    phrase = phrase.slice(0, i);
    times = Math.min(times * count, MAX_ROW_STITCHES + 1);
    found = true;
  }
  return found && phrase.length > 0 ? { phrase, times } : null;
}

interface TokenRuns {
  readonly runs: StitchRun[];
  readonly warnings: ImportWarning[];
}

/** The stitch runs one token names (lower-cased and trimmed). */
function tokenToStitches(written: string, rowNumber: number, vocabulary: Vocabulary, shared: SharedRuns): TokenRuns {
  const token = written.trim().toLowerCase();
  const none: TokenRuns = { runs: [], warnings: [] };
  // Most tokens are a stitch and a count ("k2", "ssk"): no rule below reads them otherwise.
  const plain = vocabulary.aliases.plainRunOf(token, shared);
  if (plain !== null) return { runs: [plain], warnings: [] };
  if (token.length === 0 || STITCH_COUNT_TOKEN.test(token)) return none;
  if (FILLER_WORDS.has(token) || token.startsWith('repeat') || token === '*') return none;
  if (token === 'm1') {
    return { runs: [shared.get('m1l', 1)], warnings: [importWarning('m1_default', rowNumber, written)] };
  }
  if (token === 'k-to-end') return { runs: [{ stitchId: 'knit', count: 1, toEnd: true }], warnings: [] };
  if (token === 'p-to-end') return { runs: [{ stitchId: 'purl', count: 1, toEnd: true }], warnings: [] };
  const timed = timesSuffix(token);
  if (timed !== null) {
    const inner = tokenToStitches(timed.phrase, rowNumber, vocabulary, shared);
    return { runs: inner.runs.map((run) => ({ ...run, count: run.count * timed.times })), warnings: inner.warnings };
  }
  const words = token.split(' ');
  if (words.length > 1 && !vocabulary.aliases.isKey(token)) {
    const runs: StitchRun[] = [];
    const warnings: ImportWarning[] = [];
    for (const word of words) {
      if (FILLER_WORDS.has(word) || word === '*') continue;
      const part = tokenToStitches(word, rowNumber, vocabulary, shared);
      runs.push(...part.runs);
      warnings.push(...part.warnings);
    }
    return { runs, warnings };
  }
  const unknown = (): TokenRuns => ({
    runs: [],
    warnings: [importWarning('unknown_stitch', rowNumber, written, { token: written })],
  });
  if (token.endsWith('-ws')) {
    const inner = tokenToStitches(token.slice(0, -3), rowNumber, vocabulary, shared);
    const twinless = inner.runs.every((run) => vocabulary.library.get(run.stitchId)?.wrongSideStitch === null);
    return inner.runs.length > 0 && twinless ? { runs: inner.runs, warnings: [] } : unknown();
  }
  const run = vocabulary.aliases.runOf(token, shared);
  return run === null ? unknown() : { runs: [run], warnings: [] };
}

/** Runs of one section, stopping once the row holds 1000 stitches. */
class RowStitches {
  private total = 0;
  private runs = 0;
  constructor(private readonly warnings: RowWarnings) {}

  /** The tokens of a section are its pieces between commas and semicolons, without blanks
   *  around them or full stops after them. */
  read(part: string, vocabulary: Vocabulary, shared: SharedRuns): StitchRun[] {
    const runs: StitchRun[] = [];
    // Lower-cased once for the section where that keeps every index (nearly always).
    const lowered = part.toLowerCase();
    const lower = lowered.length === part.length ? lowered : null;
    let comma = part.indexOf(',');
    let semicolon = part.indexOf(';');
    for (let from = 0; from <= part.length; ) {
      if (comma >= 0 && comma < from) comma = part.indexOf(',', from);
      if (semicolon >= 0 && semicolon < from) semicolon = part.indexOf(';', from);
      let end = Math.min(comma < 0 ? part.length : comma, semicolon < 0 ? part.length : semicolon);
      let start = from;
      from = end + 1;
      while (start < end && isBlank(part[start])) start++;
      while (end > start && (part[end - 1] === '.' || isBlank(part[end - 1]))) end--;
      if (start === end) continue;
      const token = lower === null ? part.slice(start, end).toLowerCase() : lower.slice(start, end);
      const plain = shared.plainRun(token, vocabulary.aliases);
      if (plain !== null) {
        if (!this.take(plain, runs)) return runs;
        continue;
      }
      const written = part.slice(start, end);
      const found = tokenToStitches(written, this.warnings.rowNumber, vocabulary, shared);
      for (const warning of found.warnings) this.warnings.add(warning);
      for (const run of found.runs) {
        if (!this.take(run, runs)) return runs;
      }
    }
    return runs;
  }

  /** Adds a run, cut to what the row still holds; false once the row is full. */
  take(run: StitchRun, into: StitchRun[]): boolean {
    // Runs of no stitches ("k0") take no room; their number is held to the row's width too.
    if (++this.runs > MAX_ROW_RUNS) {
      this.warnings.rowTooWide();
      return false;
    }
    const room = MAX_ROW_STITCHES - this.total;
    if (run.count > room) {
      if (room > 0) into.push({ ...run, count: room });
      this.total = MAX_ROW_STITCHES;
      this.warnings.rowTooWide();
      return false;
    }
    into.push(run);
    this.total += run.count;
    return true;
  }
}

/** Collapses every run of blanks to one space (the patterns below count on it). */
export function singleBlanks(text: string): string {
  // Most lines have no blank but single spaces: they need no new string.
  return /\s\s|[^\S ]/.test(text) ? text.replace(/\s+/g, ' ') : text;
}

/** Reads one row's body (its blanks single). */
export function parseRowBody(
  body: string,
  rowNumber: number,
  side: RowSide | null,
  vocabulary: Vocabulary,
  shared: SharedRuns,
  out: WarningSink,
): ParsedRow {
  const warnings = new RowWarnings(rowNumber, out);
  const text = expandBrackets(applyPhraseRules(body), warnings);
  const sections = splitRepeatSections(text, warnings);
  const stitches = new RowStitches(warnings);
  const beforeRepeat = stitches.read(sections.before, vocabulary, shared);
  const repeatSection = stitches.read(sections.repeat, vocabulary, shared);
  const afterRepeat = stitches.read(sections.after, vocabulary, shared);
  if (beforeRepeat.length === 0 && repeatSection.length === 0 && afterRepeat.length === 0) {
    const trimmed = body.trim();
    out.push(importWarning('row_empty', rowNumber, trimmed.length > 0 ? trimmed : '(empty)', { row: rowNumber }));
  }
  const fillRow =
    beforeRepeat.length === 1 && beforeRepeat[0]!.count === 1 && repeatSection.length === 0 && afterRepeat.length === 0;
  const times = sections.bracketCount;
  if (times !== null && times > 1 && repeatSection.length > 0) {
    // The counted bracket is written out in place; the row keeps no repeat section.
    const written = new RowStitches(warnings);
    const before: StitchRun[] = [];
    const after: StitchRun[] = [];
    // One repetition past the widest row is enough to find that the row is too wide.
    const repetitions = Math.min(times, MAX_ROW_STITCHES + 1);
    let room = true;
    for (const run of beforeRepeat) if (room) room = written.take(run, before);
    for (let k = 0; k < repetitions && room; k++) {
      for (const run of repeatSection) if (room) room = written.take(run, before);
    }
    for (const run of afterRepeat) if (room) room = written.take(run, after);
    return {
      rowNumber,
      side,
      beforeRepeat: before,
      repeatSection: [],
      afterRepeat: after,
      expectedStitchCount: sections.statedCount,
      fillRow: false,
    };
  }
  return {
    rowNumber,
    side,
    beforeRepeat,
    repeatSection,
    afterRepeat,
    expectedStitchCount: sections.statedCount,
    fillRow,
  };
}
