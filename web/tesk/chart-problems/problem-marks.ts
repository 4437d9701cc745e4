// What the canvas and the badge read of a problem list: the severity of each marked cell, and
// the problems grouped by row.
import type { ChartProblem, ChartReader, ProblemSeverity } from '../chart-model/api.ts';

/** Columns are keyed below this stride; marks past it (loops left far past a row's end) are
 *  beyond anything the canvas draws. */
const MARK_STRIDE = 65536;

export function cellMarkKey(row: number, col: number): number {
  return row * MARK_STRIDE + col;
}

/**
 * (row, column) to severity for every column of every problem's range that holds a stitch or
 * lies at or past the row's content width; empty and continuation cells inside a row stay
 * unmarked. Where ranges overlap, the later problem wins.
 */
export function problemCellMarks(
  chart: Pick<ChartReader, 'numRows' | 'getRowWidth' | 'getCell'>,
  problems: readonly ChartProblem[],
): Map<number, ProblemSeverity> {
  const marks = new Map<number, ProblemSeverity>();
  for (const problem of problems) {
    const { row } = problem;
    if (!(Number.isInteger(row) && row >= 0 && row < chart.numRows)) continue;
    const width = chart.getRowWidth(row);
    const last = Math.min(problem.toCol, MARK_STRIDE - 1);
    for (let col = Math.max(0, problem.fromCol); col <= last; col++) {
      if (col >= width || chart.getCell(col, row).type === 'stitch') marks.set(cellMarkKey(row, col), problem.severity);
    }
  }
  return marks;
}

export interface ProblemGroup {
  readonly row: number;
  readonly problems: readonly ChartProblem[];
}

/** Consecutive problems of one row form one group. */
export function groupProblemsByRow(problems: readonly ChartProblem[]): ProblemGroup[] {
  const groups: { row: number; problems: ChartProblem[] }[] = [];
  for (const problem of problems) {
    const last = groups.at(-1);
    if (last !== undefined && last.row === problem.row) last.problems.push(problem);
    else groups.push({ row: problem.row, problems: [problem] });
  }
  return groups;
}

/** Severity colours as RGB; the badge draws them opaque, the canvas with its own opacities. */
export const SEVERITY_COLORS: Readonly<Record<ProblemSeverity, readonly [number, number, number]>> = Object.freeze({
  over: [220, 50, 50],
  under: [50, 180, 80],
  placement: [230, 175, 40],
});
