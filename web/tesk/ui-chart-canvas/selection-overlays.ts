// The selection's pictures: the selected cells' fill (part of the kept chart layer) and, over
// it, the marching-ants marquee, the stamp and move previews (green where they land on the
// chart, red outside) in world space, and the selection's size beside it in screen space; and
// the boxes they cover, so a frame puts back only those. Reads the selection; changes nothing.
import { CHART_LIMITS, type Rect } from '../chart-model/api.ts';
import type { CanvasSelection, SelectionHost } from './selection-controller.ts';
import { rawRect, translateRect, type GridCell } from './selection-geometry.ts';
import { CELL, MARGIN } from './view-math.ts';

const SELECTION_FILL = 'rgba(66, 133, 244, 0.15)';
const MARQUEE = '#5b9cf5';
const GHOST_INSIDE = 'rgba(76, 175, 80, 0.25)';
const GHOST_OUTSIDE = 'rgba(244, 67, 54, 0.2)';

/** A box in world units [x0, x1) x [y0, y1). */
export interface WorldBox {
  readonly x0: number;
  readonly y0: number;
  readonly x1: number;
  readonly y1: number;
}

const SELECTION_NOTE_FONT = '11px system-ui, sans-serif';
/** The note's height and the most its text is wide per character (screen px). */
const NOTE_HEIGHT = 16;
const NOTE_CHAR_PX = 8;

/** The selected cells' fill. */
export function drawSelectionFill(
  ctx: CanvasRenderingContext2D,
  selection: CanvasSelection,
  host: SelectionHost,
  view: { row0: number; row1: number },
): void {
  const chart = host.chartState;
  if (chart === null || selection.selection === null) return;
  const rows = chart.numRows;
  const y = (row: number) => MARGIN + CELL * (rows - 1 - row);
  const raw = rawRect(selection.selection);
  const fill = new Path2D();
  const top = Math.min(rows, raw.row + raw.height, view.row1);
  const x0 = Math.max(0, raw.col);
  // Neighbouring rows of the same selected width share one rectangle.
  let run: { from: number; to: number; x1: number } | null = null;
  const flush = () => {
    if (run !== null && run.x1 > x0)
      fill.rect(MARGIN + CELL * x0, y(run.to), CELL * (run.x1 - x0), CELL * (run.to - run.from + 1));
  };
  for (let row = Math.max(0, raw.row, view.row0); row < top; row++) {
    const x1 = Math.min(raw.col + raw.width, chart.getRowWidth(row));
    if (run !== null && run.x1 === x1 && run.to === row - 1) {
      run.to = row;
      continue;
    }
    flush();
    run = { from: row, to: row, x1 };
  }
  flush();
  ctx.fillStyle = SELECTION_FILL;
  ctx.fill(fill);
}

/** The box the selected cells' fill lies in (the fill of a row stops at its last stitch). */
export function selectionFillBox(selection: CanvasSelection, rows: number): WorldBox | null {
  if (selection.selection === null) return null;
  const raw = rawRect(selection.selection);
  const row0 = Math.max(0, raw.row);
  const row1 = Math.min(rows, raw.row + raw.height);
  const col0 = Math.max(0, raw.col);
  if (row1 <= row0 || raw.col + raw.width <= col0) return null;
  return {
    x0: MARGIN + CELL * col0,
    x1: MARGIN + CELL * (raw.col + raw.width),
    y0: MARGIN + CELL * (rows - row1),
    y1: MARGIN + CELL * (rows - row0),
  };
}

/** The marquee's marching ants, stamp preview, move preview. */
export function drawSelectionOverlays(
  ctx: CanvasRenderingContext2D,
  selection: CanvasSelection,
  host: SelectionHost,
  view: { zoom: number; row0: number; row1: number },
  hover: GridCell | null,
): void {
  const chart = host.chartState;
  if (chart === null) return;
  const rows = chart.numRows;
  const y = (row: number) => MARGIN + CELL * (rows - 1 - row);
  if (selection.selection !== null) {
    const raw = rawRect(selection.selection);
    ctx.save();
    ctx.strokeStyle = MARQUEE;
    ctx.lineWidth = 2 / view.zoom;
    ctx.setLineDash([6 / view.zoom, 6 / view.zoom]);
    ctx.lineDashOffset = -selection.marchOffset / view.zoom;
    ctx.strokeRect(MARGIN + CELL * raw.col, y(raw.row + raw.height - 1), CELL * raw.width, CELL * raw.height);
    ctx.restore();
  }
  const clipboard = selection.clipboard;
  if (host.activeTool === 'stamp' && clipboard !== null && hover !== null) {
    drawGhost(ctx, { col: hover.col, row: hover.row, width: clipboard.cols, height: clipboard.rows }, rows, view);
  }
  const drag = selection.moveDrag;
  if (drag !== null) drawGhost(ctx, translateRect(drag.rect, drag.dCol, drag.dRow), rows, view);
}

/** World boxes holding the marching ants and the stamp and move previews. */
export function selectionOverlayBoxes(
  selection: CanvasSelection,
  host: SelectionHost,
  hover: GridCell | null,
): WorldBox[] {
  const chart = host.chartState;
  if (chart === null) return [];
  const rows = chart.numRows;
  const boxes: WorldBox[] = [];
  const rectBox = (rect: Rect, pad: number): WorldBox => ({
    x0: MARGIN + CELL * rect.col - pad,
    x1: MARGIN + CELL * (rect.col + rect.width) + pad,
    y0: MARGIN + CELL * (rows - rect.row - rect.height) - pad,
    y1: MARGIN + CELL * (rows - rect.row) + pad,
  });
  if (selection.selection !== null) {
    // The ants' line is 2 screen px on the rectangle's edges: its four sides.
    const pad = 2 / host.zoom;
    const { x0, y0, x1, y1 } = rectBox(rawRect(selection.selection), pad);
    boxes.push(
      { x0, y0, x1, y1: y0 + 2 * pad },
      { x0, y0: y1 - 2 * pad, x1, y1 },
      { x0, y0, x1: x0 + 2 * pad, y1 },
      { x0: x1 - 2 * pad, y0, x1, y1 },
    );
  }
  const clipboard = selection.clipboard;
  if (host.activeTool === 'stamp' && clipboard !== null && hover !== null) {
    boxes.push(rectBox({ col: hover.col, row: hover.row, width: clipboard.cols, height: clipboard.rows }, 0));
  }
  const drag = selection.moveDrag;
  if (drag !== null) boxes.push(rectBox(translateRect(drag.rect, drag.dCol, drag.dRow), 0));
  return boxes;
}

/** A rectangle laid onto the chart: green where it lands inside, red outside. */
function drawGhost(
  ctx: CanvasRenderingContext2D,
  rect: Rect,
  rows: number,
  view: { row0: number; row1: number },
): void {
  const inside = new Path2D();
  const outside = new Path2D();
  const top = Math.min(rect.row + rect.height, CHART_LIMITS.maxRows);
  const yOf = (row: number) => MARGIN + CELL * (rows - 1 - row);
  const span = (path: Path2D, c0: number, c1: number, row: number) => {
    if (c1 > c0) path.rect(MARGIN + CELL * c0, yOf(row), CELL * (c1 - c0), CELL);
  };
  // Rows outside the chart lie outside the visible chart rows too: draw them all.
  for (let row = rect.row; row < top; row++) {
    if (row >= 0 && row < rows && (row < view.row0 || row >= view.row1)) continue;
    const c0 = rect.col;
    const c1 = rect.col + rect.width;
    if (row < 0 || row >= rows) {
      span(outside, c0, c1, row);
      continue;
    }
    const i0 = Math.max(0, c0);
    const i1 = Math.min(CHART_LIMITS.maxColumns, c1);
    span(inside, i0, i1, row);
    span(outside, c0, Math.min(c1, 0), row);
    span(outside, Math.max(c0, CHART_LIMITS.maxColumns), c1, row);
  }
  ctx.fillStyle = GHOST_INSIDE;
  ctx.fill(inside);
  ctx.fillStyle = GHOST_OUTSIDE;
  ctx.fill(outside);
}

/** The selection's size beside its top-right corner (screen pixels), while it touches the
 *  fabric and is not being dragged. */
export function drawSelectionNote(
  ctx: CanvasRenderingContext2D,
  selection: CanvasSelection,
  host: SelectionHost,
): void {
  const chart = host.chartState;
  if (
    selection.selection === null ||
    selection.moveDrag !== null ||
    chart === null ||
    !selection.selectionTouchesFabric()
  )
    return;
  const { text, x, y } = selectionNotePlace(selection, host, chart.numRows);
  ctx.save();
  ctx.font = SELECTION_NOTE_FONT;
  const width = ctx.measureText(text).width + 8;
  ctx.fillStyle = 'rgba(38, 42, 50, 0.92)';
  ctx.fillRect(x, y - NOTE_HEIGHT, width, NOTE_HEIGHT);
  ctx.fillStyle = '#ffffff';
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, x + 4, y - 8);
  ctx.restore();
}

/** The note's text and its bottom-left corner (screen pixels). */
function selectionNotePlace(
  selection: CanvasSelection,
  host: SelectionHost,
  rows: number,
): { text: string; x: number; y: number } {
  const raw = rawRect(selection.selection!);
  const { panX, panY, zoom } = host;
  return {
    text: `${raw.width} × ${raw.height}`,
    x: panX + zoom * (MARGIN + CELL * (raw.col + raw.width)) + 6,
    y: panY + zoom * (MARGIN + CELL * (rows - raw.row - raw.height)) - 6,
  };
}

/** A screen box holding the selection's size note, or null when there is none. */
export function selectionNoteBox(selection: CanvasSelection, host: SelectionHost): WorldBox | null {
  const chart = host.chartState;
  if (selection.selection === null || chart === null) return null;
  const { text, x, y } = selectionNotePlace(selection, host, chart.numRows);
  return { x0: x, y0: y - NOTE_HEIGHT, x1: x + 8 + NOTE_CHAR_PX * text.length, y1: y };
}
