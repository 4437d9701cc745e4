// Where the tool overlays draw, as boxes: the hover cell (a wide stitch's span, the Repeat
// Pen's lattice), a stroke's held cells and the insert-stitch bar, and the screen rulers'
// bands; and the conversion of world and screen boxes to the device pixels a frame puts back.
// The structure tools' previews are not bounded here: while one shows, the whole view is.
import { CHART_LIMITS } from '../chart-model/api.ts';
import type { CanvasTools } from './canvas-tools.ts';
import type { Frame } from './chart-grid-canvas.ts';
import { boxDifference, type PixelBox } from './frame-layers.ts';
import { RULER_BAND } from './rulers.ts';
import type { WorldBox } from './selection-overlays.ts';
import type { Cell, ToolHost } from './tool-host.ts';
import { CELL, MARGIN } from './view-math.ts';

/** Device pixels added round each box: antialiased edges and round caps reach past a shape. */
const EDGE_PX = 2;
/** The widest stitch, in cells: a hovered stitch's preview is at most this wide. */
const WIDEST_STITCH = 16;

/** Converts boxes to the frame's device pixels, rounded outwards and widened by EDGE_PX. */
export function deviceBoxes(frame: Frame): { world(box: WorldBox): PixelBox; screen(box: WorldBox): PixelBox } {
  const { dpr, view } = frame;
  const scale = dpr * view.zoom;
  const tx = Math.round(dpr * view.panX);
  const ty = Math.round(dpr * view.panY);
  const out = (x0: number, y0: number, x1: number, y1: number): PixelBox => ({
    x0: Math.floor(x0) - EDGE_PX,
    y0: Math.floor(y0) - EDGE_PX,
    x1: Math.ceil(x1) + EDGE_PX,
    y1: Math.ceil(y1) + EDGE_PX,
  });
  return {
    world: (b) => out(tx + scale * b.x0, ty + scale * b.y0, tx + scale * b.x1, ty + scale * b.y1),
    screen: (b) => out(dpr * b.x0, dpr * b.y0, dpr * b.x1, dpr * b.y1),
  };
}

/** Where two world boxes differ (the parts of each outside the other). */
export function worldDifference(a: WorldBox | null, b: WorldBox | null): WorldBox[] {
  return boxDifference(a, b);
}

/** The rulers' left and bottom bands (screen pixels). */
export function rulerBands(frame: Frame): WorldBox[] {
  const { width: W, height: H } = frame;
  return [
    { x0: 0, y0: 0, x1: RULER_BAND + 1, y1: H },
    { x0: 0, y0: H - RULER_BAND - 1, x1: W, y1: H },
  ];
}

/** World boxes of what drawToolOverlays draws; null while a structure tool previews. */
export function toolOverlayBoxes(tools: CanvasTools, host: ToolHost, rows: number): WorldBox[] | null {
  const structure = tools.structure;
  if (
    host.activeTool === 'repeat-bracket' ||
    structure.insertDrag !== null ||
    structure.insertHoverGap !== null ||
    structure.deleteDragRange !== null ||
    structure.deleteHoverTarget !== null
  ) {
    return null;
  }
  const cellsBox = (cells: Iterable<Cell>, width = 1): WorldBox | null => {
    let c0 = Infinity;
    let c1 = -Infinity;
    let r0 = Infinity;
    let r1 = -Infinity;
    for (const c of cells) {
      c0 = Math.min(c0, c.col);
      c1 = Math.max(c1, c.col + width);
      r0 = Math.min(r0, c.row);
      r1 = Math.max(r1, c.row + 1);
    }
    if (c0 >= c1) return null;
    return {
      x0: MARGIN + CELL * c0,
      x1: MARGIN + CELL * c1,
      y0: MARGIN + CELL * (rows - r1),
      y1: MARGIN + CELL * (rows - r0),
    };
  };
  const boxes: (WorldBox | null)[] = [];
  const pending = tools.stroke?.pending;
  if (pending !== undefined && pending.size > 0) boxes.push(cellsBox(pending.values()));
  const hover = tools.hover;
  if (hover !== null) {
    const lattice = host.activeTool === 'repeat-pen' && host.chartState !== null ? host.pen.lattice(hover) : [hover];
    const width = host.activeTool === 'stitch-pen' ? Math.min(WIDEST_STITCH, CHART_LIMITS.maxColumns) : 1;
    boxes.push(cellsBox(lattice, width));
  }
  const bar = tools.insertStitchHover;
  if (bar !== null) {
    // The bar is 2 screen px wide on the cell's left edge.
    const x = MARGIN + CELL * bar.col;
    const half = 1 / host.zoom;
    boxes.push({
      x0: x - half,
      x1: x + half,
      y0: MARGIN + CELL * (rows - 1 - bar.row),
      y1: MARGIN + CELL * (rows - bar.row),
    });
  }
  return boxes.filter((box): box is WorldBox => box !== null);
}
