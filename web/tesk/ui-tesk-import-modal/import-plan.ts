// The import dialog's decisions, apart from its element: which stitch count a parse
// preselects, the counts offered, the rows an import writes (repeated and renumbered) within
// the chart's row limit, and the knitting mode it imports in. Pure.
import type { ParseResult, ParsedInstructionRow } from '../chart-instructions/api.ts';
import { CHART_LIMITS, type KnittingMode } from '../chart-model/api.ts';

export const MAX_COUNT_BUTTONS = 20;
export const ROW_REPEATS = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10] as const;

/** The count chosen when a parse succeeds: the only valid one, else the suggested one. */
export function preselectedCount(result: ParseResult): number | null {
  const { validCounts, suggestedCount } = result.repeatAnalysis;
  if (validCounts.length === 1) return validCounts[0]!;
  return suggestedCount > 0 ? suggestedCount : null;
}

export const offeredCounts = (result: ParseResult): readonly number[] =>
  result.repeatAnalysis.validCounts.slice(0, MAX_COUNT_BUTTONS);

/** The mode an import uses: round when asked; otherwise the chart's, a round chart becoming flat. */
export function importMode(inTheRound: boolean, chartMode: KnittingMode): KnittingMode {
  if (inTheRound) return 'round';
  return chartMode === 'round' ? 'flat-rs-start' : chartMode;
}

export type ImportRows =
  | { ok: true; rows: readonly ParsedInstructionRow[] }
  | { ok: false; max: number; count: number };

/** The parsed rows written `repeat` times in order and numbered from 1, or the refusal when
 *  that passes the chart's row limit (checked before any row is copied). */
export function importRows(rows: readonly ParsedInstructionRow[], repeat: number): ImportRows {
  const count = rows.length * repeat;
  if (count > CHART_LIMITS.maxRows) return { ok: false, max: CHART_LIMITS.maxRows, count };
  if (repeat <= 1) return { ok: true, rows };
  const out: ParsedInstructionRow[] = [];
  for (let r = 0; r < repeat; r++) for (const row of rows) out.push({ ...row, rowNumber: out.length + 1 });
  return { ok: true, rows: out };
}
