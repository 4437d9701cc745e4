// The problems of a chart: the repeat analysis first (its issues alone, when there are any),
// else the loop-flow walk over the chart with its repeats written out, every problem mapped
// back to the chart's own columns. One walk also yields the yarn-over depths the written
// instructions read.
import {
  analyzeRepeats,
  chartRowLabels,
  chartRowTurns,
  contentWidth,
  expandRepeats,
  expandedToSourceColumn,
  followRowEdits,
  type ChartCell,
  type ChartProblem,
  type ChartWithLibrary,
  type ExpandedChart,
  type RowEdit,
  type RowLabel,
  type RoundForm,
} from '../chart-model/api.ts';
import { finishSteps, walkLoopsSteps, type WalkRecord, type WalkResume } from './loop-walk.ts';
import { englishProblemMessage } from './problem-text.ts';

/** What the engine reads of a chart; the chart state offers all of it. */
export interface ProblemsChart extends ChartWithLibrary {
  readonly roundForm: RoundForm | null;
  /** The rows themselves, when the chart can hand them out (saves a call per cell). */
  readonly cells?: readonly (readonly ChartCell[])[];
  /** A chart that counts its changes and tells which rows' cells changed lets a walk resume
   *  after an edit instead of starting over. */
  readonly revision?: number;
  readonly customStitches?: unknown;
  rowsWithCellChangesSince?(revision: number): ReadonlySet<number> | null;
  /** The same with row inserts and deletes told too, in order. */
  rowEditsSince?(revision: number): readonly RowEdit[] | null;
}

/** A report with what it takes to bring it up to date after an edit. */
export interface ProblemsMemo {
  readonly chart: ProblemsChart;
  readonly revision: number;
  readonly knittingMode: string;
  readonly roundForm: RoundForm | null;
  readonly customStitches: unknown;
  readonly record: WalkRecord;
  readonly report: ChartProblemsReport;
}

export interface ChartProblemsReport {
  readonly problems: readonly ChartProblem[];
  /** (row x 65536 + column) to the most yarn overs on a loop the stitch there works, for
   *  stitches of rows whose loops line up; a stitch working no yarn over is absent (0). */
  readonly yarnOverDepths: ReadonlyMap<number, number>;
}

const DEPTH_STRIDE = 65536;

export function yarnOverDepthKey(row: number, col: number): number {
  return row * DEPTH_STRIDE + col;
}

function compactRows(chart: ProblemsChart): { rows: readonly (readonly ChartCell[])[]; widths: number[] } {
  const rows: (readonly ChartCell[])[] = [];
  const widths: number[] = [];
  for (let r = 0; r < chart.numRows; r++) {
    const stored = chart.cells?.[r];
    if (stored !== undefined) {
      rows.push(stored);
      widths.push(contentWidth(stored));
    } else {
      const width = chart.getRowWidth(r);
      rows.push(Array.from({ length: width }, (_, c) => chart.getCell(c, r)));
      widths.push(width);
    }
  }
  return { rows, widths };
}

/** Every problem of a chart and its yarn-over depths. Raises for a chart whose construction
 *  is inconsistent (round without a valid round form, flat with one). */
export function chartProblemsReport(chart: ProblemsChart): ChartProblemsReport {
  return chartProblemsMemo(chart).report;
}

/** The walk's resumption after edits of cells and of whole rows, or undefined when it must
 *  start over. */
function resumption(chart: ProblemsChart, memo: ProblemsMemo | undefined): WalkResume | 'unchanged' | undefined {
  if (memo === undefined || memo.chart !== chart || chart.revision === undefined || memo.record.numRows < 0) {
    return undefined;
  }
  if (
    memo.knittingMode !== chart.knittingMode ||
    memo.roundForm !== chart.roundForm ||
    memo.customStitches !== chart.customStitches
  ) {
    return undefined;
  }
  if (chart.rowEditsSince !== undefined) {
    const edits = chart.rowEditsSince(memo.revision);
    if (edits === null) return undefined;
    if (edits.length === 0) return 'unchanged';
    const followed = followRowEdits(edits, memo.record.numRows);
    if (followed === undefined || followed.numRows !== chart.numRows) return undefined;
    const { firstChangedRow, lastChangedRow, moves } = followed;
    return { record: memo.record, firstChangedRow, lastChangedRow, moves };
  }
  if (memo.record.numRows !== chart.numRows) return undefined;
  const changed = chart.rowsWithCellChangesSince?.(memo.revision) ?? null;
  if (changed === null) return undefined;
  if (changed.size === 0) return 'unchanged';
  let first = Number.POSITIVE_INFINITY;
  let last = Number.NEGATIVE_INFINITY;
  for (const row of changed) {
    first = Math.min(first, row);
    last = Math.max(last, row);
  }
  return { record: memo.record, firstChangedRow: first, lastChangedRow: last };
}

/**
 * The report, and the memo to bring it up to date with: given the memo of an earlier report of
 * the same chart, a chart without repeats whose edits since touched only cells is walked again
 * from the kept walk state under the first changed row, and only as far as the walk goes
 * otherwise than before.
 */
export function chartProblemsMemo(chart: ProblemsChart, earlier?: ProblemsMemo): ProblemsMemo {
  return finishSteps(chartProblemsSteps(chart, earlier));
}

/** chartProblemsMemo in steps, pausing between rows of the walk; the chart must not change
 *  while it is paused (a caller drops the steps on a change and starts afresh). */
export function* chartProblemsSteps(chart: ProblemsChart, earlier?: ProblemsMemo): Generator<void, ProblemsMemo, void> {
  const revision = chart.revision ?? -1;
  const plain = chart.repeatGroups.length === 0;
  const resume = plain ? resumption(chart, earlier) : undefined;
  if (resume === 'unchanged' && earlier !== undefined) return { ...earlier, revision };
  const memoOf = (record: WalkRecord, report: ChartProblemsReport): ProblemsMemo => ({
    chart,
    revision,
    knittingMode: chart.knittingMode,
    roundForm: chart.roundForm,
    customStitches: chart.customStitches,
    record,
    report,
  });
  const analysis = analyzeRepeats(chart);
  if (analysis.issues.length > 0) {
    const problems = analysis.issues.map(
      (issue): ChartProblem => ({
        row: issue.row,
        fromCol: issue.fromCol,
        toCol: issue.toCol,
        severity: 'placement',
        text: issue.text,
        message: englishProblemMessage(issue.text),
      }),
    );
    const record = { numRows: -1, checkpoints: [], reported: [], told: new Int32Array(0), toldCount: 0 };
    return memoOf(record, { problems, yarnOverDepths: new Map() });
  }
  const expanded: ExpandedChart | undefined = analysis.spans.some((s) => s !== undefined)
    ? expandRepeats(chart, analysis)
    : undefined;
  const { rows, widths } =
    expanded === undefined
      ? compactRows(chart)
      : { rows: expanded.rows, widths: expanded.rows.map((row) => row.length) };
  const toCompact = (row: number, col: number): number =>
    expanded === undefined ? col : expandedToSourceColumn(expanded, row, col);

  yield;
  const walked = yield* walkLoopsSteps(
    {
      rows,
      widths,
      knittingMode: chart.knittingMode,
      roundForm: chart.roundForm,
      library: chart.stitchLibrary,
    },
    expanded === undefined && resume !== 'unchanged' ? resume : undefined,
  );
  const depths = new YarnOverDepths(walked.record.told, walked.record.toldCount, toCompact);
  const problems = expanded === undefined ? walked.problems : walked.problems.map((p) => compactProblem(p, toCompact));
  return memoOf(expanded === undefined ? walked.record : { ...walked.record, numRows: -1 }, {
    problems,
    yarnOverDepths: depths,
  });
}

/** Yarn-over depths as the walk told them (row, column, depth in its record), put in a map
 *  when first read: every edit and every import walks the chart, but only the written
 *  instructions read the depths. A key told twice (repeat copies of one column) keeps its
 *  largest depth. */
class YarnOverDepths implements ReadonlyMap<number, number> {
  private made: Map<number, number> | undefined;

  constructor(
    private told: Int32Array,
    private readonly count: number,
    private readonly toCompact: (row: number, col: number) => number,
  ) {}

  private get map(): Map<number, number> {
    if (this.made === undefined) {
      const map = new Map<number, number>();
      const told = this.told;
      for (let i = 0; i < this.count; i += 3) {
        const row = told[i]!;
        const key = yarnOverDepthKey(row, this.toCompact(row, told[i + 1]!));
        map.set(key, Math.max(told[i + 2]!, map.get(key) ?? 0));
      }
      this.made = map;
      this.told = new Int32Array(0);
    }
    return this.made;
  }

  get size(): number {
    return this.map.size;
  }
  get(key: number): number | undefined {
    return this.map.get(key);
  }
  has(key: number): boolean {
    return this.map.has(key);
  }
  forEach(fn: (value: number, key: number, map: ReadonlyMap<number, number>) => void, self?: unknown): void {
    this.map.forEach((value, key) => fn.call(self, value, key, this));
  }
  entries(): MapIterator<[number, number]> {
    return this.map.entries();
  }
  keys(): MapIterator<number> {
    return this.map.keys();
  }
  values(): MapIterator<number> {
    return this.map.values();
  }
  [Symbol.iterator](): MapIterator<[number, number]> {
    return this.map[Symbol.iterator]();
  }
}

/** A problem's column range as the least and greatest chart column among the expanded
 *  columns it covers. */
function compactProblem(problem: ChartProblem, toCompact: (row: number, col: number) => number): ChartProblem {
  let from = Number.POSITIVE_INFINITY;
  let to = Number.NEGATIVE_INFINITY;
  for (let col = problem.fromCol; col <= problem.toCol; col++) {
    const compact = toCompact(problem.row, col);
    from = Math.min(from, compact);
    to = Math.max(to, compact);
  }
  if (from === problem.fromCol && to === problem.toCol) return problem;
  return { ...problem, fromCol: from, toCol: to };
}

/** The problem list; the chart state's `problems` hook. */
export function computeChartProblems(chart: ProblemsChart): readonly ChartProblem[] {
  return chartProblemsReport(chart).problems;
}

export interface WalkedRow extends RowLabel {
  readonly hasTurn: boolean;
}

/** Each row's working side, course number and letter, and whether it holds a turn symbol. */
export function walkedRows(
  chart: Pick<ProblemsChart, 'numRows' | 'knittingMode' | 'getRowWidth' | 'getCell'>,
): WalkedRow[] {
  const turns = chartRowTurns(chart);
  return chartRowLabels(chart).map((label, row) => ({ ...label, hasTurn: turns[row]! }));
}
