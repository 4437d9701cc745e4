// Pasted written instructions read into rows: headers, "all following rows" rules, repeat
// references, the rows' bodies, then order, gaps and the stitch-count choices. A text yields
// at most 2000 rows; numbers, ranges and rules stop there instead of being written out. The
// work is linear in the text: a text over 2 MiB is refused unread, each row body is read
// once, and warnings past the first 200 are only counted.
import { CappedWarnings, ImportError, importWarning } from './import-strings-en.ts';
import { analyzeImportRepeats } from './import-repeats.ts';
import { BUILTIN_VOCABULARY, type Vocabulary } from './import-vocabulary.ts';
import { parseRowBody, singleBlanks } from './row-body.ts';
import { parseRowHeader, parseRowNumbers } from './row-header.ts';
import {
  MAX_LINE_LENGTH,
  MAX_ROWS,
  MAX_TEXT_LENGTH,
  MAX_WARNINGS,
  MAX_ROW_STITCHES,
  readNumber,
  SharedRuns,
  type ParsedRow,
  type ParseResult,
  type RowSide,
  type StitchRun,
} from './parsed-row.ts';

const RULE_LINE =
  /^rows?\s+(\d+)\s+and\s+all\s+(?:other\s+|foll(?:owing)?\s+)?(?:(ws|rs)|even(?:-numbered)?|odd(?:-numbered)?)\s+rows?\s*[:.\-–—]\s*(.*)$/i;
const REFERENCE =
  /^(?:repeat|rep|work|same\s+as|as)\s+(?:rows?|rnds?|rounds?)\s+(\d+)(?:\s*(?:[-–—]|to|through|and|&)\s*(\d+))?\s*\.?$/i;

const QUOTED_LINE_LENGTH = 80;
// Lines that carry nothing to chart, in the forms the instructions generator writes them: the
// cast-on line (row 1 says the count again) and the hat's finishing line.
const CAST_ON_LINE =
  /^(?:co|cast\s+on)\s+\d+(?:\s*(?:sts?|stitches?))?(?:\s*,\s*(?:and\s+)?join\s+to\s+work\s+in\s+the\s+(?:round|rnd))?\s*\.?$/i;
const FINISHING_LINE = /^cut yarn, thread tail through remaining stitches twice, pull tight, and secure\.?$/i;

interface FollowingRule {
  readonly base: number;
  readonly side: RowSide | null;
  readonly body: string;
}

interface Reference {
  readonly targets: readonly number[];
  readonly side: RowSide | null;
  readonly from: number;
  readonly to: number;
}

/** Row slots of one text: parsed rows and referenced rows together stop at 2000. */
class RowBudget {
  private used = 0;
  private warned = false;
  constructor(private readonly warnings: CappedWarnings) {}
  take(): boolean {
    if (this.used < MAX_ROWS) {
      this.used++;
      return true;
    }
    if (!this.warned) {
      this.warned = true;
      this.warnings.push(importWarning('too_many_rows', 0, ''));
    }
    return false;
  }
}

/** Row bodies of one text, each read once: a body read without warnings gives the same runs
 *  under any row number (ranges, "all following" rules and rows written alike share it).
 *  Once the warnings are full, a body that warned is not read again either: its warnings
 *  for another row would only be counted. */
class BodyReader {
  private readonly quiet = new Map<string, ParsedRow>();
  private readonly warned = new Map<string, { row: ParsedRow; warnings: number }>();
  private readonly shared = new SharedRuns();
  constructor(
    private readonly vocab: Vocabulary,
    private readonly warnings: CappedWarnings,
  ) {}

  read(body: string, rowNumber: number, side: RowSide | null): ParsedRow {
    const counted = this.warnings.full ? this.warned.get(body) : undefined;
    if (counted !== undefined) this.warnings.skip(counted.warnings);
    const known = this.quiet.get(body) ?? counted?.row;
    if (known !== undefined) {
      // The run lists are shared (read-only, as the runs in them): a long text repeats a few
      // row bodies, and a copy of each list per row is most of what its import allocates.
      return {
        rowNumber,
        side,
        beforeRepeat: known.beforeRepeat,
        repeatSection: known.repeatSection,
        afterRepeat: known.afterRepeat,
        expectedStitchCount: known.expectedStitchCount,
        fillRow: known.fillRow,
      };
    }
    const before = this.warnings.length;
    const row = parseRowBody(body, rowNumber, side, this.vocab, this.shared, this.warnings);
    const warnings = this.warnings.length - before;
    if (warnings === 0) this.quiet.set(body, row);
    else this.warned.set(body, { row, warnings });
    return row;
  }
}

function isEmptyRow(row: ParsedRow): boolean {
  return row.beforeRepeat.length === 0 && row.repeatSection.length === 0 && row.afterRepeat.length === 0;
}

function side(word: string | undefined): RowSide | null {
  if (word === undefined) return null;
  return word.toUpperCase() === 'WS' ? 'WS' : 'RS';
}

function hasToEnd(row: ParsedRow): boolean {
  return [row.beforeRepeat, row.repeatSection, row.afterRepeat].some((runs) => runs.some((r) => r.toEnd === true));
}

function copyRuns(runs: readonly StitchRun[]): StitchRun[] {
  return runs.map((run) => ({ ...run }));
}

function producedBy(runs: readonly StitchRun[], vocab: Vocabulary): number {
  let total = 0;
  for (const run of runs) total += (vocab.library.get(run.stitchId)?.stitchesProduced ?? 0) * run.count;
  return total;
}

interface TextLine {
  /** 1 for the text's first line, blank lines counted. */
  readonly number: number;
  readonly text: string;
}

/** The text's lines, trimmed, without empty ones, each with its number; over-long lines are
 *  left out with a warning and counted as not read. */
function readableLines(text: string, warnings: CappedWarnings, unread: { count: number }): TextLine[] {
  const lines: TextLine[] = [];
  text.split('\n').forEach((raw, i) => {
    if (raw.length > MAX_LINE_LENGTH) {
      warnings.push(importWarning('line_too_long', 0, '', { number: i + 1 }));
      unread.count++;
      return;
    }
    const line = singleBlanks(raw).trim();
    if (line.length > 0) lines.push({ number: i + 1, text: line });
  });
  return lines;
}

/** A line quoted in a warning: whole up to a screen line, else its start. */
function quoted(line: string): string {
  return line.length <= QUOTED_LINE_LENGTH ? line : `${line.slice(0, QUOTED_LINE_LENGTH - 1)}…`;
}

export function parseInstructions(text: string): ParseResult {
  const vocab = BUILTIN_VOCABULARY;
  if (text.length > MAX_TEXT_LENGTH) throw new ImportError('tesk_import.error.text_too_long');
  const warnings = new CappedWarnings(MAX_WARNINGS);
  if (!/\S/.test(text)) throw new ImportError('tesk_import.error.no_instructions');
  // Lines that are neither a row, a reference nor a rule: each is named in a warning (or,
  // past the row limit, by the one warning about it), and the summary gives their number.
  const unread = { count: 0 };
  const lines = readableLines(text, warnings, unread);
  const budget = new RowBudget(warnings);
  const bodies = new BodyReader(vocab, warnings);
  const rows: ParsedRow[] = [];
  const rules: FollowingRule[] = [];
  const references: Reference[] = [];

  for (const { number: lineNumber, text: line } of lines) {
    const rule = RULE_LINE.exec(line);
    if (rule !== null) {
      const base = readNumber(rule[1]!);
      if (base === null) {
        warnings.push(importWarning('unreadable_row', 0, rule[1]!, { token: rule[1]!, line }));
        unread.count++;
      } else rules.push({ base, side: side(rule[2]), body: rule[3] ?? '' });
      continue;
    }
    const header = parseRowHeader(line);
    if (header === null && (CAST_ON_LINE.test(line) || FINISHING_LINE.test(line))) continue;
    if (header === null) {
      warnings.push(importWarning('line_not_read', 0, line, { number: lineNumber, line: quoted(line) }));
      unread.count++;
      continue;
    }
    const numbers: number[] = [];
    parseRowNumbers(header.numbers, line, warnings, (n) => {
      if (!budget.take()) return false;
      numbers.push(n);
      return true;
    });
    if (numbers.length === 0) {
      unread.count++;
      continue;
    }
    const reference = REFERENCE.exec(header.body.trim());
    const from = reference === null ? null : readNumber(reference[1]!);
    if (reference !== null && from !== null) {
      const to = reference[2] === undefined ? from : readNumber(reference[2]);
      if (to !== null) {
        references.push({ targets: numbers, side: header.side, from, to });
        continue;
      }
    }
    for (const n of numbers) rows.push(bodies.read(header.body, n, header.side));
  }

  applyFollowingRules(rules, rows, references, budget, bodies);
  applyReferences(references, rows, warnings);
  if (rows.length === 0) throw new ImportError('tesk_import.error.no_rows');

  const sorted = rows
    .map((row, order) => ({ row, order }))
    .sort((a, b) => a.row.rowNumber - b.row.rowNumber || a.order - b.order)
    .map(({ row }) => row);
  warnGaps(sorted, warnings);
  const counted = sorted.map((row) => withProducedCount(row, vocab));
  return {
    rows: counted,
    repeatAnalysis: analyzeImportRepeats(counted, vocab.library),
    errors: warnings.list(),
    linesNotRead: unread.count,
    emptyRows: counted.filter(isEmptyRow).length,
  };
}

/** Each rule fills the rows of its parity from its base up to the largest row known so far
 *  (rows written, referenced, or filled by an earlier rule). The largest row, the rows present
 *  and, per parity, the span rules have filled whole are kept as rules add rows, so a rule
 *  repeated thousands of times costs nothing after its first. */
function applyFollowingRules(
  rules: readonly FollowingRule[],
  rows: ParsedRow[],
  references: readonly Reference[],
  budget: RowBudget,
  bodies: BodyReader,
): void {
  if (rules.length === 0) return;
  let largestKnown = 0;
  for (const row of rows) largestKnown = Math.max(largestKnown, row.rowNumber);
  for (const reference of references)
    for (const target of reference.targets) largestKnown = Math.max(largestKnown, target);
  const parsed = new Set(rows.map((row) => row.rowNumber));
  // Per parity: every row of that parity from `from` to `to` is present.
  const filled: Array<{ from: number; to: number } | null> = [null, null];
  for (const rule of rules) {
    const largest = Math.max(largestKnown, rule.base);
    const parity = rule.base % 2;
    const span = filled[parity] ?? null;
    if (span !== null && span.from <= rule.base && largest <= span.to) continue;
    for (let n = rule.base; n <= largest; n += 2) {
      if (span !== null && n === span.from) {
        n = span.to;
        continue;
      }
      if (parsed.has(n)) continue;
      if (!budget.take()) return;
      rows.push(bodies.read(rule.body, n, rule.side));
      parsed.add(n);
      largestKnown = Math.max(largestKnown, n);
    }
    const top = largest - ((largest - rule.base) % 2);
    filled[parity] =
      span !== null && rule.base > span.from && rule.base <= span.to + 2
        ? { from: span.from, to: top }
        : { from: rule.base, to: top };
  }
}

function applyReferences(references: readonly Reference[], rows: ParsedRow[], warnings: CappedWarnings): void {
  const firstOf = new Map<number, ParsedRow>();
  for (const row of rows) if (!firstOf.has(row.rowNumber)) firstOf.set(row.rowNumber, row);
  for (const reference of references) {
    const { from, to } = reference;
    if (to < from) {
      warnings.push(importWarning('repeat_backwards', from, `${from}-${to}`, { from, to }));
      continue;
    }
    const span = to - from + 1;
    reference.targets.forEach((target, k) => {
      const sourceNumber = from + (k % span);
      const source = firstOf.get(sourceNumber);
      if (source === undefined) {
        warnings.push(
          importWarning('repeat_undefined', target, String(sourceNumber), { row: target, source: sourceNumber }),
        );
        return;
      }
      const copy: ParsedRow = {
        rowNumber: target,
        side: reference.side ?? source.side,
        beforeRepeat: copyRuns(source.beforeRepeat),
        repeatSection: copyRuns(source.repeatSection),
        afterRepeat: copyRuns(source.afterRepeat),
        expectedStitchCount: source.fillRow || hasToEnd(source) ? null : source.expectedStitchCount,
        fillRow: source.fillRow,
      };
      // The source row warned for itself; its copy is another row imported without stitches.
      if (isEmptyRow(copy)) warnings.push(importWarning('row_empty', target, '(empty)', { row: target }));
      rows.push(copy);
      if (!firstOf.has(target)) firstOf.set(target, copy);
    });
  }
}

function warnGaps(sorted: readonly ParsedRow[], warnings: CappedWarnings): void {
  for (let i = 1; i < sorted.length; i++) {
    const previous = sorted[i - 1]!.rowNumber;
    const current = sorted[i]!.rowNumber;
    if (current === previous) warnings.push(importWarning('row_duplicate', current, '', { row: current }));
    else if (current === previous + 2) {
      warnings.push(importWarning('row_missing', current, String(previous + 1), { row: previous + 1 }));
    } else if (current > previous + 2) {
      warnings.push(
        importWarning('rows_missing', current, String(previous + 1), { from: previous + 1, to: current - 1 }),
      );
    }
  }
}

/** A row that states no count and has nothing that depends on the cast-on expects what its
 *  stitches produce. */
function withProducedCount(row: ParsedRow, vocab: Vocabulary): ParsedRow {
  if (row.expectedStitchCount !== null || row.fillRow || row.repeatSection.length > 0 || hasToEnd(row)) return row;
  const produced = producedBy(row.beforeRepeat, vocab) + producedBy(row.afterRepeat, vocab);
  // A row of increases may make more loops than a chart row holds: it states no count then.
  return produced > MAX_ROW_STITCHES ? row : { ...row, expectedStitchCount: produced };
}
