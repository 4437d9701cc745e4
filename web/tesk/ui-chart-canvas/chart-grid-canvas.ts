// ChartGridCanvas: the generic grid layer of the chart canvas. It owns the view (pan and zoom),
// home zoom and centring, redraw scheduling (at most one render per animation frame), the
// backing store at device pixels, the extension grid and the grid lines; the knitting layer
// fills its hooks. Only the cells in view are drawn. Page thread only.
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
  private context2d: CanvasRenderingContext2D | null = null;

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
  protected rightInset(): number {
    return 0;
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
    if (this.rafId !== 0) cancelAnimationFrame(this.rafId);
    this.rafId = 0;
  }

  // ---- view ----

  protected boxSize(): Size {
    return { width: this.clientWidth, height: this.clientHeight };
  }

  protected view(): View {
    return { panX: this.panX, panY: this.panY, zoom: this.zoomScale };
  }

  protected room(): ViewRoom | null {
    return viewRoom(this.boxSize(), this.leftInset(), this.rightInset());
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

  renderCanvas(): void {
    const canvas = this.canvas;
    const chart = this.gridChart();
    if (canvas === null || chart === null) return;
    if (this.needsInitialCenter && this.centerView()) {
      this.needsInitialCenter = false;
      return;
    }
    this.followRoom();
    const dpr = window.devicePixelRatio || 1;
    const { width, height } = this.boxSize();
    const backingWidth = Math.round(width * dpr);
    const backingHeight = Math.round(height * dpr);
    if (canvas.width !== backingWidth) canvas.width = backingWidth;
    if (canvas.height !== backingHeight) canvas.height = backingHeight;
    if (this.context2d === null) {
      this.context2d = canvas.getContext('2d');
      if (this.context2d === null) throw new Error('Failed to get 2d context');
    }
    const ctx = this.context2d;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, width, height);
    ctx.save();
    const view = this.view();
    const scale = dpr * view.zoom;
    ctx.setTransform(scale, 0, 0, scale, Math.round(dpr * view.panX), Math.round(dpr * view.panY));
    const frame: Frame = {
      ctx,
      dpr,
      width,
      height,
      view,
      rows: chart.numRows,
      cols: chart.gridCols,
      visible: visibleCells(view, { width, height }, chart.gridCols, chart.numRows),
      cellPx: CELL * scale,
    };
    this.drawExtensionGrid(frame);
    this.drawCells(frame);
    this.drawGridLines(frame);
    this.renderBeforeLabels(frame);
    this.renderLabels(frame);
    this.renderAfterLabels(frame);
    this.renderToolOverlays(frame);
    ctx.restore();
    this.renderScreenOverlay(frame);
  }

  /** Moves the view with the room's centre when the box or its insets change size. */
  private followRoom(): void {
    const room = this.room();
    if (room === null) return;
    const centre = centreOf(room);
    const before = this.roomCentre;
    this.roomCentre = centre;
    if (before === null || (before.x === centre.x && before.y === centre.y)) return;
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
    if (R <= 0 || C <= 0) return;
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
