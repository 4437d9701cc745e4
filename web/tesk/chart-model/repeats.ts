// Horizontal repeats: checking a chart's repeat groups and writing each repeated span out
// `multiplier` times. Everything that depends on the knitted width (problems, canvas,
// topology, instructions, exports) reads the chart through these functions.
import {
  CHART_LIMITS,
  EMPTY_CELL,
  continuationCell,
  type ChartCell,
  type ChartReader,
  type ProblemText,
  type RepeatGroup,
  type RepeatSpan,
} from './chart-types.ts';
import { isTurnStitch } from './stitch-library.ts';

/** A repeat placement problem; the problems list reports it with severity "placement". */
export interface RepeatIssue {
  /** 0-based row. */
  readonly row: number;
  readonly fromCol: number;
  readonly toCol: number;
  readonly text: ProblemText;
}

export interface RowRepeat {
  readonly groupId: string;
  readonly startCol: number;
  readonly endCol: number;
}

export interface RepeatAnalysis {
  /** The shared multiplier used for expansion. */
  readonly multiplier: number;
  /** Per row: its accepted span, or undefined. */
  readonly spans: readonly (RowRepeat | undefined)[];
  readonly issues: readonly RepeatIssue[];
}

export interface ExpandedChart {
  readonly rows: readonly (readonly ChartCell[])[];
  /** Per row, for every expanded cell, the chart column it was copied from. */
  readonly sourceCols: readonly (readonly number[])[];
  /** Per row, its content width before expansion. */
  readonly compactWidths: readonly number[];
  readonly multiplier: number;
  /** True when at least one row was expanded. */
  readonly hasRepeats: boolean;
}

/** A chart reader that may also expose its rows, which lets expansion copy without a call
 *  per cell. */
type RepeatChart = ChartReader & { readonly cells?: readonly (readonly ChartCell[])[] };

const MAX_ROW_WIDTH = CHART_LIMITS.maxColumns;
const MSG = 'tesk_problems.msg.';

function isWhole(n: unknown): n is number {
  return typeof n === 'number' && Number.isInteger(n);
}

function isValidMultiplier(n: unknown): boolean {
  return isWhole(n) && n >= CHART_LIMITS.minMultiplier && n <= CHART_LIMITS.maxMultiplier;
}

/** A row key as a number when it is written as a whole number, else NaN. */
function keyRow(key: string): number {
  return /^-?\d+$/.test(key) ? Number(key) : Number.NaN;
}

/** Whole-number keys ascending, then any other keys in their object order. */
function orderedKeys(rows: Readonly<Record<string, RepeatSpan>>): string[] {
  const keys = Object.keys(rows);
  const numeric = keys.filter((k) => !Number.isNaN(keyRow(k))).sort((a, b) => keyRow(a) - keyRow(b));
  return [...numeric, ...keys.filter((k) => Number.isNaN(keyRow(k)))];
}

function participates(group: RepeatGroup): boolean {
  return typeof group.rows === 'object' && group.rows !== null && Object.keys(group.rows).length > 0;
}

/** Checks every repeat group of a chart; see RepeatAnalysis. */
export function analyzeRepeats(chart: ChartReader): RepeatAnalysis {
  const numRows = chart.numRows;
  const groups = chart.repeatGroups.filter(participates);
  const multiplier = groups[0]?.repeatCount ?? CHART_LIMITS.defaultMultiplier;
  const spans: (RowRepeat | undefined)[] = new Array<RowRepeat | undefined>(numRows).fill(undefined);
  const issues: RepeatIssue[] = [];
  // Rows whose span got past the validity checks, with the span when it was accepted.
  const examined = new Map<number, RowRepeat | null>();
  const widthOf = (row: number): number => (row >= 0 && row < numRows ? chart.getRowWidth(row) : 0);
  const issue = (key: string, row: number, fromCol: number, toCol: number, params: ProblemText['params']): void => {
    issues.push({ row, fromCol, toCol, text: { key: MSG + key, params } });
  };

  for (const group of groups) {
    const keys = orderedKeys(group.rows);
    const wholeKeys = keys.map(keyRow).filter((r) => isWhole(r) && r >= 0);
    const anchor = Math.max(0, Math.min(numRows - 1, wholeKeys.length > 0 ? Math.min(...wholeKeys) : 0));
    const anchorLastCol = Math.max(0, widthOf(anchor) - 1);
    if (!isValidMultiplier(group.repeatCount)) {
      issue('repeat_multiplier_invalid', anchor, 0, anchorLastCol, {
        row: anchor + 1,
        multiplier: group.repeatCount,
        min: CHART_LIMITS.minMultiplier,
        max: CHART_LIMITS.maxMultiplier,
      });
    } else if (group.repeatCount !== multiplier) {
      issue('repeat_multiplier_mismatch', anchor, 0, anchorLastCol, {
        row: anchor + 1,
        multiplier: group.repeatCount,
        shared: multiplier,
      });
    }

    for (const key of keys) {
      const row = keyRow(key);
      if (!(isWhole(row) && row >= 0 && row < numRows)) {
        issue('repeat_row_out_of_range', anchor, 0, anchorLastCol, {
          row: isWhole(row) ? row + 1 : key,
          last: numRows,
        });
        continue;
      }
      const span = group.rows[key];
      const start: unknown = span?.startCol;
      const end: unknown = span?.endCol;
      const h = widthOf(row);
      const u = typeof start === 'number' && Number.isFinite(start) ? Math.max(0, Math.min(h, start)) : 0;
      const m = typeof end === 'number' && Number.isFinite(end) ? Math.max(u, Math.min(h, end) - 1) : u;
      if (!isWhole(start) || !isWhole(end) || start < 0 || end > MAX_ROW_WIDTH || start >= end) {
        issue('repeat_span_invalid', row, u, m, { row: row + 1, start: String(start), end: String(end) });
        continue;
      }
      if (examined.has(row)) {
        const earlier = examined.get(row);
        const [from, to] = earlier ? [Math.min(earlier.startCol, u), Math.max(earlier.endCol, m + 1) - 1] : [u, m];
        issue('repeat_span_duplicate', row, from, to, { row: row + 1 });
        continue;
      }
      examined.set(row, null);
      const s = Math.min(h, start);
      const e = Math.min(h, end);
      if (s >= e) continue; // wholly past the row's content: nothing to repeat
      const cutsStitch =
        chart.getCell(s, row).type === 'continuation' || (e < h && chart.getCell(e, row).type === 'continuation');
      if (cutsStitch) {
        issue('repeat_cuts_stitch', row, s, e - 1, { row: row + 1 });
        continue;
      }
      if (spanHoldsTurn(chart, row, s, e)) {
        issue('repeat_contains_turn', row, s, e - 1, { row: row + 1 });
        continue;
      }
      const width = h + (e - s) * (multiplier - 1);
      if (width > MAX_ROW_WIDTH) {
        issue('repeat_too_wide', row, s, e - 1, { row: row + 1, width, limit: MAX_ROW_WIDTH });
        continue;
      }
      const accepted: RowRepeat = { groupId: group.id, startCol: s, endCol: e };
      spans[row] = accepted;
      examined.set(row, accepted);
    }
  }
  return { multiplier, spans, issues };
}

function spanHoldsTurn(chart: ChartReader, row: number, s: number, e: number): boolean {
  for (let col = s; col < e; col++) {
    const cell = chart.getCell(col, row);
    if (cell.type === 'stitch' && isTurnStitch(cell.stitchId)) return true;
  }
  return false;
}

/** The row's span when the analysis allows expansion, else undefined. */
function expandingSpan(analysis: RepeatAnalysis, row: number): RowRepeat | undefined {
  return analysis.issues.length === 0 ? analysis.spans[row] : undefined;
}

function shifted(cell: ChartCell, offset: number): ChartCell {
  return offset === 0 || cell.type !== 'continuation'
    ? cell
    : continuationCell(cell.anchorCol + offset, cell.anchorRow);
}

/** cells[from, to) with every continuation's anchor moved right by offset. */
function shiftedSlice(cells: readonly ChartCell[], from: number, to: number, offset: number): ChartCell[] {
  const slice = cells.slice(from, to);
  for (let i = 0; i < slice.length; i++) {
    const cell = slice[i]!;
    if (cell.type === 'continuation') slice[i] = shifted(cell, offset);
  }
  return slice;
}

function compactCells(chart: RepeatChart, row: number, width: number): readonly ChartCell[] {
  const stored = chart.cells?.[row];
  if (stored !== undefined && stored.length >= width) return stored;
  const cells: ChartCell[] = [];
  for (let col = 0; col < width; col++) cells.push(chart.getCell(col, row));
  return cells;
}

export interface ExpandedRow {
  readonly cells: ChartCell[];
  readonly sourceCols: readonly number[];
  readonly compactWidth: number;
}

/** Source-column lists are the same for every row of one width and span, so one expansion
 *  shares them (they are read-only); a full expansion then allocates little beyond its cells. */
class SourceColumns {
  private readonly byShape = new Map<string, readonly number[]>();

  get(width: number, span?: RowRepeat, multiplier = 1): readonly number[] {
    const key = span === undefined ? `${width}` : `${width}:${span.startCol}:${span.endCol}:${multiplier}`;
    let cols = this.byShape.get(key);
    if (cols === undefined) {
      cols = Object.freeze(
        span === undefined ? Array.from({ length: width }, (_, i) => i) : repeatedColumns(width, span, multiplier),
      );
      this.byShape.set(key, cols);
    }
    return cols;
  }
}

function repeatedColumns(width: number, { startCol: s, endCol: e }: RowRepeat, multiplier: number): number[] {
  const cols: number[] = [];
  for (let col = 0; col < s; col++) cols.push(col);
  for (let k = 0; k < multiplier; k++) for (let col = s; col < e; col++) cols.push(col);
  for (let col = e; col < width; col++) cols.push(col);
  return cols;
}

/** One row after expansion: cells before the span, the span `multiplier` times, the rest
 *  shifted right; continuation anchors move with their copies. */
export function expandRow(chart: ChartReader, row: number, analysis: RepeatAnalysis): ExpandedRow {
  return expandRowWith(chart, row, analysis, new SourceColumns());
}

function expandRowWith(chart: ChartReader, row: number, analysis: RepeatAnalysis, sources: SourceColumns): ExpandedRow {
  const h = chart.getRowWidth(row);
  const compact = compactCells(chart, row, h);
  const span = expandingSpan(analysis, row);
  if (span === undefined) return { cells: compact.slice(0, h), sourceCols: sources.get(h), compactWidth: h };
  const { startCol: s, endCol: e } = span;
  const w = e - s;
  const m = analysis.multiplier;
  // Built from slices, patching only the continuation cells that move.
  const parts: ChartCell[][] = [];
  for (let k = 1; k < m; k++) parts.push(shiftedSlice(compact, s, e, k * w));
  parts.push(shiftedSlice(compact, e, h, w * (m - 1)));
  const cells = compact.slice(0, e).concat(...parts);
  const sourceCols = sources.get(h, span, m);
  return { cells, sourceCols, compactWidth: h };
}

/** Every row expanded; with any repeat issue no row is expanded. */
export function expandRepeats(chart: ChartReader, analysis: RepeatAnalysis = analyzeRepeats(chart)): ExpandedChart {
  const rows: ChartCell[][] = [];
  const sourceCols: (readonly number[])[] = [];
  const compactWidths: number[] = [];
  const sources = new SourceColumns();
  let hasRepeats = false;
  for (let row = 0; row < chart.numRows; row++) {
    const expanded = expandRowWith(chart, row, analysis, sources);
    rows.push(expanded.cells);
    sourceCols.push(expanded.sourceCols);
    compactWidths.push(expanded.compactWidth);
    if (expandingSpan(analysis, row) !== undefined) hasRepeats = true;
  }
  return { rows, sourceCols, compactWidths, multiplier: analysis.multiplier, hasRepeats };
}

/** The chart column an expanded column came from; past the expanded row it continues from
 *  the compact width. */
export function expandedToSourceColumn(expanded: ExpandedChart, row: number, col: number): number {
  const sources = expanded.sourceCols[row] ?? [];
  if (col >= 0 && col < sources.length) return sources[col]!;
  return (expanded.compactWidths[row] ?? 0) + (col - sources.length);
}

/** Content width of a row after expansion. */
export function expandedRowWidth(
  chart: ChartReader,
  row: number,
  analysis: RepeatAnalysis = analyzeRepeats(chart),
): number {
  const width = chart.getRowWidth(row);
  const span = expandingSpan(analysis, row);
  return span === undefined ? width : width + (span.endCol - span.startCol) * (analysis.multiplier - 1);
}

export interface ExpandedTotals {
  /** Sum of all expanded row widths. */
  readonly cellCount: number;
  /** The widest expanded row. */
  readonly maxWidth: number;
}

export function expandedTotals(chart: ChartReader): ExpandedTotals {
  const analysis = analyzeRepeats(chart);
  let cellCount = 0;
  let maxWidth = 0;
  for (let row = 0; row < chart.numRows; row++) {
    const width = expandedRowWidth(chart, row, analysis);
    cellCount += width;
    maxWidth = Math.max(maxWidth, width);
  }
  return { cellCount, maxWidth };
}

export function expandedCellCount(chart: ChartReader): number {
  return expandedTotals(chart).cellCount;
}

/** The expanded-row members of an expanded chart view. */
export interface ExpandedMembers {
  readonly cells: readonly (readonly ChartCell[])[];
  readonly numStitches: number;
  readonly repeatGroups: readonly RepeatGroup[];
  getRowWidth(row: number): number;
  getCell(col: number, row: number): ChartCell;
}

export type ExpandedChartView<C extends object> = Omit<C, keyof ExpandedMembers> & ExpandedMembers;

const NO_GROUPS: readonly RepeatGroup[] = Object.freeze([]);

/**
 * A read-only view of a chart with its repeats written out. Rows, widths and cells answer
 * from the expansion and there are no repeat groups; every other member is the chart's own
 * (methods run on the chart itself).
 */
export function expandedChartView<C extends ChartReader>(
  chart: C,
  expansion: ExpandedChart = expandRepeats(chart),
): ExpandedChartView<C> {
  const numStitches = expansion.rows.reduce((max, r) => Math.max(max, r.length), 0);
  const checkRow = (row: number): readonly ChartCell[] => {
    const cells = Number.isInteger(row) ? expansion.rows[row] : undefined;
    if (cells === undefined) throw new Error(`Row out of bounds: ${row}`);
    return cells;
  };
  const own: ExpandedMembers = {
    cells: expansion.rows,
    numStitches,
    repeatGroups: NO_GROUPS,
    getRowWidth: (row) => checkRow(row).length,
    getCell: (col, row) => checkRow(row)[col] ?? EMPTY_CELL,
  };
  return new Proxy(chart, {
    get(target, key) {
      if (Object.prototype.hasOwnProperty.call(own, key)) return own[key as keyof ExpandedMembers];
      const value: unknown = Reflect.get(target, key, target);
      return typeof value === 'function' ? (value as (...a: unknown[]) => unknown).bind(target) : value;
    },
    set() {
      throw new Error('expanded chart view is read-only');
    },
  }) as unknown as ExpandedChartView<C>;
}
