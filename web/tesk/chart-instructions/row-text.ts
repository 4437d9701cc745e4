// The body of one row: runs of equal stitches fused or grouped, a marked repeat written in
// brackets, and a found repeat written with an asterisk or in brackets.
import type { InstructionStyle } from './instruction-style.ts';
import { findRepeat } from './repeat-search.ts';
import type { RowToken } from './row-tokens.ts';

/** "1 st", "24 sts". */
export function countText(n: number): string {
  return `${n} ${n === 1 ? 'st' : 'sts'}`;
}

/** Maximal runs of equal text, each as one piece, joined by ", ". */
export function runText(tokens: readonly RowToken[], style: InstructionStyle, from = 0, to = tokens.length): string {
  const pieces: string[] = [];
  let i = from;
  while (i < to) {
    const first = tokens[i]!;
    let j = i + 1;
    while (j < to && tokens[j]!.text === first.text) j++;
    const n = j - i;
    if (n === 1) pieces.push(first.text);
    else if (style.fusePlain && (first.id === 'knit' || first.id === 'purl')) {
      pieces.push(first.text.length === 1 ? `${first.text}${n}` : `${first.text} ${n}`);
    } else if (style.groupCompound) pieces.push(`[${first.text}] ${n} times`);
    else pieces.push(new Array<string>(n).fill(first.text).join(', '));
    i = j;
  }
  return pieces.join(', ');
}

function joinParts(parts: readonly string[]): string {
  return parts.filter((part) => part.length > 0).join(', ');
}

/** A row crossing a marked repeat span: before, "[inside] {count} times", after. */
export function spanText(
  tokens: readonly RowToken[],
  startCol: number,
  endCol: number,
  count: number,
  style: InstructionStyle,
): string {
  const inside = (t: RowToken) => t.col >= startCol && t.col < endCol;
  const first = tokens.findIndex(inside);
  if (first < 0) return runText(tokens, style);
  let last = tokens.length - 1;
  while (!inside(tokens[last]!)) last--;
  return joinParts([
    runText(tokens, style, 0, first),
    `[${runText(tokens, style, first, last + 1)}] ${count} times`,
    runText(tokens, style, last + 1),
  ]);
}

/** Codes of token texts for the repeat search; the table is shared by every row of a run. */
export function textCodes(tokens: readonly RowToken[], table: Map<string, number>): Int32Array {
  const codes = new Int32Array(tokens.length);
  tokens.forEach((token, i) => {
    let code = table.get(token.text);
    if (code === undefined) {
      code = table.size;
      table.set(token.text, code);
    }
    codes[i] = code;
  });
  return codes;
}

/** The row written around its best repeat, or null when it has none. */
export function repeatBody(tokens: readonly RowToken[], style: InstructionStyle, codes: Int32Array): string | null {
  const found = findRepeat(codes, 2, true);
  if (found === null) return null;
  const { start, period, repetitions } = found;
  const unitEnd = start + period;
  const afterStart = start + period * repetitions;
  const unit = runText(tokens, style, start, unitEnd);
  const afterCount = tokens.length - afterStart;
  let repeat: string;
  if (style.repeatSyntax === 'asterisk' && afterCount === 0) {
    repeat = `*${unit}; rep from * to end`;
  } else if (
    style.repeatSyntax === 'asterisk' &&
    style.toLastStitches &&
    afterCount < period &&
    tokens.slice(afterStart).every((t, i) => t.text === tokens[start + i]!.text)
  ) {
    let consumed = 0;
    for (let i = afterStart; i < tokens.length; i++) consumed += tokens[i]!.consumed;
    repeat = `*${unit}; rep from * to last ${countText(consumed)}, ${runText(tokens, style, afterStart)}`;
  } else {
    repeat = joinParts([`[${unit}] ${repetitions} times`, runText(tokens, style, afterStart)]);
  }
  return joinParts([runText(tokens, style, 0, start), repeat]);
}
