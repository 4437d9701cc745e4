// The row tracker on the chart: the veil over the other rows, the current row's box, its
// stitch group and stitch, and the arrow on the side it is worked from; and the view that
// brings the tracked row (or group) into sight. Page thread only.
import { workOrderSpanToColumns, workOrderToColumn } from '../chart-model/api.ts';
import type { ChartDerived } from './chart-derived.ts';
import { CELL, MARGIN, MAX_ZOOM, type CellRange } from './view-math.ts';

/** The tracker as the canvas holds it. */
export interface TrackerView {
  readonly trackerEnabled: boolean;
  readonly trackerRow: number;
  readonly trackerGroupEnabled: boolean;
  readonly trackerGroupSize: number;
  readonly trackerGroupPos: number;
  readonly trackerStitchPos: number;
  readonly trackerRowColor: string;
  readonly trackerStitchColor: string;
}

function rgba(hex: string, alpha: number): string {
  const match = /^#([0-9a-fA-F]{6})$/.exec(hex);
  const n = match === null ? 0 : parseInt(match[1]!, 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`;
}

/** The current row's stitch group as columns; null when groups are off or it lies past the row. */
function groupColumns(tracker: TrackerView, isRS: boolean, w: number): { startCol: number; endCol: number } | null {
  if (!tracker.trackerGroupEnabled || w <= 0) return null;
  const start = Math.floor(tracker.trackerGroupPos / tracker.trackerGroupSize) * tracker.trackerGroupSize;
  const end = Math.min(w, start + tracker.trackerGroupSize);
  if (start >= w || start < 0) return null;
  return workOrderSpanToColumns(isRS, w, start, end);
}

export function drawTracker(
  ctx: CanvasRenderingContext2D,
  tracker: TrackerView,
  derived: ChartDerived,
  rows: number,
  visible: CellRange,
): void {
  const R = rows;
  const current = tracker.trackerRow;
  if (!(current >= 0 && current < R)) return;
  const widths = derived.expandedWidths;
  const W = derived.widestExpanded;
  const rowY = (row: number) => MARGIN + CELL * (R - 1 - row);
  const veilNear = new Path2D();
  const veilFar = new Path2D();
  for (let row = visible.row0; row < visible.row1; row++) {
    if (row === current) continue;
    (Math.abs(row - current) <= 2 ? veilNear : veilFar).rect(MARGIN, rowY(row), W * CELL, CELL);
  }
  ctx.fillStyle = 'rgba(245, 245, 245, 0.35)';
  ctx.fill(veilNear);
  ctx.fillStyle = 'rgba(245, 245, 245, 0.6)';
  ctx.fill(veilFar);

  const w = widths[current] ?? 0;
  const y = rowY(current);
  ctx.lineWidth = 2;
  ctx.fillStyle = rgba(tracker.trackerRowColor, 0.12);
  ctx.fillRect(MARGIN, y, w * CELL, CELL);
  ctx.strokeStyle = rgba(tracker.trackerRowColor, 0.7);
  ctx.strokeRect(MARGIN, y, w * CELL, CELL);
  const isRS = derived.labels[current]?.isRS ?? true;
  const span = groupColumns(tracker, isRS, w);
  if (span !== null) {
    ctx.fillStyle = 'rgba(245, 245, 245, 0.35)';
    ctx.fillRect(MARGIN, y, span.startCol * CELL, CELL);
    ctx.fillRect(MARGIN + span.endCol * CELL, y, (w - span.endCol) * CELL, CELL);
    ctx.strokeStyle = rgba(tracker.trackerStitchColor, 0.6);
    ctx.strokeRect(MARGIN + span.startCol * CELL, y, (span.endCol - span.startCol) * CELL, CELL);
  }
  if (tracker.trackerStitchPos >= 0 && tracker.trackerStitchPos < w) {
    const col = workOrderToColumn(isRS, w, tracker.trackerStitchPos);
    ctx.fillStyle = rgba(tracker.trackerStitchColor, 0.2);
    ctx.fillRect(MARGIN + col * CELL, y, CELL, CELL);
    ctx.strokeStyle = rgba(tracker.trackerStitchColor, 0.8);
    ctx.strokeRect(MARGIN + col * CELL, y, CELL, CELL);
  }
  ctx.fillStyle = rgba(tracker.trackerRowColor, 0.8);
  ctx.beginPath();
  const midY = y + CELL / 2;
  if (isRS) {
    const x = MARGIN + w * CELL + 4;
    ctx.moveTo(x, midY);
    ctx.lineTo(x + 8, midY - 8);
    ctx.lineTo(x + 8, midY + 8);
  } else {
    ctx.moveTo(12, midY);
    ctx.lineTo(4, midY - 8);
    ctx.lineTo(4, midY + 8);
  }
  ctx.closePath();
  ctx.fill();
}

/** Where the view goes to show the tracked row: its group fills half the room (zoom and pan
 *  both set), or the row alone is centred vertically (panY only). Null when the row is not in
 *  the chart. */
export function trackerFocus(
  tracker: TrackerView,
  derived: ChartDerived,
  numRows: number,
  room: { left: number; width: number; height: number },
  zoom: number,
  minZoom: number,
): { zoom?: number; panX?: number; panY: number } | null {
  const row = tracker.trackerRow;
  if (!(row >= 0 && row < numRows)) return null;
  const yc = MARGIN + CELL * (numRows - 1 - row) + CELL / 2;
  const w = derived.expandedWidths[row] ?? 0;
  const span = groupColumns(tracker, derived.labels[row]?.isRS ?? true, w);
  if (span !== null) {
    const groupWidth = (span.endCol - span.startCol) * CELL;
    const fit = Math.min(
      MAX_ZOOM,
      Math.max(minZoom, Math.min(room.width / (2 * groupWidth), room.height / (2 * CELL))),
    );
    const xc = MARGIN + ((span.startCol + span.endCol) / 2) * CELL;
    return {
      zoom: fit,
      panX: Math.round(room.left + room.width / 2 - xc * fit),
      panY: Math.round(room.height / 2 - yc * fit),
    };
  }
  return { panY: Math.round(room.height / 2 - yc * zoom) };
}
