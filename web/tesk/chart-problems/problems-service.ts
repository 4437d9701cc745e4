// The problems service: the engine the chart state computes its problem list with, and
// everything read from that list (row groups, cell marks, yarn-over depths, texts in the
// user's language), each computed once per problem list. One service per chart state; page
// thread only.
import type {
  ChartProblem,
  ChartProblemsEngine,
  ChartProblemsStepsEngine,
  ProblemSeverity,
} from '../chart-model/api.ts';
import { chartHasTurns } from '../chart-model/api.ts';
import {
  chartProblemsMemo,
  chartProblemsReport,
  chartProblemsSteps,
  walkedRows,
  type ProblemsMemo,
  type ChartProblemsReport,
  type ProblemsChart,
  type WalkedRow,
} from './chart-problems.ts';
import { groupProblemsByRow, problemCellMarks, type ProblemGroup } from './problem-marks.ts';
import { problemBadgeLabel, problemText, type ProblemI18n } from './problem-text.ts';

/** A chart that computes and caches its own problem list (the chart state). */
export interface ProblemsSource extends ProblemsChart {
  chartProblems(): readonly ChartProblem[];
}

interface ListEntry {
  readonly chart: ProblemsSource;
  readonly list: readonly ChartProblem[];
  readonly yarnOverDepths: ReadonlyMap<number, number>;
  groups?: readonly ProblemGroup[];
  marks?: ReadonlyMap<number, ProblemSeverity>;
}

export class ChartProblemsService {
  /** Install as the chart state's `problems` hook: the walk then runs once per change, and
   *  the depths it finds on the way are kept for the same list. */
  readonly engine: ChartProblemsEngine = (chart) => this.walk(chart).problems;
  /** The same walk in steps, for the chart state to spread over several tasks; the walk it
   *  resumes from is taken over only once the steps are done. */
  readonly engineSteps: ChartProblemsStepsEngine = (chart) => this.walkSteps(chart);

  private lastWalk: { chart: ProblemsChart; report: ChartProblemsReport } | undefined;
  /** The last walk, kept to be brought up to date after an edit rather than done again. */
  private memo: ProblemsMemo | undefined;
  private entry: ListEntry | undefined;

  problems(chart: ProblemsSource): readonly ChartProblem[] {
    return this.current(chart).list;
  }

  /** Problems grouped by row, for the badge's count and its list. */
  groups(chart: ProblemsSource): readonly ProblemGroup[] {
    const entry = this.current(chart);
    return (entry.groups ??= groupProblemsByRow(entry.list));
  }

  /** (row x 65536 + column) to severity, for the canvas. */
  cellMarks(chart: ProblemsSource): ReadonlyMap<number, ProblemSeverity> {
    const entry = this.current(chart);
    return (entry.marks ??= problemCellMarks(chart, entry.list));
  }

  /** (row x 65536 + column) to the most yarn overs below each stitch, for the instruction
   *  generator; empty while the repeats have problems. */
  yarnOverDepths(chart: ProblemsSource): ReadonlyMap<number, number> {
    return this.current(chart).yarnOverDepths;
  }

  hasTurns(chart: ProblemsSource): boolean {
    return chartHasTurns(chart);
  }

  walkedRows(chart: ProblemsSource): WalkedRow[] {
    return walkedRows(chart);
  }

  /** A problem's text in the user's language. */
  message(problem: ChartProblem, chart: ProblemsSource, i18n: ProblemI18n): string {
    return problemText(problem.text, chart, i18n);
  }

  /** The badge's accessible label: how many rows (rounds in the round) need attention. */
  badgeLabel(chart: ProblemsSource, i18n: ProblemI18n): string {
    return problemBadgeLabel(this.groups(chart).length, chart.knittingMode === 'round', i18n);
  }

  private walk(chart: ProblemsChart): ChartProblemsReport {
    return this.keep(chart, chartProblemsMemo(chart, this.memo));
  }

  private *walkSteps(chart: ProblemsChart): Generator<void, readonly ChartProblem[], void> {
    return this.keep(chart, yield* chartProblemsSteps(chart, this.memo)).problems;
  }

  private keep(chart: ProblemsChart, memo: ProblemsMemo): ChartProblemsReport {
    this.memo = memo;
    this.lastWalk = { chart, report: memo.report };
    return memo.report;
  }

  /** The entry of the chart's current list. Asking the chart for its list re-runs the engine
   *  after a change, so a list this service made comes with the depths of the same walk. */
  private current(chart: ProblemsSource): ListEntry {
    const list = chart.chartProblems();
    if (this.entry?.chart === chart && this.entry.list === list) return this.entry;
    const walked =
      this.lastWalk?.chart === chart && this.lastWalk.report.problems === list
        ? this.lastWalk.report
        : chartProblemsReport(chart);
    this.entry = { chart, list, yarnOverDepths: walked.yarnOverDepths };
    return this.entry;
  }
}
