// The chart changes behind the structure and repeat commands, shared by their handlers and by
// the canvas's structure gestures so that a replayed gesture does what the gesture did. Each
// runs in one chart batch; a change past the chart's limits does nothing.
import { CHART_LIMITS } from './chart-types.ts';
import type { ChartEditor } from './chart-access.ts';

/** The indices of [start, end] (either order) that exist among `total`, never all of them:
 *  an end past the last counts to the last, a start past it gives nothing. */
export function existingRangeCount(start: number, end: number, total: number): { from: number; count: number } {
  const from = Math.min(start, end);
  const to = Math.min(Math.max(start, end), total - 1);
  return { from, count: Math.max(0, Math.min(to - from + 1, total - 1)) };
}

/** count blank rows at row gap gapIndex (the boundary below row gapIndex). */
export function insertRowsAtGap(chart: ChartEditor, gapIndex: number, count: number): void {
  if (gapIndex < 0 || gapIndex > chart.numRows) throw new Error(`insertRow index out of bounds: ${gapIndex}`);
  if (chart.numRows + count > CHART_LIMITS.maxRows) return;
  chart.batch(() => {
    for (let k = 0; k < count; k++) chart.insertRow(gapIndex);
  });
}

/** count blank columns at column gap gapIndex (the boundary left of column gapIndex). */
export function insertColumnsAtGap(chart: ChartEditor, gapIndex: number, count: number): void {
  if (gapIndex < 0) throw new Error(`insertColumn: negative index ${gapIndex}`);
  if (chart.numStitches + count > CHART_LIMITS.maxColumns) return;
  chart.batch(() => {
    for (let k = 0; k < count; k++) chart.insertColumn(gapIndex);
  });
}

/** The rows or columns a range deletion took out: `count` of them from `first`. */
export interface DeletedRange {
  readonly first: number;
  readonly count: number;
}

function deleteRange(total: number, start: number, end: number, deleteOne: (index: number) => void): DeletedRange {
  const { from, count } = existingRangeCount(start, end, total);
  if (from < 0 || count <= 0) return { first: Math.max(0, from), count: 0 };
  for (let k = 0; k < count; k++) deleteOne(from);
  return { first: from, count };
}

/** Rows start..end (either order), never the last row. */
export function deleteRowRange(chart: ChartEditor, startIndex: number, endIndex: number): DeletedRange {
  return chart.batch(() => deleteRange(chart.numRows, startIndex, endIndex, (i) => chart.deleteRow(i)));
}

/** Columns start..end (either order), never the last column. */
export function deleteColumnRange(chart: ChartEditor, startIndex: number, endIndex: number): DeletedRange {
  return chart.batch(() => deleteRange(chart.numStitches, startIndex, endIndex, (i) => chart.deleteColumn(i)));
}

/** A row's span into the first repeat group, or into a new group at the shared multiplier. */
export function addRowRepeat(chart: ChartEditor, row: number, startCol: number, endCol: number): void {
  const group = chart.repeatGroups[0];
  if (group !== undefined) chart.setRowRepeat(group.id, row, startCol, endCol);
  else chart.addRepeatGroup({ repeatCount: chart.repeatMultiplier, rows: { [row]: { startCol, endCol } } });
}
