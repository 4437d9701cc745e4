// Writing the chart as its version 5 record. The record shares nothing with the chart: cells,
// yarn models and repeat spans are copied, so later edits never change a written record.
import type { ChartCell, RepeatGroup, Yarn } from './chart-types.ts';
import type { ChartFileRepeatGroup, ChartFileV5, ChartFileYarn, FileCell } from './chart-file-format.ts';
import type { TeskChartStateImpl } from './chart-state.ts';
import { cellRowsJson, type JsonPart } from './cell-rows-json.ts';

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
  return recordWithRows(
    chart,
    now,
    chart.cells.map((row) => row.map(fileCell)),
  ) as unknown as ChartFileV5;
}

/**
 * The text JSON.stringify gives for serializeChart's record, without building the record's
 * cells: a full chart holds two million of them, but only a few distinct ones (cells are shared
 * per stitch and yarn), so each distinct stitch cell's text is made once and rows are joined.
 */
export function serializeChartJson(chart: TeskChartStateImpl, now: Date): string {
  const texts = new Map<ChartCell, string>();
  const cellText = (cell: ChartCell): string => {
    if (cell.type === 'continuation') return `{"c":${JSON.stringify([cell.anchorCol, cell.anchorRow])}}`;
    if (cell.type !== 'stitch') return '{}';
    let text = texts.get(cell);
    if (text === undefined) {
      text = JSON.stringify(fileCell(cell));
      texts.set(cell, text);
    }
    return text;
  };
  const rowTexts = chart.cells.map((row) => {
    const parts = new Array<string>(row.length);
    for (let c = 0; c < row.length; c++) parts[c] = cellText(row[c]!);
    return `[${parts.join(',')}]`;
  });
  const fields: string[] = [];
  for (const [key, value] of Object.entries(recordWithRows(chart, now, null))) {
    const text = key === 'rows' ? `[${rowTexts.join(',')}]` : JSON.stringify(value);
    // JSON.stringify leaves out members whose value has no JSON form.
    if (text !== undefined) fields.push(`${JSON.stringify(key)}:${text}`);
  }
  return `{${fields.join(',')}}`;
}

/**
 * serializeChartJson's text as parts, its rows written from the chart's capture (typed arrays,
 * kept up to date by the chart) so that a worker can write them: the page makes no cell text.
 */
export function serializeChartJsonParts(chart: TeskChartStateImpl, now: Date): JsonPart[] {
  const parts: JsonPart[] = [];
  let text = '{';
  for (const [key, value] of Object.entries(recordWithRows(chart, now, null))) {
    if (key === 'rows') {
      parts.push(`${text}${text === '{' ? '' : ','}"rows":[`, cellRowsJson(chart.capture().cells));
      text = ']';
      continue;
    }
    const valueText = JSON.stringify(value) as string | undefined;
    if (valueText !== undefined) text += `${text === '{' ? '' : ','}${JSON.stringify(key)}:${valueText}`;
  }
  parts.push(`${text}}`);
  return parts;
}

function recordWithRows(chart: TeskChartStateImpl, now: Date, rows: unknown): Record<string, unknown> {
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
  record.rows = rows;
  record.yarns = chart.yarns.map(fileYarn);
  record.repeatGroups = chart.repeatGroups.map(fileGroup);
  record.knittingMode = chart.knittingMode;
  if (chart.knittingMode === 'round' && chart.roundForm !== null) record.roundForm = chart.roundForm;
  return record;
}
