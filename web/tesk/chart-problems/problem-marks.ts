// What the canvas and the badge read of a problem list: the severity of each marked cell, and
// the problems grouped by row.
import type { ChartCell, ChartProblem, ChartReader, ProblemSeverity } from '../chart-model/api.ts';

/** Columns are keyed below this stride; marks past it (loops left far past a row's end) are
 *  beyond anything the canvas draws. */
const MARK_STRIDE = 65536;

export function cellMarkKey(row: number, col: number): number {
  return row * MARK_STRIDE + col;
}

const SEVERITIES: readonly ProblemSeverity[] = ['over', 'under', 'placement'];

/**
 * (row, column) to severity for every column of every problem's range that holds a stitch or
 * lies at or past the row's content width; empty and continuation cells inside a row stay
 * unmarked. Where ranges overlap, the later problem wins. Held as one small code list per
 * marked row rather than an entry per cell (a chart with a problem on every row marks
 * millions of cells); read-only.
 */
export class CellMarks extends Map<number, ProblemSeverity> {
  private readonly rows = new Map<number, Uint8Array>();
  private count = 0;

  constructor(
    chart: Pick<ChartReader, 'numRows' | 'getRowWidth' | 'getCell'> & {
      readonly cells?: readonly (readonly ChartCell[])[];
    },
    problems: readonly ChartProblem[],
  ) {
    super();
    for (const problem of problems) {
      const { row } = problem;
      if (!(Number.isInteger(row) && row >= 0 && row < chart.numRows)) continue;
      const first = Math.max(0, problem.fromCol);
      const last = Math.min(problem.toCol, MARK_STRIDE - 1);
      if (last < first) continue;
      const cells = chart.cells?.[row];
      const width = chart.getRowWidth(row);
      let codes = this.rows.get(row);
      if (codes === undefined || codes.length <= last) {
        const grown = new Uint8Array(Math.max(last + 1, width, codes?.length ?? 0));
        if (codes !== undefined) grown.set(codes);
        codes = grown;
        this.rows.set(row, codes);
      }
      const code = SEVERITIES.indexOf(problem.severity) + 1;
      for (let col = first; col <= last; col++) {
        if (col < width && (cells?.[col] ?? chart.getCell(col, row)).type !== 'stitch') continue;
        if (codes[col] === 0) this.count++;
        codes[col] = code;
      }
    }
  }

  override get size(): number {
    return this.count;
  }

  override get(key: number): ProblemSeverity | undefined {
    const codes = this.rows.get(Math.floor(key / MARK_STRIDE));
    const code = codes?.[key % MARK_STRIDE];
    return code === undefined || code === 0 ? undefined : SEVERITIES[code - 1];
  }

  override has(key: number): boolean {
    return this.get(key) !== undefined;
  }

  override *entries(): MapIterator<[number, ProblemSeverity]> {
    for (const [row, codes] of [...this.rows].sort((a, b) => a[0] - b[0]))
      for (let col = 0; col < codes.length; col++)
        if (codes[col] !== 0) yield [cellMarkKey(row, col), SEVERITIES[codes[col]! - 1]!];
  }

  override *keys(): MapIterator<number> {
    for (const [key] of this.entries()) yield key;
  }

  override *values(): MapIterator<ProblemSeverity> {
    for (const [, value] of this.entries()) yield value;
  }

  override [Symbol.iterator](): MapIterator<[number, ProblemSeverity]> {
    return this.entries();
  }

  override forEach(
    fn: (value: ProblemSeverity, key: number, map: Map<number, ProblemSeverity>) => void,
    self?: unknown,
  ): void {
    for (const [key, value] of this.entries()) fn.call(self, value, key, this);
  }

  override set(): this {
    throw new Error('problem marks are read-only');
  }

  override delete(): boolean {
    throw new Error('problem marks are read-only');
  }

  override clear(): void {
    throw new Error('problem marks are read-only');
  }
}

/** The marks of a problem list (see CellMarks). */
export function problemCellMarks(
  chart: Pick<ChartReader, 'numRows' | 'getRowWidth' | 'getCell'> & {
    readonly cells?: readonly (readonly ChartCell[])[];
  },
  problems: readonly ChartProblem[],
): Map<number, ProblemSeverity> {
  return new CellMarks(chart, problems);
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
