// ChartGridCanvas: the generic grid layer of the chart canvas. It owns the view (pan and zoom),
// home zoom and centring, redraw scheduling (at most one render per animation frame), the
// backing store at device pixels, the extension grid and the grid lines; the knitting layer
// fills its hooks. Only the cells in view are drawn, and between frames only what changed: the
// chart is kept in an offscreen layer that a pan moves (frame-layers.ts), and the tools'
// previews are drawn over it. Page thread only.
//
// View operations (`applyZoom`, `panBy`, `centerView`, `clampPan`, `screenToChart`) are what
// gestures and benches drive; each schedules its own redraw.
import { LitElement, css, html } from 'lit';
import {
  CELL,
  MARGIN,
  centredPan,
  clampPan,
  contentSize,
  homeZoom,
  minZoom,
  screenToWorld,
  viewRoom,
  visibleCells,
  worldToCell,
  zoomAbout,
  type CellRange,
  type Size,
  type View,
  type ViewRoom,
} from './view-math.ts';
import { clipToBoxes, mergeBoxes, RetainedLayer, type PixelBox } from './frame-layers.ts';

/** What the grid layer reads of the chart. */
export interface GridChart {
  readonly numRows: number;
  readonly gridCols: number;
}

/** One frame's drawing state, handed to every hook. */
export interface Frame {
  readonly ctx: CanvasRenderingContext2D;
  readonly dpr: number;
  /** The element's CSS size. */
  readonly width: number;
  readonly height: number;
  readonly view: View;
  readonly rows: number;
  readonly cols: number;
  /** The chart's cells in view. */
  readonly visible: CellRange;
  /** Device pixels per cell. */
  readonly cellPx: number;
  /** The device pixels this drawing reaches (the whole canvas, or a box drawn again). */
  readonly area: PixelBox;
  /** Where the target keeps view pixel (x, y): at (x + dx, y + dy). Drawing at device pixels
   *  (at the identity transform) goes there; the world transform includes it. */
  readonly shift: { readonly dx: number; readonly dy: number };
}

const NO_SHIFT = { dx: 0, dy: 0 };

/** Below this many device pixels per cell the grid lines are left out: they would only
 *  tint the cells. */
export const GRID_LINE_CELL_PX = 1;

/** The view as seen from an area's corner, for the cells an area shows. */
export function areaView(view: View, area: PixelBox, dpr: number): View {
  return { panX: view.panX - area.x0 / dpr, panY: view.panY - area.y0 / dpr, zoom: view.zoom };
}

export function areaSize(area: PixelBox, dpr: number): Size {
  return { width: (area.x1 - area.x0) / dpr, height: (area.y1 - area.y0) / dpr };
}

/** The cells reaching into an area, and one more all round: a shape drawn for those ends
 *  outside the area, so inside it the pixels are those of a drawing of every cell. */
export function cellsAround(view: View, area: PixelBox, dpr: number, cols: number, rows: number): CellRange {
  const pad = Math.ceil(CELL * view.zoom * dpr) + 2;
  const grown = { x0: area.x0 - pad, y0: area.y0 - pad, x1: area.x1 + pad, y1: area.y1 + pad };
  return visibleCells(areaView(view, grown, dpr), areaSize(grown, dpr), cols, rows);
}

export abstract class ChartGridCanvas extends LitElement {
  static override styles = css`
    :host {
      display: block;
      flex: 1;
      min-width: 0;
      min-height: 0;
      overflow: hidden;
      direction: ltr;
      position: relative;
      background: var(--tesk-chart-canvas-bg, #f5f5f5);
    }
    :host([hidden]) {
      display: none;
    }
    canvas {
      display: block;
      position: absolute;
      inset: 0;
      width: 100%;
      height: 100%;
      touch-action: none;
    }
  `;

  panX = 0;
  panY = 0;
  needsInitialCenter = true;
  rafId = 0;
  protected canvas: HTMLCanvasElement | null = null;
  private zoomScale = 1;
  /** The room's centre at the last frame: a resize keeps the chart where it was relative to it. */
  private roomCentre: { x: number; y: number } | null = null;
  /** The view centerView last set; while the view is still exactly that, a change of the room
   *  fits the chart to the new room instead of only keeping it where it was. */
  private homeView: { zoom: number; panX: number; panY: number } | null = null;
  private context2d: CanvasRenderingContext2D | null = null;
  private readonly retained = new RetainedLayer();
  /** The overlays' boxes on the visible canvas; null when not known. */
  private shownOverlays: PixelBox[] | null = null;
  /** Off, every frame draws everything (a full picture to compare the kept one with). */
  retainLayer = true;

  get zoom(): number {
    return this.zoomScale;
  }

  set zoom(value: number) {
    if (!(typeof value === 'number' && Number.isFinite(value) && value > 0)) {
      throw new Error(`chart grid: zoom ${String(value)} is not a positive number`);
    }
    this.zoomScale = value;
  }

  // ---- hooks ----

  protected abstract gridChart(): GridChart | null;
  protected cellAspect(): number {
    return 1;
  }
  protected visualCols(): number {
    return this.gridChart()?.gridCols ?? 0;
  }
  protected visualRowsAbove(): number {
    return 0;
  }
  /** Screen px on the left the chart keeps clear (furniture over the canvas). */
  leftInset(): number {
    return 0;
  }
  rightInset(): number {
    return 0;
  }
  /** Screen px on the right that the home view keeps clear; furniture covering only part of
   *  the edge counts here without widening the tools' edge bands. */
  roomRightInset(): number {
    return this.rightInset();
  }
  protected majorGridInterval(): number | null {
    return 5;
  }
  protected majorGridOriginRight(): boolean {
    return false;
  }
  protected limitCols(): number {
    return Number.POSITIVE_INFINITY;
  }
  protected limitRows(): number {
    return Number.POSITIVE_INFINITY;
  }
  protected drawCells(_frame: Frame): void {}
  protected renderBeforeLabels(_frame: Frame): void {}
  protected renderLabels(_frame: Frame): void {}
  protected renderAfterLabels(_frame: Frame): void {}
  /** Everything besides the view that the kept layer's pixels depend on: another value draws
   *  it afresh. */
  protected layerSignature(): string {
    return '';
  }
  /** Boxes of the kept layer that changed since it was drawn (the frame's view); null when
   *  all of it may have. */
  protected layerChanges(_frame: Frame): PixelBox[] | null {
    return null;
  }
  /** The kept layer now shows the current state. */
  protected layerDrawn(): void {}
  /** Boxes holding everything the tool overlays and the screen overlay draw this frame; null
   *  when that is not known. */
  protected overlayBoxes(_frame: Frame): PixelBox[] | null {
    return null;
  }
  /** Previews and overlays of the tools, after the labels (world space). */
  protected renderToolOverlays(_frame: Frame): void {}
  /** Screen pixels: rulers, readouts. */
  protected renderScreenOverlay(_frame: Frame): void {}

  // ---- element ----

  override render() {
    return html`<canvas @contextmenu=${(event: Event) => event.preventDefault()}></canvas>`;
  }

  override firstUpdated(): void {
    this.canvas = this.renderRoot.querySelector('canvas');
    this.scheduleRender();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.cancelScheduledRender();
  }

  // ---- view ----

  protected boxSize(): Size {
    return { width: this.clientWidth, height: this.clientHeight };
  }

  protected view(): View {
    return { panX: this.panX, panY: this.panY, zoom: this.zoomScale };
  }

  protected room(): ViewRoom | null {
    return viewRoom(this.boxSize(), this.leftInset(), this.roomRightInset());
  }

  getContentSize(): Size {
    const chart = this.gridChart();
    if (chart === null) return { width: 0, height: 0 };
    return contentSize(this.visualCols(), chart.numRows + this.visualRowsAbove());
  }

  getHomeZoom(): number | null {
    return homeZoom(this.room(), this.getContentSize());
  }

  getMinZoom(): number {
    return minZoom(this.getHomeZoom());
  }

  /** Home zoom, centred in the room; false when there is no room or no content yet. */
  centerView(): boolean {
    const room = this.room();
    const home = this.getHomeZoom();
    if (room === null || home === null) return false;
    this.zoom = home;
    const pan = centredPan(room, this.getContentSize(), home);
    this.panX = pan.panX;
    this.panY = pan.panY;
    this.roomCentre = centreOf(room);
    this.homeView = { zoom: home, panX: this.panX, panY: this.panY };
    this.scheduleRender();
    return true;
  }

  resetView(): void {
    this.centerView();
  }

  clampPan(): void {
    const pan = clampPan(this.view(), this.boxSize(), this.getContentSize());
    this.panX = pan.panX;
    this.panY = pan.panY;
  }

  /** Zooms by a factor about a point in screen px (relative to the canvas), which stays put. */
  applyZoom(factor: number, anchorX: number, anchorY: number): void {
    const next = zoomAbout(this.view(), factor, anchorX, anchorY, this.getMinZoom());
    this.zoom = next.zoom;
    this.panX = next.panX;
    this.panY = next.panY;
    this.clampPan();
    this.scheduleRender();
  }

  /** Moves the view by screen px. */
  panBy(dx: number, dy: number): void {
    this.panX += dx;
    this.panY += dy;
    this.clampPan();
    this.scheduleRender();
  }

  getCanvasLocalCoords(event: { clientX: number; clientY: number }): { x: number; y: number } {
    const rect = (this.canvas ?? this).getBoundingClientRect();
    return { x: event.clientX - rect.left, y: event.clientY - rect.top };
  }

  screenToWorld(clientX: number, clientY: number): { wx: number; wy: number } {
    const { x, y } = this.getCanvasLocalCoords({ clientX, clientY });
    return screenToWorld(this.view(), x, y);
  }

  screenToChart(clientX: number, clientY: number, outside = false): { col: number; row: number } | null {
    const chart = this.gridChart();
    if (chart === null) return null;
    const { wx, wy } = this.screenToWorld(clientX, clientY);
    return worldToCell(wx, wy, chart.numRows, { maxCols: this.limitCols(), maxRows: this.limitRows() }, outside);
  }

  // ---- drawing ----

  scheduleRender(): void {
    if (this.rafId !== 0) return;
    this.rafId = requestAnimationFrame(() => {
      this.rafId = 0;
      this.renderCanvas();
    });
  }

  private cancelScheduledRender(): void {
    if (this.rafId !== 0) cancelAnimationFrame(this.rafId);
    this.rafId = 0;
  }

  /** Draws the next picture now: what changed since the last one, or all of it. */
  renderCanvas(): void {
    const canvas = this.canvas;
    const chart = this.gridChart();
    if (canvas === null || chart === null) return;
    if (this.needsInitialCenter && this.centerView()) {
      this.needsInitialCenter = false;
      // This call draws the centred view: the frame centring asked for would only wait for
      // the next vsync, and at start that is a frame later for the first chart pixels.
      this.cancelScheduledRender();
    }
    this.followRoom();
    const dpr = window.devicePixelRatio || 1;
    const { width, height } = this.boxSize();
    const backingWidth = Math.round(width * dpr);
    const backingHeight = Math.round(height * dpr);
    if (canvas.width !== backingWidth) canvas.width = backingWidth;
    if (canvas.height !== backingHeight) canvas.height = backingHeight;
    // A canvas laid out to nothing (hidden behind another surface) has no picture to keep.
    if (backingWidth === 0 || backingHeight === 0) return;
    if (this.context2d === null) {
      this.context2d = canvas.getContext('2d');
      if (this.context2d === null) throw new Error('Failed to get 2d context');
    }
    const ctx = this.context2d;
    const view = this.view();
    const scale = dpr * view.zoom;
    const tx = Math.round(dpr * view.panX);
    const ty = Math.round(dpr * view.panY);
    const base = this.retained;
    // Sized first: a new size forgets the kept picture.
    base.canvas(backingWidth, backingHeight);
    const frameOn = (target: CanvasRenderingContext2D, area: PixelBox, shift = NO_SHIFT): Frame => ({
      ctx: target,
      dpr,
      width,
      height,
      view,
      rows: chart.numRows,
      cols: chart.gridCols,
      visible: cellsAround(view, area, dpr, chart.gridCols, chart.numRows),
      cellPx: CELL * scale,
      area,
      shift,
    });
    const whole: PixelBox = { x0: 0, y0: 0, x1: backingWidth, y1: backingHeight };
    const signature = `${dpr}:${backingWidth}x${backingHeight}:${view.zoom}:${this.layerSignature()}`;

    // The kept chart: moved with the pan, then the boxes that changed are drawn again.
    let redrawn: PixelBox[] | null = null;
    let moved = false;
    if (this.retainLayer && base.signature === signature) {
      const changes = this.layerChanges(frameOn(ctx, whole));
      const uncovered = changes === null ? null : base.move(tx - base.tx, ty - base.ty, backingWidth, backingHeight);
      if (changes !== null && uncovered !== null) {
        moved = uncovered.length > 0;
        redrawn = mergeBoxes([...uncovered, ...changes], backingWidth, backingHeight);
      }
    }
    const layerCtx = base.context(backingWidth, backingHeight);
    if (redrawn === null) {
      base.tx = tx;
      base.ty = ty;
      base.restart();
      this.drawLayer(frameOn(layerCtx, whole), scale, tx, ty, null);
    } else {
      // Each box where the wrapped layer keeps it.
      for (const box of redrawn) {
        for (const piece of base.pieces(box, backingWidth, backingHeight)) {
          const shift = { dx: piece.dx, dy: piece.dy };
          this.drawLayer(frameOn(layerCtx, piece.box, shift), scale, tx, ty, piece.box);
        }
      }
    }
    base.signature = signature;
    this.layerDrawn();

    // The visible canvas: the kept chart with the previews over it. Unless the chart moved or
    // was drawn afresh, only the boxes that changed and the previews' old and new boxes.
    const fresh = redrawn === null || moved;
    const overlays = fresh ? null : this.overlayBoxes(frameOn(ctx, whole));
    let boxes: PixelBox[] | null = null;
    if (!fresh && overlays !== null && this.shownOverlays !== null) {
      boxes = mergeBoxes([...redrawn!, ...this.shownOverlays, ...overlays], backingWidth, backingHeight);
    }
    this.shownOverlays = fresh ? this.overlayBoxes(frameOn(ctx, whole)) : overlays;
    if (boxes !== null && boxes.length === 0) return;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    if (boxes !== null) clipToBoxes(ctx, boxes);
    // The kept pixels replace what was shown (no clear first): whole, under the clip, since
    // boxes may overlap.
    ctx.globalCompositeOperation = 'copy';
    base.drawTo(ctx, whole, backingWidth, backingHeight);
    ctx.globalCompositeOperation = 'source-over';
    const frame = frameOn(ctx, whole);
    ctx.setTransform(scale, 0, 0, scale, tx, ty);
    this.renderToolOverlays(frame);
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    this.renderScreenOverlay(frame);
    ctx.restore();
  }

  /** Draws the chart layer in a box of the view (all of it when null), on nothing, where the
   *  frame's target keeps it. */
  private drawLayer(frame: Frame, scale: number, tx: number, ty: number, box: PixelBox | null): void {
    const { ctx, shift } = frame;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, shift.dx, shift.dy);
    if (box !== null) {
      clipToBoxes(ctx, [box]);
      ctx.clearRect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    } else ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    ctx.setTransform(scale, 0, 0, scale, tx + shift.dx, ty + shift.dy);
    this.drawExtensionGrid(frame);
    this.drawCells(frame);
    this.drawGridLines(frame);
    this.renderBeforeLabels(frame);
    this.renderLabels(frame);
    this.renderAfterLabels(frame);
    ctx.restore();
  }

  /** Moves the view with the room's centre when the box or its insets change size. */
  private followRoom(): void {
    const room = this.room();
    if (room === null) return;
    const centre = centreOf(room);
    const before = this.roomCentre;
    this.roomCentre = centre;
    if (before === null || (before.x === centre.x && before.y === centre.y)) return;
    const home = this.homeView;
    if (home !== null && home.zoom === this.zoom && home.panX === this.panX && home.panY === this.panY) {
      // Nobody moved the view since it was fitted: a window that grows shows the chart larger.
      this.centerView();
      return;
    }
    this.panX += Math.round(centre.x - before.x);
    this.panY += Math.round(centre.y - before.y);
    this.clampPan();
  }

  private isMajor(index: number, count: number, columns: boolean): boolean {
    const interval = this.majorGridInterval();
    if (interval === null) return false;
    const n = columns && !this.majorGridOriginRight() ? index : count - index;
    return n % interval === 0;
  }

  private drawGridLines(frame: Frame): void {
    const { ctx, rows: R, cols: C, visible } = frame;
    if (R <= 0 || C <= 0 || frame.cellPx < GRID_LINE_CELL_PX) return;
    const major = new Path2D();
    const minor = new Path2D();
    const top = MARGIN;
    const bottom = MARGIN + CELL * R;
    const left = MARGIN;
    const right = MARGIN + CELL * C;
    for (let s = visible.col0; s <= Math.min(C, visible.col1); s++) {
      const path = this.isMajor(s, C, true) ? major : minor;
      path.moveTo(MARGIN + CELL * s, top);
      path.lineTo(MARGIN + CELL * s, bottom);
    }
    // Horizontal line s (from the top) lies between rows R - s and R - s - 1.
    for (let s = R - visible.row1; s <= R - visible.row0; s++) {
      const path = this.isMajor(s, R, false) ? major : minor;
      path.moveTo(left, MARGIN + CELL * s);
      path.lineTo(right, MARGIN + CELL * s);
    }
    ctx.lineWidth = 0.5;
    ctx.strokeStyle = '#d0d0d0';
    ctx.stroke(minor);
    ctx.strokeStyle = '#999999';
    ctx.stroke(major);
  }

  /** Faint lines continuing the grid to the edges of the view, and the grid's outline where
   *  they reach past it. Left out while a cell is too small for its lines to show. */
  protected drawExtensionGrid(frame: Frame): void {
    const { ctx, view, width, height, rows: R, cols: C } = frame;
    const leftW = -view.panX / view.zoom;
    const topW = -view.panY / view.zoom;
    const rightW = (width - view.panX) / view.zoom;
    const bottomW = (height - view.panY) / view.zoom;
    const c0 = Math.min(0, Math.floor((leftW - MARGIN) / CELL));
    const c1 = Math.max(C, Math.ceil((rightW - MARGIN) / CELL));
    const r0 = Math.min(0, Math.floor((topW - MARGIN) / CELL));
    const r1 = Math.max(R, Math.ceil((bottomW - MARGIN) / CELL));
    const reachLeft = c0 < 0;
    const reachRight = c1 > C;
    const reachTop = r0 < 0;
    const reachBottom = r1 > R;
    if (!reachLeft && !reachRight && !reachTop && !reachBottom) return;
    const x = (s: number) => MARGIN + CELL * s;
    const y = (s: number) => MARGIN + CELL * s;
    if (frame.cellPx >= 2) {
      const major = new Path2D();
      const minor = new Path2D();
      for (let s = c0; s <= c1; s++) {
        const path = this.isMajor(s, C, true) ? major : minor;
        if (s < 0 || s > C) {
          path.moveTo(x(s), y(r0));
          path.lineTo(x(s), y(r1));
        } else {
          if (reachTop) {
            path.moveTo(x(s), y(r0));
            path.lineTo(x(s), y(0));
          }
          if (reachBottom) {
            path.moveTo(x(s), y(R));
            path.lineTo(x(s), y(r1));
          }
        }
      }
      for (let s = r0; s <= r1; s++) {
        const path = this.isMajor(s, R, false) ? major : minor;
        if (s < 0 || s > R) {
          path.moveTo(x(c0), y(s));
          path.lineTo(x(c1), y(s));
        } else {
          if (reachLeft) {
            path.moveTo(x(c0), y(s));
            path.lineTo(x(0), y(s));
          }
          if (reachRight) {
            path.moveTo(x(C), y(s));
            path.lineTo(x(c1), y(s));
          }
        }
      }
      ctx.lineWidth = 0.5;
      ctx.strokeStyle = 'rgba(180, 180, 180, 0.15)';
      ctx.stroke(minor);
      ctx.strokeStyle = 'rgba(150, 150, 150, 0.2)';
      ctx.stroke(major);
    }
    const outline = new Path2D();
    if (reachLeft) {
      outline.moveTo(x(0), y(0));
      outline.lineTo(x(0), y(R));
    }
    if (reachRight) {
      outline.moveTo(x(C), y(0));
      outline.lineTo(x(C), y(R));
    }
    if (reachTop) {
      outline.moveTo(x(0), y(0));
      outline.lineTo(x(C), y(0));
    }
    if (reachBottom) {
      outline.moveTo(x(0), y(R));
      outline.lineTo(x(C), y(R));
    }
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = 'rgba(120, 120, 120, 0.35)';
    ctx.stroke(outline);
  }
}

function centreOf(room: ViewRoom): { x: number; y: number } {
  return { x: room.left + room.width / 2, y: room.height / 2 };
}
