// Pure pieces of the canvas selection: its rectangles, how one region write lands on the chart
// by affect, the repeat spans carried with a lifted region and how a region transfer moves
// them. The canvas element (selection-controller.ts) joins them to the edit history.
import {
  CHART_LIMITS,
  EMPTY_CELL,
  NO_STITCH,
  stitchCell,
  type Affect,
  type CellSource,
  type CellWrite,
  type ChartCell,
  type Rect,
  type RepeatGroup,
  type StitchCell,
} from '../chart-model/api.ts';

export interface GridCell {
  col: number;
  row: number;
}

/** Two corner cells in any order; the value the undo history keeps. */
export interface SelectionSnapshot {
  readonly start: GridCell;
  readonly end: GridCell;
}

/** A repeat span lifted with a region, relative to the region's corner. */
export interface RepeatAttachment {
  sourceGroupId: string;
  repeatCount: number;
  rowOffset: number;
  startCol: number;
  endCol: number;
}

export interface ChartClipboard {
  region: ChartCell[][];
  cols: number;
  rows: number;
  attachments: RepeatAttachment[];
  /** Offsets "col,row" of the cells of wide stitches the copied rectangle cut through: the
   *  region holds blanks there, and a stamp leaves the cells under them as they are. */
  cut: ReadonlySet<string>;
}

export interface RegionTransfer {
  kind: 'cut' | 'move' | 'duplicate' | 'stamp';
  attachments: readonly RepeatAttachment[];
  source: Rect | null;
  target: GridCell | null;
}

/** The chart as the selection reads it. */
export interface SelectionChart {
  readonly numRows: number;
  readonly numStitches: number;
  getRowWidth(row: number): number;
  getCell(col: number, row: number): ChartCell;
}

/** The chart as a region transfer changes its repeat groups. */
export interface RepeatChart {
  readonly numRows: number;
  readonly repeatGroups: readonly RepeatGroup[];
  clearRowRepeat(groupId: string, row: number): void;
  setRowRepeat(groupId: string, row: number, startCol: number, endCol: number): void;
  addRepeatGroup(input: { rows: Record<string, { startCol: number; endCol: number }>; repeatCount?: number }): string;
}

export function sameSnapshot(a: SelectionSnapshot | null, b: SelectionSnapshot | null): boolean {
  if (a === null || b === null) return a === b;
  return (
    a.start.col === b.start.col && a.start.row === b.start.row && a.end.col === b.end.col && a.end.row === b.end.row
  );
}

/** The rectangle both corners span (it may reach outside the chart). */
export function rawRect(selection: SelectionSnapshot): Rect {
  const col = Math.min(selection.start.col, selection.end.col);
  const row = Math.min(selection.start.row, selection.end.row);
  return {
    col,
    row,
    width: Math.max(selection.start.col, selection.end.col) - col + 1,
    height: Math.max(selection.start.row, selection.end.row) - row + 1,
  };
}

/** The raw rectangle with its rows clipped to the chart and its left edge to column 0; its
 *  right edge stays where it is. Null when nothing is left. */
export function effectiveRect(raw: Rect, numRows: number): Rect | null {
  const col = Math.max(0, raw.col);
  const row = Math.max(0, raw.row);
  const right = raw.col + raw.width;
  const top = Math.min(numRows, raw.row + raw.height);
  if (right <= col || top <= row) return null;
  return { col, row, width: right - col, height: top - row };
}

/** Some chart row inside the rectangle has content under its columns. */
export function touchesFabric(raw: Rect, chart: SelectionChart): boolean {
  const top = Math.min(chart.numRows, raw.row + raw.height);
  for (let row = Math.max(0, raw.row); row < top; row++) {
    if (Math.max(0, raw.col) < Math.min(chart.getRowWidth(row), raw.col + raw.width)) return true;
  }
  return false;
}

export function translateRect(rect: Rect, dCol: number, dRow: number): Rect {
  return { ...rect, col: rect.col + dCol, row: rect.row + dRow };
}

export function rectSnapshot(rect: Rect): SelectionSnapshot {
  return {
    start: { col: rect.col, row: rect.row },
    end: { col: rect.col + rect.width - 1, row: rect.row + rect.height - 1 },
  };
}

/** The yarn a cell shows: its own, or its anchor's for a continuation. */
function destinationYarn(chart: SelectionChart, col: number, row: number): string | null {
  const cell = chart.getCell(col, row);
  if (cell.type === 'stitch') return cell.yarnId;
  if (cell.type === 'continuation') {
    const head = chart.getCell(cell.anchorCol, row);
    return head.type === 'stitch' ? head.yarnId : null;
  }
  return null;
}

/** How one region write lands on the chart by affect, or null when it is dropped. Stitch
 *  writes may lie outside the chart (the edit history grows it); continuation writes are
 *  dropped because their anchors rewrite them. */
export function resolveRegionCell(
  write: CellWrite,
  affect: Affect,
  chart: SelectionChart,
  knownYarns?: ReadonlySet<string>,
  fallbackYarn?: string,
): CellWrite | null {
  return regionCellResolver(affect, chart, knownYarns, fallbackYarn)(write.col, write.row, write.cell);
}

/** resolveRegionCell for many cells of one operation: a cell that lands as it was given is
 *  written as that cell, and any other landed stitch is made once per stitch and yarn, so a
 *  whole-chart write makes no cell per position. */
export function regionCellResolver(
  affect: Affect,
  chart: SelectionChart,
  knownYarns?: ReadonlySet<string>,
  fallbackYarn?: string,
): (col: number, row: number, cell: ChartCell) => CellWrite | null {
  const numRows = chart.numRows;
  const made = new Map<string, Map<string, ChartCell>>();
  const landed = (cell: StitchCell, stitchId: string, yarnId: string): ChartCell => {
    if (cell.stitchId === stitchId && cell.yarnId === yarnId) return cell;
    let byYarn = made.get(stitchId);
    if (byYarn === undefined) made.set(stitchId, (byYarn = new Map()));
    let out = byYarn.get(yarnId);
    if (out === undefined) byYarn.set(yarnId, (out = stitchCell(stitchId, yarnId)));
    return out;
  };
  const yarnOf = (yarnId: string) =>
    knownYarns !== undefined && !knownYarns.has(yarnId) && fallbackYarn !== undefined ? fallbackYarn : yarnId;
  return (col, row, cell) => {
    if (cell.type === 'continuation') return null;
    const inside = row >= 0 && row < numRows && col >= 0;
    const onFabric = inside && col < chart.getRowWidth(row);
    if (affect === 'colors') {
      if (cell.type !== 'stitch' || !onFabric) return null;
      const existing = chart.getCell(col, row);
      if (existing.type !== 'stitch') return null;
      return { col, row, cell: landed(cell, existing.stitchId, yarnOf(cell.yarnId)) };
    }
    if (cell.type === 'no-stitch' || cell.stitchId === NO_STITCH)
      return onFabric ? { col, row, cell: EMPTY_CELL } : null;
    let yarn = yarnOf(cell.yarnId);
    if (affect === 'stitches' && inside) yarn = destinationYarn(chart, col, row) ?? yarn;
    return { col, row, cell: landed(cell, cell.stitchId, yarn) };
  };
}

/** Every span of every repeat group lying wholly inside the rectangle, made relative to it. */
export function attachmentsInRect(groups: readonly RepeatGroup[], rect: Rect): RepeatAttachment[] {
  const attachments: RepeatAttachment[] = [];
  for (const group of groups) {
    for (const [key, span] of Object.entries(group.rows)) {
      const row = Number(key);
      if (row < rect.row || row >= rect.row + rect.height) continue;
      if (span.startCol < rect.col || span.endCol > rect.col + rect.width) continue;
      attachments.push({
        sourceGroupId: group.id,
        repeatCount: group.repeatCount,
        rowOffset: row - rect.row,
        startCol: span.startCol - rect.col,
        endCol: span.endCol - rect.col,
      });
    }
  }
  return attachments;
}

/** Moves the spans a transfer carries: cut and move clear them at the source, every kind but
 *  cut sets them at the target (all positions after the chart's growth). */
export function applyRepeatTransfer(
  chart: RepeatChart,
  transfer: RegionTransfer,
  growth: { dCol: number; dRow: number },
): void {
  const { kind, source, target, attachments } = transfer;
  if ((kind === 'cut' || kind === 'move') && source !== null) {
    for (const a of attachments) chart.clearRowRepeat(a.sourceGroupId, source.row + a.rowOffset + growth.dRow);
  }
  if (kind === 'cut') return;
  if (target === null) throw new Error(`${kind} repeat transfer has no target`);
  for (const a of attachments) {
    const row = target.row + a.rowOffset + growth.dRow;
    const startCol = target.col + a.startCol + growth.dCol;
    const endCol = target.col + a.endCol + growth.dCol;
    if (row < 0 || row >= chart.numRows || startCol < 0 || endCol > CHART_LIMITS.maxColumns) continue;
    const groups = chart.repeatGroups;
    const spans = groups.map((g) => g.rows[String(row)]).filter((s) => s !== undefined);
    if (spans.some((s) => s.startCol === startCol && s.endCol === endCol)) continue;
    const first = groups[0];
    if (spans.length === 0 && first !== undefined) {
      chart.setRowRepeat(first.id, row, startCol, endCol);
    } else {
      chart.addRepeatGroup({
        rows: { [String(row)]: { startCol, endCol } },
        repeatCount: first?.repeatCount ?? a.repeatCount,
      });
    }
  }
}

/** Follows each attachment through a transform's source map: kept (re-based) when all its
 *  cells land on one row, side by side; dropped otherwise. */
export function traceAttachments(
  attachments: readonly RepeatAttachment[],
  source: readonly (readonly CellSource[])[],
): RepeatAttachment[] {
  const landed = new Map<string, GridCell>();
  source.forEach((row, r) => row.forEach((from, c) => landed.set(`${from.col},${from.row}`, { col: c, row: r })));
  const kept: RepeatAttachment[] = [];
  for (const a of attachments) {
    const cells: GridCell[] = [];
    for (let c = a.startCol; c < a.endCol; c++) {
      const to = landed.get(`${c},${a.rowOffset}`);
      if (to !== undefined) cells.push(to);
    }
    if (cells.length !== a.endCol - a.startCol || cells.length === 0) continue;
    const row = cells[0]!.row;
    const cols = cells.map((cell) => cell.col).sort((x, y) => x - y);
    const contiguous = cells.every((cell) => cell.row === row) && cols.every((col, i) => col === cols[0]! + i);
    if (contiguous) kept.push({ ...a, rowOffset: row, startCol: cols[0]!, endCol: cols[0]! + cols.length });
  }
  return kept;
}
