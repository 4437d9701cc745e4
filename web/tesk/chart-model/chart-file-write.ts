// Writing the chart as its version 5 record. The record shares nothing with the chart: cells,
// yarn models and repeat spans are copied, so later edits never change a written record.
import type { ChartCell, RepeatGroup, Yarn } from './chart-types.ts';
import type { ChartFileRepeatGroup, ChartFileV5, ChartFileYarn, FileCell } from './chart-file-format.ts';
import type { TeskChartStateImpl } from './chart-state.ts';

function fileCell(cell: ChartCell): FileCell {
  switch (cell.type) {
    case 'stitch':
      return { s: cell.stitchId, y: cell.yarnId };
    case 'continuation':
      return { c: [cell.anchorCol, cell.anchorRow] };
    default:
      return {};
  }
}

function fileYarn(yarn: Yarn): ChartFileYarn {
  const fibers = yarn.model.fibers.map((f) => ({ fiber: f.fiber, percentage: f.percentage }));
  return { id: yarn.id, name: yarn.name, color: yarn.color, model: { ...yarn.model, fibers } };
}

function fileGroup(group: RepeatGroup): ChartFileRepeatGroup {
  const rows: Record<string, { startCol: number; endCol: number }> = {};
  for (const [key, span] of Object.entries(group.rows)) rows[key] = { startCol: span.startCol, endCol: span.endCol };
  return { id: group.id, rows, repeatCount: group.repeatCount };
}

/** The chart as a version 5 record, stamped with the time of writing. */
export function serializeChart(chart: TeskChartStateImpl, now: Date): ChartFileV5 {
  const record: Record<string, unknown> = {
    version: 5,
    meta: { title: chart.meta.title, createdAt: chart.meta.createdAt, updatedAt: now.toISOString() },
  };
  if (chart.thumbnail !== undefined) record.thumbnail = chart.thumbnail;
  if (chart.customStitches !== undefined) record.customStitches = chart.customStitches;
  const consumed = chart.castOnConsumed();
  record.castOnWidth = consumed !== 0 ? consumed : chart.castOnWidth;
  const { stitchesPerUnit, rowsPerUnit, unit } = chart.gauge;
  record.gauge = { stitchesPerUnit, rowsPerUnit, unit };
  record.rows = chart.cells.map((row) => row.map(fileCell));
  record.yarns = chart.yarns.map(fileYarn);
  record.repeatGroups = chart.repeatGroups.map(fileGroup);
  record.knittingMode = chart.knittingMode;
  if (chart.knittingMode === 'round' && chart.roundForm !== null) record.roundForm = chart.roundForm;
  return record as unknown as ChartFileV5;
}
