// Written instructions from a chart: one line per row in working order (or per range of equal
// rows), under a style that chooses the wording. Pure: the chart is read, never changed.
import {
  isRightSideRow,
  isRoundForm,
  rowCourses,
  rowTransition,
  type ChartCell,
  type ChartWithLibrary,
  type RoundForm,
} from '../chart-model/api.ts';
import { chartProblemsReport, type ChartProblemsReport } from '../chart-problems/api.ts';
import { findRepeat } from './repeat-search.ts';
import { STANDARD_STYLE, type InstructionStyle } from './instruction-style.ts';
import { countText, repeatBody, runText, spanText, textCodes } from './row-text.ts';
import { StitchLookup, rowFacts, rowTokens, type RowToken, type TokenContext } from './row-tokens.ts';

export type InstructionSide = 'RS' | 'WS';

export interface InstructionLine {
  /** 1-based position of the line. */
  readonly row: number;
  readonly side: InstructionSide;
  readonly text: string;
}

/** What the generator reads of a chart; the chart state offers all of it. */
export interface InstructionsChart extends ChartWithLibrary {
  readonly roundForm: RoundForm | null;
  readonly cells?: readonly (readonly ChartCell[])[];
}

export interface GenerateOptions {
  /** The chart's problems and yarn-over depths, when a caller already has them; computed
   *  from the chart otherwise (only for charts that hold brioche stitches). */
  readonly problemsReport?: (chart: InstructionsChart) => Pick<ChartProblemsReport, 'problems' | 'yarnOverDepths'>;
}

export const HAT_FINISHING_LINE = 'Cut yarn, thread tail through remaining stitches twice, pull tight, and secure.';

interface RowEntry {
  readonly index: number;
  readonly side: InstructionSide;
  readonly courseNum: number;
  readonly letter: string;
  readonly body: string;
  readonly suffix: string;
  readonly sig: string;
}

function chartRows(chart: InstructionsChart): readonly (readonly ChartCell[])[] {
  const rows: (readonly ChartCell[])[] = [];
  for (let r = 0; r < chart.numRows; r++) {
    const stored = chart.cells?.[r];
    if (stored !== undefined) rows.push(stored);
    else rows.push(Array.from({ length: chart.getRowWidth(r) }, (_, c) => chart.getCell(c, r)));
  }
  return rows;
}

function checkModeAndForm(chart: InstructionsChart): void {
  if (chart.knittingMode === 'round') {
    if (!isRoundForm(chart.roundForm)) throw new Error('round instructions require a valid round form');
  } else if (chart.roundForm !== null && chart.roundForm !== undefined) {
    throw new Error('flat-knitted instructions carry a round form');
  }
}

/** The span and count of the first repeat group that marks the row. */
function rowSpan(chart: InstructionsChart, row: number): { startCol: number; endCol: number; count: number } | null {
  const key = String(row);
  for (const group of chart.repeatGroups) {
    const span = group.rows[key];
    if (span !== undefined) return { startCol: span.startCol, endCol: span.endCol, count: group.repeatCount };
  }
  return null;
}

/** The first letter upper-cased, wherever it stands: a body may open with a repeat mark or a
 *  bracket ("*p, k; rep…" becomes "*P, k; rep…"). */
export function capitalizeFirst(text: string): string {
  const letter = /\p{L}/u.exec(text);
  if (letter === null) return text;
  const at = letter.index;
  return text.slice(0, at) + letter[0].toUpperCase() + text.slice(at + letter[0].length);
}

/** Produced and consumed loops; stitches inside a marked span count once per repeat. */
function rowCounts(
  tokens: readonly RowToken[],
  span: { startCol: number; endCol: number; count: number } | null,
): { produced: number; consumed: number } {
  let produced = 0;
  let consumed = 0;
  for (const token of tokens) {
    const times = span !== null && token.col >= span.startCol && token.col < span.endCol ? span.count : 1;
    produced += token.produced * times;
    consumed += token.consumed * times;
  }
  return { produced, consumed };
}

function tokenContext(
  chart: InstructionsChart,
  plain: boolean,
  style: InstructionStyle,
  options: GenerateOptions,
): TokenContext {
  let depths: ReadonlyMap<number, number> | null = null;
  if (plain) {
    const report = (options.problemsReport ?? chartProblemsReport)(chart);
    // Depths are only known for a chart that can be knitted; otherwise nothing is replaced.
    depths = report.problems.length === 0 ? report.yarnOverDepths : null;
  }
  return { library: chart.stitchLibrary, longhand: style.longhand, depths };
}

/**
 * The written instructions of a chart. Raises for a chart in the round without a valid round
 * form, a flat chart with one, and a brioche stitch whose plain equivalent is missing or does
 * not divide it.
 */
export function generateInstructionLines(
  chart: InstructionsChart,
  style: InstructionStyle = STANDARD_STYLE,
  options: GenerateOptions = {},
): InstructionLine[] {
  const steps = instructionSteps(chart, style, options);
  for (;;) {
    const step = steps.next();
    if (step.done === true) return step.value;
  }
}

/**
 * The same lines written step by step: the generator pauses after each row, so a caller on the
 * page can hand the thread back between slices of rows. The chart must not change until it
 * returns.
 */
export function* instructionSteps(
  chart: InstructionsChart,
  style: InstructionStyle = STANDARD_STYLE,
  options: GenerateOptions = {},
): Generator<void, InstructionLine[], void> {
  checkModeAndForm(chart);
  const mode = chart.knittingMode;
  const round = mode === 'round';
  const rows = chartRows(chart);
  const lookup = new StitchLookup(chart.stitchLibrary);
  const turns: boolean[] = [];
  let plain = false;
  for (const row of rows) {
    const facts = rowFacts(row, lookup);
    turns.push(facts.turns);
    plain ||= facts.plain;
    yield;
  }
  const courses = rowCourses(mode, turns);
  const context = tokenContext(chart, plain, style, options);
  const codeTable = new Map<string, number>();

  const entries: RowEntry[] = [];
  let previousProduced = 0;
  let row0Tokens: RowToken[] = [];
  let row0Consumed = 0;
  for (let index = 0; index < rows.length; index++) {
    const course = courses[index]!;
    const tokens = rowTokens(rows[index]!, index, course.isRS, context, lookup);
    const span = rowSpan(chart, index);
    const counts = rowCounts(tokens, span);
    if (index === 0) {
      row0Tokens = tokens;
      row0Consumed = counts.consumed;
    }
    let body: string;
    let prose = false;
    if (tokens.length === 0) body = '';
    else if (style.castOnProse && tokens.every((t) => t.id === 'co')) {
      body = `${style.longhand ? 'cast on' : 'CO'} ${countText(counts.produced)}`;
      prose = true;
    } else if (style.castOnProse && tokens.every((t) => t.id === 'bo')) {
      body = style.longhand ? 'bind off all sts' : 'BO all sts';
      prose = true;
    } else if (span !== null) body = spanText(tokens, span.startCol, span.endCol, span.count, style);
    else if (style.wholeRowShorthand && tokens.every((t) => t.id === 'knit')) body = 'knit';
    else if (style.wholeRowShorthand && tokens.every((t) => t.id === 'purl')) body = 'purl';
    else {
      const repeated = style.detectRepeats ? repeatBody(tokens, style, textCodes(tokens, codeTable)) : null;
      body = repeated ?? runText(tokens, style);
    }
    if (style.capitalize) body = capitalizeFirst(body);
    if (index < rows.length - 1 && rowTransition(mode, index) === 'slide')
      body = body === '' ? 'slide' : `${body}, slide`;

    const showCount =
      !prose &&
      style.stitchCounts !== 'none' &&
      (style.stitchCounts === 'always' || index === 0 || counts.produced !== previousProduced);
    const suffix = showCount ? ` (${countText(counts.produced)})` : '';
    previousProduced = counts.produced;
    const side: InstructionSide = course.isRS ? 'RS' : 'WS';
    const sig = course.letter !== '' ? `#${index}|${body}${suffix}` : `${side}|${body}${suffix}`;
    entries.push({ index, side, courseNum: course.courseNum, letter: course.letter, body, suffix, sig });
    yield;
  }

  const texts: string[] = [];
  const castOn = castOnLine(row0Tokens, row0Consumed, rows.length, round, style);
  if (castOn !== null) texts.push(castOn);
  if (style.collapseRows && entries.length >= 2) collapseLines(entries, 0, entries.length, round, style, texts);
  else for (const entry of entries) texts.push(`${rowHeader(entry, round, style)}: ${entry.body}${entry.suffix}`);
  if (round && chart.roundForm === 'hat')
    texts.push(style.capitalize ? HAT_FINISHING_LINE : HAT_FINISHING_LINE.toLowerCase());

  return texts.map((text, i) => ({ row: i + 1, side: entries[i]?.side ?? 'RS', text }));
}

function castOnLine(
  tokens: readonly RowToken[],
  consumed: number,
  numRows: number,
  round: boolean,
  style: InstructionStyle,
): string | null {
  if (!style.castOnProse || numRows === 0) return null;
  if (tokens.every((t) => t.id === 'co')) return null;
  if (consumed <= 0) return null;
  let line = `${style.longhand ? 'cast on' : 'CO'} ${countText(consumed)}`;
  if (round) line += `, join to work in the ${style.roundLabel}`;
  return style.capitalize ? capitalizeFirst(line) : line;
}

function rowHeader(entry: RowEntry, round: boolean, style: InstructionStyle): string {
  if (round) {
    if (entry.letter !== '') return `Row ${entry.courseNum}${entry.letter} (${entry.side})`;
    return `${style.roundLabel === 'rnd' ? 'Rnd' : 'Round'} ${entry.courseNum}`;
  }
  const n = entry.index + 1;
  if (style.headerStyle === 'row-side') return `Row ${n} (${entry.side})`;
  if (style.headerStyle === 'row') return `Row ${n}`;
  return String(n);
}

/** Rows of one range, for range headers and repeat lines: course numbers in the round. */
function rowNumber(entry: RowEntry, round: boolean): number {
  return round ? entry.courseNum : entry.index + 1;
}

function rangeHeader(first: RowEntry, last: RowEntry, round: boolean, style: InstructionStyle): string {
  const range = `${rowNumber(first, round)}–${rowNumber(last, round)}`;
  if (round) return `Rounds ${range}`;
  if (style.headerStyle === 'row-side') return `Rows ${range} (${first.side})`;
  if (style.headerStyle === 'row') return `Rows ${range}`;
  return range;
}

/** Lines for entries [from, to): the best repeat of equal rows merged, the rest around it
 *  collapsed the same way. */
function collapseLines(
  entries: readonly RowEntry[],
  from: number,
  to: number,
  round: boolean,
  style: InstructionStyle,
  out: string[],
): void {
  const sigTable = new Map<string, number>();
  const codes = new Int32Array(to - from);
  for (let i = from; i < to; i++) {
    const sig = entries[i]!.sig;
    let code = sigTable.get(sig);
    if (code === undefined) {
      code = sigTable.size;
      sigTable.set(sig, code);
    }
    codes[i - from] = code;
  }
  const found = findRepeat(codes, 1, false);
  if (found === null) {
    for (let i = from; i < to; i++) {
      const entry = entries[i]!;
      out.push(`${rowHeader(entry, round, style)}: ${entry.body}${entry.suffix}`);
    }
    return;
  }
  const start = from + found.start;
  const end = start + found.period * found.repetitions;
  collapseLines(entries, from, start, round, style, out);
  const first = entries[start]!;
  if (found.period === 1) {
    out.push(`${rangeHeader(first, entries[end - 1]!, round, style)}: ${first.body}${first.suffix}`);
  } else {
    for (let i = start; i < start + found.period; i++) {
      const entry = entries[i]!;
      out.push(`${rowHeader(entry, round, style)}: ${entry.body}${entry.suffix}`);
    }
    const last = entries[start + found.period - 1]!;
    const word = round ? 'Rounds' : 'Rows';
    out.push(`Repeat ${word} ${rowNumber(first, round)}–${rowNumber(last, round)} ${found.repetitions} times total.`);
  }
  collapseLines(entries, end, to, round, style, out);
}
