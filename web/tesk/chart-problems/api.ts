// The chart problems engine's public surface: import from this file only. The engine walks a
// chart's rows from the loops each row leaves and reports every place the chart cannot be
// knitted; it is pure and stateless. ChartProblemsService installs it in a chart state and
// serves what the canvas, the badge and the written instructions read of its result.
export { CHART_PROBLEMS_STRINGS_EN } from './problem-strings-en.ts';
export { problemBadgeLabel, problemText, problemText as chartProblemText, type ProblemI18n } from './problem-text.ts';
export {
  chartProblemsReport,
  computeChartProblems,
  yarnOverDepthKey,
  type ChartProblemsReport,
  type ProblemsChart,
} from './chart-problems.ts';
export {
  CellMarks,
  SEVERITY_COLORS,
  cellMarkKey,
  groupProblemsByRow,
  problemCellMarks,
  markedColumnsOf,
  marksWidth,
  MARK_SEVERITIES,
  type EarlierMarks,
  type ProblemGroup,
} from './problem-marks.ts';
export { ChartProblemsService } from './problems-service.ts';
