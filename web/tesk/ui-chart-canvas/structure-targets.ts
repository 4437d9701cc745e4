// Pure geometry of the structure and repeat-bracket tools: which gap, row or column lies under
// a world point, how far an insert drag reaches, and how a repeat span follows a drag. World
// units as in view-math (cell 24, grid corner at 32, rows counted from the bottom). Gaps count
// boundaries: row gap g lies below row g (0 below the bottom row, R above the top one); column
// gap g lies left of column g (0..C).
import { CHART_LIMITS, type RepeatGroup, type RepeatSpan } from '../chart-model/api.ts';
import { CELL, MARGIN } from './view-math.ts';

/** How far past the grid's outer boundaries a gap still catches the pointer. */
const GAP_REACH = CELL / 2;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function rowGapAt(wy: number, rows: number): number | null {
  const y = wy - MARGIN;
  if (y < -GAP_REACH || y > CELL * rows + GAP_REACH) return null;
  return rows - clamp(Math.round(y / CELL), 0, rows);
}

export function colGapAt(wx: number, cols: number): number | null {
  const x = wx - MARGIN;
  if (x < -GAP_REACH || x > CELL * cols + GAP_REACH) return null;
  return clamp(Math.round(x / CELL), 0, cols);
}

export function rowAt(wy: number, rows: number): number | null {
  const row = rows - 1 - Math.floor((wy - MARGIN) / CELL);
  return row >= 0 && row < rows ? row : null;
}

export function colAt(wx: number, cols: number): number | null {
  const col = Math.floor((wx - MARGIN) / CELL);
  return col >= 0 && col < cols ? col : null;
}

/** World coordinate of a gap on its axis (y for rows, x for columns). */
export function gapWorld(axis: 'row' | 'col', gap: number, rows: number): number {
  return axis === 'row' ? MARGIN + CELL * (rows - gap) : MARGIN + CELL * gap;
}

/** Rows or columns an insert drag adds, and on which side of the gap line the pointer is:
 *  d is the pointer's world coordinate less the gap's, room what the chart's limit leaves. */
export function insertReach(d: number, room: number): { count: number; dir: 1 | -1 } {
  return { count: Math.max(1, Math.min(Math.ceil(Math.abs(d) / CELL), room)), dir: d < 0 ? -1 : 1 };
}

// ---- repeat spans ----

export type SpanEdge = 'start' | 'end';

/** One row's span in one group. */
export interface RowSpan {
  readonly groupId: string;
  readonly span: RepeatSpan;
}

/** The spans of a row, in group order. */
export function rowSpans(groups: readonly RepeatGroup[], row: number): RowSpan[] {
  const spans: RowSpan[] = [];
  for (const group of groups) {
    const span = group.rows[String(row)];
    if (span !== undefined) spans.push({ groupId: group.id, span });
  }
  return spans;
}

/** The span edge within `tolerance` world units of (wx, wy), first in group order: for each
 *  row inside the chart, its start boundary before its end boundary. */
export function edgeAt(
  groups: readonly RepeatGroup[],
  rows: number,
  wx: number,
  wy: number,
  tolerance: number,
): { groupId: string; row: number; edge: SpanEdge } | null {
  const row = rowAt(wy, rows);
  if (row === null) return null;
  for (const { groupId, span } of rowSpans(groups, row)) {
    if (Math.abs(wx - (MARGIN + CELL * span.startCol)) <= tolerance) return { groupId, row, edge: 'start' };
    if (Math.abs(wx - (MARGIN + CELL * span.endCol)) <= tolerance) return { groupId, row, edge: 'end' };
  }
  return null;
}

/** World x of the row buttons' column: one cell right of the repeat furniture. */
export function buttonX(furnitureCols: number): number {
  return MARGIN + CELL * furnitureCols + CELL;
}

export const BUTTON_SIZE = 20;

export function onButton(wx: number, furnitureCols: number): boolean {
  const x = buttonX(furnitureCols);
  return wx >= x && wx <= x + BUTTON_SIZE;
}

/** The span of a row nearest a column: 0 inside, start - col before, col - end + 1 after;
 *  the first of equal distances. */
export function nearestSpan(spans: readonly RowSpan[], col: number): RowSpan | null {
  let best: RowSpan | null = null;
  let bestDistance = Infinity;
  for (const entry of spans) {
    const { startCol, endCol } = entry.span;
    const distance = col < startCol ? startCol - col : col >= endCol ? col - endCol + 1 : 0;
    if (distance < bestDistance) {
      best = entry;
      bestDistance = distance;
    }
  }
  return best;
}

/** The edge a press at col moves: the near side outside the span; inside, the nearer edge,
 *  a tie going to the start when the press is in the cell's left half. */
export function adjustEdge(span: RepeatSpan, col: number, leftHalf: boolean): SpanEdge {
  if (col < span.startCol) return 'start';
  if (col >= span.endCol) return 'end';
  const toStart = col - span.startCol;
  const toEnd = span.endCol - 1 - col;
  if (toStart !== toEnd) return toStart < toEnd ? 'start' : 'end';
  return leftHalf ? 'start' : 'end';
}

/** The edge that stays while the other moves. */
export function fixedSide(span: RepeatSpan, edge: SpanEdge): number {
  return edge === 'start' ? span.endCol : span.startCol;
}

/** The gap that keeps cell col inside the span whose other side is fixed at f. */
export function gapKeepingCell(col: number, fixed: number): number {
  return col < fixed ? col : col + 1;
}

/** The span between a fixed side and a gap; null when they meet. */
export function spanBetween(fixed: number, gap: number): RepeatSpan | null {
  if (fixed === gap) return null;
  return { startCol: Math.min(fixed, gap), endCol: Math.max(fixed, gap) };
}

/** Column boundary nearest world x, within the repeat limit. */
export function boundaryAt(wx: number): number {
  return clamp(Math.round((wx - MARGIN) / CELL), 0, CHART_LIMITS.maxColumns);
}

/** Column under world x, within the repeat limit. */
export function columnAt(wx: number): number {
  return clamp(Math.floor((wx - MARGIN) / CELL), 0, CHART_LIMITS.maxColumns - 1);
}

export function sameSpan(a: RepeatSpan | null, b: RepeatSpan | null): boolean {
  return a?.startCol === b?.startCol && a?.endCol === b?.endCol;
}
