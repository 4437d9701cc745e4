// The chart grid's geometry and view maths, pure. World units are CSS pixels at zoom 1; a cell
// is 24 x 24 units; the grid's top-left corner is at (32, 32); rows count from the bottom.
// screen = world x zoom + pan.

export const CELL = 24;
export const MARGIN = 32;
export const MAX_ZOOM = 10;
/** How much of the scaled content panning always leaves on screen, in px. */
export const PAN_KEEP = 64;
/** Room kept around the content when it is fitted at home zoom, in px per side. */
export const HOME_PAD = 32;

export interface Size {
  readonly width: number;
  readonly height: number;
}

export interface ViewRoom {
  readonly left: number;
  readonly width: number;
  readonly height: number;
}

export interface View {
  readonly panX: number;
  readonly panY: number;
  readonly zoom: number;
}

/** The content box: the grid (cols x rows cells) with its margin; 0 x 0 without a chart. */
export function contentSize(cols: number, rows: number): Size {
  if (cols <= 0 && rows <= 0) return { width: 0, height: 0 };
  return { width: cols * CELL + 2 * MARGIN, height: rows * CELL + 2 * MARGIN };
}

/** The element's box less the insets; null when nothing is left. */
export function viewRoom(box: Size, leftInset: number, rightInset: number): ViewRoom | null {
  const width = box.width - leftInset - rightInset;
  if (!(width > 0) || !(box.height > 0)) return null;
  return { left: leftInset, width, height: box.height };
}

/** The zoom that fits the content into the room with HOME_PAD around it, never above 1. */
export function homeZoom(room: ViewRoom | null, content: Size): number | null {
  if (room === null || content.width <= 0 || content.height <= 0) return null;
  const availableWidth = room.width - 2 * HOME_PAD;
  const availableHeight = room.height - 2 * HOME_PAD;
  if (!(availableWidth > 0) || !(availableHeight > 0)) return null;
  return Math.min(1, availableWidth / content.width, availableHeight / content.height);
}

export function minZoom(home: number | null): number {
  return home === null ? 0.1 : Math.min(0.1, home);
}

/** The pan that centres the content in the room at a zoom. */
export function centredPan(room: ViewRoom, content: Size, zoom: number): { panX: number; panY: number } {
  return {
    panX: Math.round(room.left + (room.width - content.width * zoom) / 2),
    panY: Math.round((room.height - content.height * zoom) / 2),
  };
}

/** Keeps at least PAN_KEEP px of the scaled content on screen; unchanged for an empty box or
 *  content. */
export function clampPan(view: View, box: Size, content: Size): { panX: number; panY: number } {
  if (box.width <= 0 || box.height <= 0 || content.width <= 0) return { panX: view.panX, panY: view.panY };
  const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
  return {
    panX: clamp(view.panX, -(content.width * view.zoom) + PAN_KEEP, box.width - PAN_KEEP),
    panY: clamp(view.panY, -(content.height * view.zoom) + PAN_KEEP, box.height - PAN_KEEP),
  };
}

/** Zooms by a factor about a screen point, which stays where it is; the zoom is kept within
 *  [min, MAX_ZOOM]. Panning limits are the caller's (clampPan). */
export function zoomAbout(view: View, factor: number, anchorX: number, anchorY: number, min: number): View {
  const zoom = Math.min(MAX_ZOOM, Math.max(min, view.zoom * factor));
  const s = zoom / view.zoom;
  return { zoom, panX: anchorX - s * (anchorX - view.panX), panY: anchorY - s * (anchorY - view.panY) };
}

export function screenToWorld(view: View, x: number, y: number): { wx: number; wy: number } {
  return { wx: (x - view.panX) / view.zoom, wy: (y - view.panY) / view.zoom };
}

export interface ChartLimits {
  readonly maxCols: number;
  readonly maxRows: number;
}

/** The cell under a world point of a chart of `rows` rows. Strict: on the chart's rows, from
 *  column 0 up to the column limit (right of the chart counts); with outside allowed, anything
 *  within the limits either way. */
export function worldToCell(
  wx: number,
  wy: number,
  rows: number,
  limits: ChartLimits,
  outside = false,
): { col: number; row: number } | null {
  const col = Math.floor((wx - MARGIN) / CELL);
  const row = rows - 1 - Math.floor((wy - MARGIN) / CELL);
  if (outside) return Math.abs(col) >= limits.maxCols || Math.abs(row) >= limits.maxRows ? null : { col, row };
  if (col < 0 || row < 0 || row >= rows || col >= limits.maxCols) return null;
  return { col, row };
}

/** Cells of a grid of cols x rows that the box shows: columns [col0, col1) and rows
 *  [row0, row1) (row indices, counted from the bottom); empty ranges when none. */
export interface CellRange {
  readonly col0: number;
  readonly col1: number;
  readonly row0: number;
  readonly row1: number;
}

export function visibleCells(view: View, box: Size, cols: number, rows: number): CellRange {
  const left = -view.panX / view.zoom;
  const right = (box.width - view.panX) / view.zoom;
  const top = -view.panY / view.zoom;
  const bottom = (box.height - view.panY) / view.zoom;
  const col0 = Math.max(0, Math.floor((left - MARGIN) / CELL));
  const col1 = Math.min(cols, Math.ceil((right - MARGIN) / CELL));
  // Screen rows from the top: s = R - 1 - row.
  const s0 = Math.max(0, Math.floor((top - MARGIN) / CELL));
  const s1 = Math.max(s0, Math.min(rows, Math.ceil((bottom - MARGIN) / CELL)));
  return { col0, col1: Math.max(col0, col1), row0: Math.max(0, rows - s1), row1: Math.max(0, rows - s0) };
}

/** World x of a column's left edge and world y of a row's top edge. */
export const cellX = (col: number) => MARGIN + CELL * col;
export const cellY = (row: number, rows: number) => MARGIN + CELL * (rows - 1 - row);
