// The screen rulers along the bottom and left edges of the view: bands, ticks at cell
// boundaries and the stitch and row numbers, thinned out to the steps the cell size allows.
// The hovered cell's stitch number and row label stand out on the bands. Drawn in screen
// pixels after the world drawing.

export interface RulerGeometry {
  readonly width: number;
  readonly height: number;
  /** Screen x of the grid's left edge and y of its bottom edge. */
  readonly left: number;
  readonly bottom: number;
  /** Screen px per cell. */
  readonly cell: number;
  readonly cols: number;
  readonly rows: number;
  readonly major: number;
  readonly colsFromRight: boolean;
  rowLabel(row: number): string;
  rowColor(row: number): string;
  /** The cell under the pointer, if any; shown on the bands when it lies in the chart. */
  readonly hover?: { readonly col: number; readonly row: number } | null;
  /** The selection's effective rectangle (rows clipped to the chart), shaded on the bands. */
  readonly selection?: {
    readonly col: number;
    readonly row: number;
    readonly width: number;
    readonly height: number;
  } | null;
}

export const RULER_BAND = 18;
const BAND = RULER_BAND;
const READOUT_BG = 'rgba(38, 42, 50, 0.92)';
export const RULER_SELECTION_SHADE = 'rgba(66, 133, 244, 0.3)';
const STEPS = [1, 2, 4, 10, 20, 40, 100];

/** The stitch number of a column: counted from the right when row 0 is a right-side row. */
export function stitchNumber(col: number, cols: number, fromRight: boolean): number {
  return fromRight ? cols - col : col + 1;
}

/** The step between ticks (minPx 4) or numbers (minPx 26): 1 when a cell is at least minPx,
 *  else the first multiple of the major interval whose span reaches minPx (the last when none
 *  does). */
export function rulerStep(cell: number, major: number, minPx: number): number {
  if (!(cell > 0)) throw new Error(`screen rulers: cell size ${cell} is not positive`);
  if (!(Number.isInteger(major) && major > 0)) {
    throw new Error(`screen rulers: major interval ${major} is not a positive whole number`);
  }
  if (cell >= minPx) return 1;
  for (const k of STEPS) if (k * major * cell >= minPx) return k * major;
  return STEPS[STEPS.length - 1]! * major;
}

export function drawRulers(ctx: CanvasRenderingContext2D, g: RulerGeometry): void {
  const tickStep = rulerStep(g.cell, g.major, 4);
  const labelStep = rulerStep(g.cell, g.major, 26);
  const { width: W, height: H } = g;
  ctx.fillStyle = 'rgba(241, 242, 245, 0.96)';
  ctx.fillRect(0, 0, BAND, H);
  ctx.fillRect(BAND, H - BAND, W - BAND, BAND);
  shadeSelection(ctx, g);
  ctx.strokeStyle = 'rgba(0, 0, 0, 0.16)';
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(BAND - 0.5, 0);
  ctx.lineTo(BAND - 0.5, H - BAND);
  ctx.moveTo(BAND, H - BAND + 0.5);
  ctx.lineTo(W, H - BAND + 0.5);
  ctx.stroke();

  // Visible boundaries only.
  const i0 = Math.max(0, Math.floor((BAND - g.left) / g.cell));
  const i1 = Math.min(g.cols, Math.ceil((W - g.left) / g.cell));
  const j0 = Math.max(0, Math.floor((g.bottom - (H - BAND)) / g.cell));
  const j1 = Math.min(g.rows, Math.ceil(g.bottom / g.cell));
  const tickLength = (index: number) => (tickStep === 1 && index % g.major !== 0 ? 3 : 5);
  ctx.strokeStyle = 'rgba(0, 0, 0, 0.38)';
  ctx.beginPath();
  for (let i = i0; i <= i1; i++) {
    const index = g.colsFromRight ? g.cols - i : i;
    if (index % tickStep !== 0) continue;
    const x = Math.round(g.left + i * g.cell) + 0.5;
    ctx.moveTo(x, H - BAND);
    ctx.lineTo(x, H - BAND + tickLength(index));
  }
  for (let j = j0; j <= j1; j++) {
    if (j % tickStep !== 0) continue;
    const y = Math.round(g.bottom - j * g.cell) + 0.5;
    ctx.moveTo(BAND, y);
    ctx.lineTo(BAND - tickLength(j), y);
  }
  ctx.stroke();

  ctx.font = '11px system-ui, sans-serif';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillStyle = '#555555';
  for (let c = i0; c < i1; c++) {
    const n = stitchNumber(c, g.cols, g.colsFromRight);
    if (n !== 1 && n % labelStep !== 0) continue;
    const x = g.left + (c + 0.5) * g.cell;
    if (x <= BAND + 8) continue;
    ctx.fillText(String(n), x, H - BAND / 2);
  }
  for (let r = j0; r < j1; r++) {
    const n = r + 1;
    if (n !== 1 && n % labelStep !== 0) continue;
    const y = g.bottom - (r + 0.5) * g.cell;
    if (y >= H - BAND - 8) continue;
    ctx.save();
    ctx.translate(BAND / 2, y);
    ctx.rotate(-Math.PI / 2);
    ctx.fillStyle = g.rowColor(r);
    ctx.fillText(g.rowLabel(r), 0, 0);
    ctx.restore();
  }
  drawHoverReadout(ctx, g);
}

/** The selection's columns on the bottom band and its rows on the left band. Only the chart's
 *  columns are shaded: a selection wholly right of the chart shades no stitch numbers. */
function shadeSelection(ctx: CanvasRenderingContext2D, g: RulerGeometry): void {
  const rect = g.selection;
  if (!rect) return;
  const { width: W, height: H } = g;
  ctx.fillStyle = RULER_SELECTION_SHADE;
  const c0 = Math.max(0, rect.col);
  const c1 = Math.min(g.cols, rect.col + rect.width);
  if (c1 > c0) {
    const x0 = Math.max(BAND, g.left + c0 * g.cell);
    const x1 = Math.min(W, g.left + c1 * g.cell);
    if (x1 > x0) ctx.fillRect(x0, H - BAND, x1 - x0, BAND);
  }
  const r0 = Math.max(0, rect.row);
  const r1 = Math.min(g.rows, rect.row + rect.height);
  if (r1 > r0) {
    const y0 = Math.max(0, g.bottom - r1 * g.cell);
    const y1 = Math.min(H - BAND, g.bottom - r0 * g.cell);
    if (y1 > y0) ctx.fillRect(0, y0, BAND, y1 - y0);
  }
}

/** White on dark: the hovered stitch's number on the bottom band and its row label on the
 *  left band, each box at least one cell long. */
function drawHoverReadout(ctx: CanvasRenderingContext2D, g: RulerGeometry): void {
  const hover = g.hover;
  if (!hover || hover.col < 0 || hover.col >= g.cols || hover.row < 0 || hover.row >= g.rows) return;
  const { height: H } = g;
  const number = String(stitchNumber(hover.col, g.cols, g.colsFromRight));
  const label = g.rowLabel(hover.row);
  const x = g.left + (hover.col + 0.5) * g.cell;
  const y = g.bottom - (hover.row + 0.5) * g.cell;
  const numberLength = Math.max(g.cell, ctx.measureText(number).width + 6);
  const labelLength = Math.max(g.cell, ctx.measureText(label).width + 6);
  ctx.fillStyle = READOUT_BG;
  ctx.fillRect(x - numberLength / 2, H - BAND, numberLength, BAND);
  ctx.fillRect(0, y - labelLength / 2, BAND, labelLength);
  ctx.fillStyle = '#ffffff';
  ctx.fillText(number, x, H - BAND / 2);
  ctx.save();
  ctx.translate(BAND / 2, y);
  ctx.rotate(-Math.PI / 2);
  ctx.fillText(label, 0, 0);
  ctx.restore();
}
