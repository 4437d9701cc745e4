// The stitch-count choices of parsed rows: with a repeat, the fixed stitches plus whole
// repeats up to the widest cast-on; without one, the widest row as written.
import { CHART_LIMITS } from '../chart-model/api.ts';
import { BUILTIN_LIBRARY, type BuiltinLibrary } from './import-vocabulary.ts';
import type { ImportRepeatAnalysis, ParsedRow, StitchRun } from './parsed-row.ts';

/** Chart columns of runs: each stitch as wide as it is charted. */
export function runsWidth(runs: readonly StitchRun[], library: BuiltinLibrary): number {
  let width = 0;
  for (const run of runs) width += (library.get(run.stitchId)?.width ?? 1) * run.count;
  return width;
}

function isToEndRow(row: ParsedRow): boolean {
  return [row.beforeRepeat, row.repeatSection, row.afterRepeat].some((runs) => runs.some((r) => r.toEnd === true));
}

/** A repeat of no width (a run of count 0) is no repeat. */
export function analyzeImportRepeats(
  rows: readonly ParsedRow[],
  library: BuiltinLibrary = BUILTIN_LIBRARY,
): ImportRepeatAnalysis {
  const maxCount = CHART_LIMITS.maxColumns;
  for (const row of rows) {
    if (row.repeatSection.length === 0) continue;
    const unit = runsWidth(row.repeatSection, library);
    if (unit <= 0) continue;
    const fixed = runsWidth(row.beforeRepeat, library) + runsWidth(row.afterRepeat, library);
    const validCounts: number[] = [];
    for (let count = fixed + unit; count <= maxCount; count += unit) validCounts.push(count);
    return {
      fixedStitches: fixed,
      repeatUnitStitches: unit,
      validCounts,
      suggestedCount: validCounts[0] ?? fixed + unit,
    };
  }
  let widest = 0;
  for (const row of rows) {
    if (row.fillRow || isToEndRow(row)) continue;
    widest = Math.max(widest, runsWidth(row.beforeRepeat, library));
  }
  if (widest === 0) {
    const validCounts: number[] = [];
    for (let count = 2; count <= maxCount; count += 2) validCounts.push(count);
    return { fixedStitches: 0, repeatUnitStitches: 1, validCounts, suggestedCount: CHART_LIMITS.newChartColumns };
  }
  return { fixedStitches: widest, repeatUnitStitches: 0, validCounts: [widest], suggestedCount: widest };
}
