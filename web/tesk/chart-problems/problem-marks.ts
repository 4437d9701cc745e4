// What the canvas and the badge read of a problem list: the severity of each marked cell, and
// the problems grouped by row.
import type { ChartCell, ChartProblem, ChartReader, ProblemSeverity } from '../chart-model/api.ts';

/** Columns are keyed below this stride; marks past it (loops left far past a row's end) are
 *  beyond anything the canvas draws. */
const MARK_STRIDE = 65536;

export function cellMarkKey(row: number, col: number): number {
  return row * MARK_STRIDE + col;
}

/** The severities of the mark codes: code 1 + i marks a cell with MARK_SEVERITIES[i]. */
export const MARK_SEVERITIES: readonly ProblemSeverity[] = ['over', 'under', 'placement'];
const SEVERITIES = MARK_SEVERITIES;

type MarksChart = Pick<ChartReader, 'numRows' | 'getRowWidth' | 'getCell'> & {
  readonly cells?: readonly (readonly ChartCell[])[];
};

/** The marked columns of each row that has marks, and one past the rightmost of them. */
export interface MarkedColumns {
  readonly rows: ReadonlyMap<number, readonly number[]>;
  readonly width: number;
}

/** What a picture of the marks needs: their columns by row and the width they reach. Problem
 *  marks answer from their rows' codes, once; any other map is read key by key. */
export function markedColumnsOf(marks: ReadonlyMap<number, ProblemSeverity>): MarkedColumns {
  if (marks instanceof CellMarks) return marks.markedColumns();
  const rows = new Map<number, number[]>();
  let width = 0;
  for (const key of marks.keys()) {
    const row = Math.floor(key / MARK_STRIDE);
    const col = key % MARK_STRIDE;
    let cols = rows.get(row);
    if (cols === undefined) rows.set(row, (cols = []));
    cols.push(col);
    width = Math.max(width, col + 1);
  }
  return { rows, width };
}

/** One past the rightmost marked column: from the rows' codes for problem marks, without
 *  listing every marked column, else from the keys. */
export function marksWidth(marks: ReadonlyMap<number, ProblemSeverity>): number {
  return marks instanceof CellMarks ? marks.markedWidth() : markedColumnsOf(marks).width;
}

/** A row's codes taken over from earlier marks, with how many cells they mark. */
interface Kept {
  readonly codes: Uint8Array;
  readonly count: number;
}

/** Marks taken earlier, for new marks to take over the rows that are as they were. */
export interface EarlierMarks {
  readonly marks: CellMarks;
  readonly problems: readonly ChartProblem[];
  /** The row a row was before, when its cells are as they were then; -1 otherwise. */
  sourceRow(row: number): number;
}

/**
 * (row, column) to severity for every column of every problem's range that holds a stitch or
 * lies at or past the row's content width; empty and continuation cells inside a row stay
 * unmarked. Where ranges overlap, the later problem wins. Held as one small code list per
 * marked row rather than an entry per cell (a chart with a problem on every row marks
 * millions of cells); read-only. A row's marks follow from its cells and its own problems
 * alone, so given earlier marks, a row whose cells and problems are as they were takes its
 * earlier codes over (after rows moved, from where it was).
 */
export class CellMarks extends Map<number, ProblemSeverity> {
  private readonly rows = new Map<number, Uint8Array>();
  private readonly rowCounts = new Map<number, number>();
  private count = 0;
  private columns: MarkedColumns | undefined;

  constructor(chart: MarksChart, problems: readonly ChartProblem[], earlier?: EarlierMarks) {
    super();
    const byRow = problemsByRow(problems, chart.numRows);
    const earlierByRow = earlier === undefined ? undefined : problemsByRow(earlier.problems, Infinity);
    // Every row's codes live in one buffer of this list's own: a small array each would cost
    // more to make than to fill, and codes kept from earlier marks are copied rather than
    // shared, so that no list holds on to the buffers of those before it.
    const planned: { row: number; own: readonly ChartProblem[]; length: number; width: number; kept?: Kept }[] = [];
    let total = 0;
    for (const [row, own] of byRow) {
      const source = earlier === undefined ? -1 : earlier.sourceRow(row);
      if (source >= 0 && marksAlike(own, earlierByRow!.get(source))) {
        const codes = earlier!.marks.rows.get(source);
        if (codes === undefined) continue;
        const kept = { codes, count: earlier!.marks.rowCounts.get(source)! };
        planned.push({ row, own, length: codes.length, width: 0, kept });
        total += codes.length;
        continue;
      }
      const width = chart.getRowWidth(row);
      const length = codesLength(own, width);
      if (length === 0) continue;
      planned.push({ row, own, length, width });
      total += length;
    }
    const buffer = new Uint8Array(total);
    let at = 0;
    for (const { row, own, length, width, kept } of planned) {
      const codes = buffer.subarray(at, at + length);
      at += length;
      if (kept !== undefined) {
        codes.set(kept.codes);
        this.keepRow(row, codes, kept.count);
      } else this.markRow(chart, row, own, width, codes);
    }
  }

  private keepRow(row: number, codes: Uint8Array, count: number): void {
    this.rows.set(row, codes);
    this.rowCounts.set(row, count);
    this.count += count;
  }

  /** Writes a row's marks into its codes (as long as codesLength says). */
  private markRow(
    chart: MarksChart,
    row: number,
    problems: readonly ChartProblem[],
    width: number,
    codes: Uint8Array,
  ): void {
    const cells = chart.cells?.[row];
    let count = 0;
    for (const problem of problems) {
      const first = Math.max(0, problem.fromCol);
      const last = Math.min(problem.toCol, MARK_STRIDE - 1);
      if (last < first) continue;
      const code = SEVERITIES.indexOf(problem.severity) + 1;
      for (let col = first; col <= last; col++) {
        if (col < width && (cells?.[col] ?? chart.getCell(col, row)).type !== 'stitch') continue;
        if (codes[col] === 0) count++;
        codes[col] = code;
      }
    }
    this.keepRow(row, codes, count);
  }

  /** The rows whose marks differ from another's (rows kept over from each other are alike). */
  rowsDifferingFrom(other: CellMarks): number[] {
    const rows: number[] = [];
    for (const [row, codes] of this.rows) if (!codesAlike(codes, other.rows.get(row))) rows.push(row);
    for (const [row, codes] of other.rows) if (!this.rows.has(row) && !codesAlike(codes, undefined)) rows.push(row);
    return rows;
  }

  /** A row's mark code by column (0 for none, else 1 + the index in MARK_SEVERITIES); the
   *  columns past its end are unmarked. Read-only. */
  rowCodes(row: number): Uint8Array | undefined {
    return this.rows.get(row);
  }

  /** One past the rightmost marked column of any row. */
  markedWidth(): number {
    if (this.columns !== undefined) return this.columns.width;
    let width = 0;
    for (const codes of this.rows.values()) {
      let end = codes.length;
      while (end > width && codes[end - 1] === 0) end--;
      width = Math.max(width, end);
    }
    return width;
  }

  /** Each marked row's columns and the width they reach, from the rows' codes: a full
   *  chart's marks would otherwise be walked a key at a time by every picture of them. */
  markedColumns(): MarkedColumns {
    if (this.columns !== undefined) return this.columns;
    const rows = new Map<number, number[]>();
    let width = 0;
    for (const [row, codes] of this.rows) {
      const cols: number[] = [];
      for (let col = 0; col < codes.length; col++) if (codes[col] !== 0) cols.push(col);
      if (cols.length === 0) continue;
      rows.set(row, cols);
      width = Math.max(width, cols[cols.length - 1]! + 1);
    }
    return (this.columns = { rows, width });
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
export function problemCellMarks(chart: MarksChart, problems: readonly ChartProblem[]): Map<number, ProblemSeverity> {
  return new CellMarks(chart, problems);
}

/** The problems of each row in the chart, in their order. */
function problemsByRow(problems: readonly ChartProblem[], numRows: number): Map<number, ChartProblem[]> {
  const byRow = new Map<number, ChartProblem[]>();
  for (const problem of problems) {
    const { row } = problem;
    if (!(Number.isInteger(row) && row >= 0 && row < numRows)) continue;
    const own = byRow.get(row);
    if (own === undefined) byRow.set(row, [problem]);
    else own.push(problem);
  }
  return byRow;
}

/** How many codes a row's marks need: its width and every column its problems reach, or 0
 *  when no problem reaches a column. */
function codesLength(problems: readonly ChartProblem[], width: number): number {
  let length = 0;
  for (const problem of problems) {
    const first = Math.max(0, problem.fromCol);
    const last = Math.min(problem.toCol, MARK_STRIDE - 1);
    if (last >= first) length = Math.max(length, last + 1, width);
  }
  return length;
}

/** Whether two rows' problems mark the same columns the same way. */
function marksAlike(a: readonly ChartProblem[], b: readonly ChartProblem[] | undefined): boolean {
  if (b === undefined || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const [x, y] = [a[i]!, b[i]!];
    if (x.fromCol !== y.fromCol || x.toCol !== y.toCol || x.severity !== y.severity) return false;
  }
  return true;
}

function codesAlike(a: Uint8Array, b: Uint8Array | undefined): boolean {
  if (a === b) return true;
  const length = Math.max(a.length, b?.length ?? 0);
  for (let i = 0; i < length; i++) if ((a[i] ?? 0) !== (b?.[i] ?? 0)) return false;
  return true;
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
