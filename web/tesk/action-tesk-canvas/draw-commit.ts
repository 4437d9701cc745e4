// tesk.draw.commit run as a command: a replayed log is outside input, so the whole commit is
// checked against the chart it would leave before a single cell is written.
import {
  CHART_LIMITS,
  EMPTY_CELL,
  continuationCell,
  resolveStitch,
  stitchCell,
  type ChartCell,
  type TeskChartStateImpl,
} from '../chart-model/api.ts';

const TAG = 'tesk.draw.commit';

export interface DrawCommitCell {
  col: number;
  row: number;
  cell: ChartCell;
}

export type DrawCommitChart = Pick<
  TeskChartStateImpl,
  'numRows' | 'yarns' | 'stitchLibrary' | 'getCell' | 'getRowWidth' | 'setCellRaw' | 'batch'
>;

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

function readCell(value: unknown): ChartCell | null {
  if (!isRecord(value)) return null;
  if (value.type === 'no-stitch') return EMPTY_CELL;
  if (value.type === 'stitch' && typeof value.stitchId === 'string' && typeof value.yarnId === 'string') {
    return stitchCell(value.stitchId, value.yarnId);
  }
  if (value.type === 'continuation' && Number.isInteger(value.anchorCol) && Number.isInteger(value.anchorRow)) {
    return continuationCell(value.anchorCol as number, value.anchorRow as number);
  }
  return null;
}

/** The commit's cells, checked; throws naming the first bad cell. */
export function checkDrawCommit(args: unknown, chart: DrawCommitChart): DrawCommitCell[] {
  const list = isRecord(args) ? args.cells : undefined;
  if (!Array.isArray(list)) throw new Error(`${TAG}: args.cells required`);
  const limit = CHART_LIMITS.maxColumns * CHART_LIMITS.maxRows;
  if (list.length > limit) throw new Error(`${TAG}: ${list.length} cells is more than a chart holds (${limit})`);
  const yarns = new Set(chart.yarns.map((yarn) => yarn.id));
  const widths = new Map<string, number>();
  const widthOf = (stitchId: string): number | undefined => {
    if (!widths.has(stitchId)) {
      const definition = resolveStitch(stitchId, chart.stitchLibrary);
      if (definition !== undefined) widths.set(stitchId, Math.max(1, definition.width));
      else return undefined;
    }
    return widths.get(stitchId);
  };
  const cells: DrawCommitCell[] = [];
  const byRow = new Map<number, Map<number, ChartCell>>();
  for (let i = 0; i < list.length; i++) {
    const entry: unknown = list[i];
    const where = `cells[${i}]`;
    if (!isRecord(entry)) throw new Error(`${TAG}: ${where} is not a {col, row, cell} entry`);
    const { col, row } = entry;
    if (!Number.isInteger(col) || (col as number) < 0 || (col as number) >= CHART_LIMITS.maxColumns) {
      throw new Error(`${TAG}: ${where} has column ${String(col)}; a column is a whole number from 0 to 999`);
    }
    if (!Number.isInteger(row) || (row as number) < 0 || (row as number) >= chart.numRows) {
      throw new Error(`${TAG}: ${where} has row ${String(row)}, which is not a row of this chart`);
    }
    const cell = readCell(entry.cell);
    if (cell === null) throw new Error(`${TAG}: ${where} is not a stitch, continuation or no-stitch cell`);
    if (cell.type === 'stitch') {
      if (widthOf(cell.stitchId) === undefined)
        throw new Error(`${TAG}: ${where} has unknown stitch '${cell.stitchId}'`);
      if (!yarns.has(cell.yarnId)) {
        throw new Error(`${TAG}: unknown yarn '${cell.yarnId}' — the recording's yarn does not exist in this document`);
      }
    }
    const c = { col: col as number, row: row as number, cell };
    cells.push(c);
    let overlay = byRow.get(c.row);
    if (overlay === undefined) byRow.set(c.row, (overlay = new Map()));
    overlay.set(c.col, cell);
  }
  // Wide stitches stay whole on every row the commit touches, as it would leave them.
  for (const [row, overlay] of [...byRow].sort((a, b) => a[0] - b[0])) {
    let end = chart.getRowWidth(row);
    for (const col of overlay.keys()) end = Math.max(end, col + 1);
    const at = (col: number): ChartCell => overlay.get(col) ?? chart.getCell(col, row);
    const bad = (col: number, why: string) =>
      new Error(`${TAG}: the cell at column ${col}, row ${row} ${why}; nothing was written`);
    for (let col = 0; col < end; col++) {
      const cell = at(col);
      if (cell.type === 'stitch') {
        const width = widthOf(cell.stitchId) ?? 1;
        if (col + width > CHART_LIMITS.maxColumns)
          throw bad(col, `holds a stitch ${width} wide that passes column 999`);
        for (let k = 1; k < width; k++) {
          const next = at(col + k);
          if (next.type !== 'continuation' || next.anchorCol !== col || next.anchorRow !== row) {
            throw bad(col + k, `must continue the ${width}-wide stitch '${cell.stitchId}' at column ${col}`);
          }
        }
        col += width - 1;
      } else if (cell.type === 'continuation') {
        throw bad(col, 'is a continuation that no stitch covers');
      }
    }
  }
  return cells;
}

/** Checks, then writes every cell as it is in one chart batch. */
export function applyDrawCommit(args: unknown, chart: DrawCommitChart): number {
  const cells = checkDrawCommit(args, chart);
  chart.batch(() => {
    for (const { col, row, cell } of cells) chart.setCellRaw(col, row, cell);
  });
  return cells.length;
}
