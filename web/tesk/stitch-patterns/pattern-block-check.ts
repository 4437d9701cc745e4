// The check every pattern block passes before it is saved or read from a file: size, equal
// rows and, given stitch widths, whole stitches (a continuation only ever inside the stitch to
// its left). The first failing rule gives the reason.
import { tryParseCableId } from '../chart-model/api.ts';
import { PATTERN_BLOCK_MAX, type PatternBlock } from './pattern-types.ts';

export type PatternBlockReason =
  | 'too_few_rows'
  | 'too_many_rows'
  | 'too_few_columns'
  | 'too_many_columns'
  | 'ragged_rows'
  | 'cut_cable'
  | 'cable_past_edge'
  | 'cable_overlap';

export const PATTERN_REFUSAL_STRINGS_EN: Readonly<Record<PatternBlockReason, string>> = {
  too_few_rows: 'A pattern needs at least one row.',
  too_many_rows: 'A pattern can be at most {max} rows tall.',
  too_few_columns: 'A pattern needs at least one column.',
  too_many_columns: 'A pattern can be at most {max} columns wide.',
  ragged_rows: 'Every row of a pattern must be the same width.',
  cut_cable: 'A pattern cell continues a stitch that is not there — a cable is cut off.',
  cable_past_edge: 'A cable runs past the edge of the pattern.',
  cable_overlap: 'A cable overlaps the stitch next to it.',
};

/** Null when the block passes, else the first reason it fails. */
export function checkPatternBlock(
  block: PatternBlock,
  widthOf?: (stitchId: string) => number,
): PatternBlockReason | null {
  if (block.length < 1) return 'too_few_rows';
  if (block.length > PATTERN_BLOCK_MAX) return 'too_many_rows';
  const columns = block[0]!.length;
  if (columns < 1) return 'too_few_columns';
  if (columns > PATTERN_BLOCK_MAX) return 'too_many_columns';
  if (block.some((row) => row.length !== columns)) return 'ragged_rows';
  if (widthOf === undefined) return null;
  for (const row of block) {
    let col = 0;
    while (col < columns) {
      const cell = row[col];
      if (cell === null || cell === undefined) return 'cut_cable';
      const width = cell === 'no-stitch' ? 1 : widthOf(cell);
      if (col + width > columns) return 'cable_past_edge';
      for (let k = 1; k < width; k++) if (row[col + k] !== null) return 'cable_overlap';
      col += Math.max(1, width);
    }
  }
  return null;
}

const FIXED_FILE_WIDTHS: Readonly<Record<string, number>> = { sl2yo: 2, brk2: 2, brp2: 2, brkyobrk: 3, br4stinc: 5 };

/** A stitch's width as pattern files count it, without any chart's library: a cable is its
 *  two crossing groups together, a few wide brioche stitches their fixed width, the rest 1. */
export function patternFileStitchWidth(stitchId: string): number {
  const fixed = FIXED_FILE_WIDTHS[stitchId];
  if (fixed !== undefined) return fixed;
  const cable = tryParseCableId(stitchId);
  return cable === null ? 1 : cable.left + cable.right;
}
