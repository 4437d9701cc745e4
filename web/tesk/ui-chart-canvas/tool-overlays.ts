// The tools' previews, drawn in world space over the chart: the hover cell (the Repeat Pen's
// lattice, a wide stitch's span), a stroke's cells held outside the chart, the insert-stitch
// bar, the structure tools' insert and delete previews, and the repeat spans' brackets, the
// span being dragged and the row buttons. Reads the editor's state; changes nothing.
import { CHART_LIMITS, NO_STITCH, resolveStitch } from '../chart-model/api.ts';
import type { CanvasTools } from './canvas-tools.ts';
import { BUTTON_SIZE, buttonX, gapWorld } from './structure-targets.ts';
import { STRUCTURE_TOOLS, type StructureTools } from './structure-tools.ts';
import type { Cell, ToolHost } from './tool-host.ts';
import { CELL, MARGIN } from './view-math.ts';

export const INSERT_BAR = '#4caf50';
export const BRACKET = 'rgba(80, 40, 160, 0.8)';
const HOVER_FILL = 'rgba(66, 133, 244, 0.25)';
const PENDING_FILL = 'rgba(244, 67, 54, 0.2)';
const INSERT_BAND = 'rgba(76, 175, 80, 0.25)';
const DELETE_FILL = 'rgba(244, 67, 54, 0.25)';
/** The delete preview's hatch: a dark and a light stripe, so one of them stands out over any
 *  yarn colour, the red tint's own included. */
const DELETE_STRIPES = ['rgba(0, 0, 0, 0.55)', 'rgba(255, 255, 255, 0.7)'] as const;
const DELETE_EDGE = '#d32f2f';
/** World units of one stripe period. */
const STRIPE_PERIOD = 8;
const REPEAT_HOVER = 'rgba(80, 40, 160, 0.36)';
const BUTTON_ON = 'rgba(80, 40, 160, 0.85)';
const BUTTON_OFF = 'rgba(80, 40, 160, 0.5)';

/** Everything the tool layer previews, the structure tools' previews last. */
export function drawToolOverlays(
  ctx: CanvasRenderingContext2D,
  tools: CanvasTools,
  host: ToolHost,
  rows: number,
): void {
  const y = (row: number) => MARGIN + CELL * (rows - 1 - row);
  const pending = tools.stroke?.pending;
  if (pending !== undefined && pending.size > 0) {
    ctx.fillStyle = PENDING_FILL;
    for (const c of pending.values()) ctx.fillRect(MARGIN + CELL * c.col, y(c.row), CELL, CELL);
  }
  const hover = tools.hover;
  const tool = host.activeTool;
  const penInsert = tool === 'stitch-pen' && host.toolModes?.penMode === 'insert';
  // The structure tools draw their own previews; the hover cell is only their rulers' readout.
  if (hover !== null && tool !== 'stamp' && !penInsert && !STRUCTURE_TOOLS.has(tool)) {
    ctx.fillStyle = HOVER_FILL;
    if (tool === 'repeat-pen' && host.chartState !== null) {
      for (const c of host.pen.lattice(hover)) ctx.fillRect(MARGIN + CELL * c.col, y(c.row), CELL, CELL);
    } else {
      let width = 1;
      if (tool === 'stitch-pen' && host.chartState !== null && host.pen.activeStitchId !== NO_STITCH) {
        width = resolveStitch(host.pen.activeStitchId, host.chartState.stitchLibrary)?.width ?? 1;
        width = Math.max(1, Math.min(width, CHART_LIMITS.maxColumns - hover.col));
      }
      ctx.fillRect(MARGIN + CELL * hover.col, y(hover.row), CELL * width, CELL);
    }
  }
  const bar = tools.insertStitchHover;
  if (penInsert && bar !== null) {
    ctx.fillStyle = INSERT_BAR;
    const w = 2 / host.zoom;
    ctx.fillRect(MARGIN + CELL * bar.col - w / 2, y(bar.row), w, CELL);
  }
  drawStructureOverlays(ctx, tools.structure, host, hover, rows);
}

/** The repeat-bracket hover and the insert and delete previews. */
export function drawStructureOverlays(
  ctx: CanvasRenderingContext2D,
  structure: StructureTools,
  host: ToolHost,
  hover: Cell | null,
  rows: number,
): void {
  const chart = host.chartState;
  if (chart === null) return;
  const cols = chart.numStitches;
  if (host.activeTool === 'repeat-bracket' && hover !== null && structure.draggedSpan() === null) {
    ctx.fillStyle = REPEAT_HOVER;
    ctx.fillRect(MARGIN + CELL * hover.col, MARGIN + CELL * (rows - 1 - hover.row), CELL, CELL);
  }
  const insert =
    structure.insertDrag ?? (structure.insertHoverGap && { ...structure.insertHoverGap, count: 1, dir: 1 });
  if (insert !== null) {
    const { axis, count, dir } = insert;
    const gap = 'gapIndex' in insert ? insert.gapIndex : insert.gap;
    const at = gapWorld(axis, gap, rows);
    const thick = 2 / host.zoom;
    const depth = count * CELL;
    const from = dir === -1 ? at - depth : at;
    ctx.fillStyle = INSERT_BAND;
    if (structure.insertDrag !== null && count >= 2) {
      if (axis === 'row') ctx.fillRect(MARGIN, from, CELL * cols, depth);
      else ctx.fillRect(from, MARGIN, depth, CELL * rows);
    }
    ctx.fillStyle = INSERT_BAR;
    if (axis === 'row') ctx.fillRect(MARGIN, at - thick / 2, CELL * cols, thick);
    else ctx.fillRect(at - thick / 2, MARGIN, thick, CELL * rows);
  }
  const del =
    structure.deleteDragRange ??
    (structure.deleteHoverTarget && {
      axis: structure.deleteHoverTarget.axis,
      startIndex: structure.deleteHoverTarget.index,
      endIndex: structure.deleteHoverTarget.index,
    });
  if (del !== null) {
    const lo = Math.min(del.startIndex, del.endIndex);
    const hi = Math.max(del.startIndex, del.endIndex);
    const band =
      del.axis === 'row'
        ? { x: MARGIN, y: MARGIN + CELL * (rows - 1 - hi), w: CELL * cols, h: CELL * (hi - lo + 1) }
        : { x: MARGIN + CELL * lo, y: MARGIN, w: CELL * (hi - lo + 1), h: CELL * rows };
    drawDeleteBand(ctx, band, host.zoom);
  }
}

/** The rows or columns a delete takes: a red tint, dark and light diagonal stripes and an edge
 *  drawn dark inside light, so the band reads over every yarn colour. */
function drawDeleteBand(
  ctx: CanvasRenderingContext2D,
  band: { x: number; y: number; w: number; h: number },
  zoom: number,
): void {
  const { x, y, w, h } = band;
  ctx.save();
  ctx.fillStyle = DELETE_FILL;
  ctx.fillRect(x, y, w, h);
  ctx.beginPath();
  ctx.rect(x, y, w, h);
  ctx.clip();
  ctx.lineWidth = STRIPE_PERIOD / 4;
  DELETE_STRIPES.forEach((colour, i) => {
    const stripes = new Path2D();
    const offset = (i * STRIPE_PERIOD) / 2;
    for (let d = offset - h; d < w; d += STRIPE_PERIOD) {
      stripes.moveTo(x + d, y + h);
      stripes.lineTo(x + d + h, y);
    }
    ctx.strokeStyle = colour;
    ctx.stroke(stripes);
  });
  ctx.restore();
  const px = 1 / zoom;
  ctx.lineWidth = 4 * px;
  ctx.strokeStyle = '#ffffff';
  ctx.strokeRect(x, y, w, h);
  ctx.lineWidth = 2 * px;
  ctx.strokeStyle = DELETE_EDGE;
  ctx.strokeRect(x, y, w, h);
}

/** After the stored brackets: the span being dragged and, with the repeat-bracket tool, the
 *  row buttons with the shared multiplier. */
export function drawRepeatFurniture(
  ctx: CanvasRenderingContext2D,
  structure: StructureTools,
  host: ToolHost,
  rowRange: { row0: number; row1: number },
): void {
  const chart = host.chartState;
  if (chart === null) return;
  const R = chart.numRows;
  const top = (row: number) => MARGIN + CELL * (R - 1 - row);
  const dragged = structure.draggedSpan();
  if (dragged?.span) {
    const { startCol, endCol } = dragged.span;
    const x0 = MARGIN + CELL * startCol;
    const x1 = MARGIN + CELL * endCol;
    const y = top(dragged.row);
    ctx.fillStyle = REPEAT_HOVER;
    ctx.fillRect(x0, y, x1 - x0, CELL);
    ctx.strokeStyle = BRACKET;
    ctx.lineWidth = 2;
    ctx.stroke(bracketPath(x0, x1, y));
  }
  if (host.activeTool !== 'repeat-bracket') return;
  const x = buttonX(structure.buttonCols());
  const multiplier = `×${chart.repeatMultiplier}`;
  const spanned = new Set<number>();
  for (const group of chart.repeatGroups) for (const key of Object.keys(group.rows)) spanned.add(Number(key));
  ctx.lineWidth = 1.5;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  for (let row = Math.max(0, rowRange.row0); row < Math.min(R, rowRange.row1); row++) {
    const y = top(row) + 2;
    const on = spanned.has(row);
    const color = on ? BUTTON_ON : BUTTON_OFF;
    ctx.beginPath();
    ctx.roundRect(x, y, BUTTON_SIZE, BUTTON_SIZE, 3);
    if (on) {
      ctx.fillStyle = color;
      ctx.fill();
    } else {
      ctx.strokeStyle = color;
      ctx.stroke();
    }
    const midY = y + BUTTON_SIZE / 2;
    ctx.font = `bold ${0.6 * BUTTON_SIZE}px system-ui, sans-serif`;
    ctx.fillStyle = on ? '#ffffff' : color;
    ctx.fillText('R', x + BUTTON_SIZE / 2, midY);
    ctx.font = 'bold 10px system-ui, sans-serif';
    ctx.fillStyle = color;
    ctx.fillText(multiplier, x + BUTTON_SIZE / 2 + CELL, midY);
  }
}

/** "[" at x0 and "]" at x1, 4 units deep, inset 2 from the row's top and bottom. */
export function bracketPath(x0: number, x1: number, y: number, path = new Path2D()): Path2D {
  path.moveTo(x0 + 4, y + 2);
  path.lineTo(x0, y + 2);
  path.lineTo(x0, y + CELL - 2);
  path.lineTo(x0 + 4, y + CELL - 2);
  path.moveTo(x1 - 4, y + 2);
  path.lineTo(x1, y + 2);
  path.lineTo(x1, y + CELL - 2);
  path.lineTo(x1 - 4, y + CELL - 2);
  return path;
}
