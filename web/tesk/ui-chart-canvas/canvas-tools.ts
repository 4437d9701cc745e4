// The input side of the chart canvas: presses, moves and releases become tool actions. A
// drawing stroke is a Stroke (stroke.ts): one edit-history gesture, so the whole stroke is one
// "Draw" undo entry. Pan, zoom drags, the wheel and pinches change only the view and take no
// editing claim. What a pen does at a cell is the Pen's (pen.ts), which knows no pointer. No
// page here: pointer samples come in as plain values, and the cursor, pointer capture and
// frames are the host's (tool-host.ts); the overlays are drawn by tool-overlays.ts.
import { NO_STITCH } from '../chart-model/api.ts';
import type { ClaimHandle } from '../system-coordinator/api.ts';
import type { TeskEditHistory } from '../system-edit-history/api.ts';
import { StructureTools, STRUCTURE_TOOLS } from './structure-tools.ts';
import { aimsOutside, Stroke, STROKE_TOOLS, type StrokeContext } from './stroke.ts';
import type { Cell, ToolHost, ToolPointer } from './tool-host.ts';
import { TouchGestureArbiter, type PinchUpdate, type PointerSample } from './touch-arbiter.ts';
import { CELL, MARGIN } from './view-math.ts';

export { STROKE_TOOLS, type DrawCommitArgs } from './stroke.ts';

export const TESK_EDITING = 'tesk_editing';
const ZOOM_STEP_PX = 4;
const ZOOM_STEP = 1.03;
const WHEEL_STEP = 1.025;
const WHEEL_IDLE_MS = 600;
const AUTO_SCROLL_BAND = 28;
const AUTO_SCROLL_MAX = 22;

/** A pointer sample the touch arbiter can sort (a PointerEvent is one). */
export type CanvasPointer = ToolPointer & PointerSample;

interface PanDrag {
  x: number;
  y: number;
  panX: number;
  panY: number;
  startTime: number;
}

interface ZoomDrag {
  anchorX: number;
  anchorY: number;
  lastClientX: number;
  downClientX: number;
  downClientY: number;
  travel: number;
  remainder: number;
  startTime: number;
  startZoom: number;
}

/** The selection's own presses (marquee, move drag, stamp), run through this layer. */
export interface SelectionInput {
  running(): boolean;
  liftableAt(event: ToolPointer): boolean;
  press(event: ToolPointer, claim: () => boolean): void;
  move(event: ToolPointer): boolean;
  up(event: ToolPointer): boolean;
  abort(): void;
}

export class CanvasTools {
  selection: SelectionInput | null = null;
  hover: Cell | null = null;
  insertStitchHover: Cell | null = null;
  stroke: Stroke | null = null;
  panDrag: PanDrag | null = null;
  zoomDrag: ZoomDrag | null = null;
  editingClaim: ClaimHandle | null = null;
  editingPointerId: number | null = null;
  readonly arbiter: TouchGestureArbiter<CanvasPointer>;
  readonly structure: StructureTools;
  private wheelTimer: ReturnType<typeof setTimeout> | null = null;
  private wheelStart: { zoom: number; time: number } | null = null;
  private pinchStartZoom = 1;
  private autoScrollEvent: ToolPointer | null = null;
  private autoScrollRaf = 0;
  private readonly strokeContext: StrokeContext;

  constructor(
    private readonly host: ToolHost,
    private readonly now: () => number = () => performance.now(),
  ) {
    this.structure = new StructureTools(host, this);
    this.strokeContext = {
      get chartState() {
        return host.chartState;
      },
      get history() {
        return host.history;
      },
      get commands() {
        return host.commands;
      },
      get userPrefs() {
        return host.userPrefs;
      },
      get pen() {
        return host.pen;
      },
      get penMode() {
        return host.toolModes?.penMode;
      },
      shiftView: (dx, dy) => this.shiftView(dx, dy),
      scheduleRender: () => host.scheduleRender(),
    };
    this.arbiter = new TouchGestureArbiter<CanvasPointer>({
      toolDown: (e) => this.toolDown(e),
      toolMove: (e) => this.toolMove(e),
      toolUp: (e) => this.toolUp(e),
      toolCancel: () => this.abort(),
      isBusy: () => this.isBusy(),
      abortInteraction: () => this.abort(),
      localPoint: (e) => host.getCanvasLocalCoords(e),
      pinchStart: () => (this.pinchStartZoom = host.zoom),
      pinchUpdate: (update) => this.pinchUpdate(update),
      pinchEnd: (durationMs) => this.trackZoom('pinch', this.pinchStartZoom, durationMs),
    });
  }

  /** A stroke or another owned interaction is running. */
  hasActivePointerInteraction(): boolean {
    return this.stroke !== null || this.structure.isActive() || (this.selection?.running() ?? false);
  }

  private isBusy(): boolean {
    return this.hasActivePointerInteraction() || this.panDrag !== null || this.zoomDrag !== null;
  }

  // ---- routing ----

  toolDown(event: ToolPointer): void {
    if (this.isBusy()) return;
    try {
      this.press(event);
    } catch (error) {
      this.abort();
      throw error;
    } finally {
      if (!this.hasActivePointerInteraction()) this.releaseClaim();
    }
  }

  toolMove(event: ToolPointer): void {
    if (this.editingPointerId !== null && event.pointerId !== this.editingPointerId) return;
    try {
      this.move(event);
    } catch (error) {
      this.abort();
      throw error;
    }
  }

  toolUp(event: ToolPointer): void {
    if (this.editingPointerId !== null && event.pointerId !== this.editingPointerId) return;
    try {
      if (this.structure.release(event)) return;
      if (this.selection?.up(event)) return;
      if (this.zoomDrag !== null) this.endZoomDrag(event);
      else if (this.stroke !== null) this.endStroke();
      else if (this.panDrag !== null) this.endPan(event);
    } finally {
      this.abort();
      this.host.releasePointer(event.pointerId);
    }
  }

  pointerLeave(): void {
    if (!this.structure.clearHovers() && this.hover === null && this.insertStitchHover === null) return;
    this.hover = null;
    this.insertStitchHover = null;
    this.host.scheduleRender();
  }

  // ---- press ----

  private press(event: ToolPointer): void {
    const host = this.host;
    const tool = host.activeTool;
    const altMoves = tool === 'select' && (this.selection?.liftableAt(event) ?? false);
    if (event.button === 1 || (event.button === 0 && ((event.altKey && !altMoves) || tool === 'pan'))) {
      this.startPan(event);
      return;
    }
    if (host.trackerEnabled && tool !== 'zoom' && tool !== 'repeat-bracket') return;
    if (event.button === 2 && (tool === 'stitch-pen' || tool === 'repeat-pen')) {
      this.startRightErase(event);
      return;
    }
    if (event.button !== 0) return;
    if (STRUCTURE_TOOLS.has(tool)) {
      this.structure.press(event, tool);
      return;
    }
    const modes = host.toolModes;
    if (tool === 'stitch-pen' && modes?.penMode === 'insert') {
      this.insertStitch(event);
      return;
    }
    if (tool === 'erase' && modes?.eraseMode === 'remove') {
      this.removeStitch(event);
      return;
    }
    if ((tool === 'select' || tool === 'stamp') && this.selection !== null) {
      this.selection.press(event, () => this.claim(event.pointerId));
      if (this.selection.running()) this.hover = null;
      return;
    }
    if (tool === 'zoom') {
      this.startZoomDrag(event);
      return;
    }
    if (STROKE_TOOLS.has(tool)) this.startStroke(event, tool);
  }

  /** The Stitch Pen in replace mode with a real stitch may paint past the chart's edges. */
  private aimsOutside(tool: string): boolean {
    return aimsOutside(tool, this.host.toolModes?.penMode, this.host.pen.activeStitchId);
  }

  private startStroke(event: ToolPointer, tool: string): void {
    const host = this.host;
    const target =
      host.screenToChart(event.clientX, event.clientY) ??
      (this.aimsOutside(tool) ? host.screenToChart(event.clientX, event.clientY, true) : null);
    this.requireHistory();
    if (target === null || host.chartState === null) return;
    if (!this.claim(event.pointerId)) return;
    const needsYarn = tool !== 'erase' && !(tool !== 'color-pen' && host.pen.activeStitchId === NO_STITCH);
    if (needsYarn) this.ensureActiveYarnResolved();
    this.beginStroke(event, tool, false, target);
  }

  private startRightErase(event: ToolPointer): void {
    const host = this.host;
    const target = host.screenToChart(event.clientX, event.clientY);
    this.requireHistory();
    if (target === null || host.chartState === null) return;
    if (!this.claim(event.pointerId)) return;
    this.beginStroke(event, host.activeTool, true, target);
  }

  private beginStroke(event: ToolPointer, tool: string, rightErase: boolean, target: Cell): void {
    this.stroke?.abort();
    this.stroke = new Stroke(this.strokeContext, tool, rightErase, this.now());
    this.stroke.paint(target);
    this.host.capturePointer(event.pointerId);
  }

  // ---- moves ----

  private move(event: ToolPointer): void {
    const host = this.host;
    if (this.panDrag !== null) {
      const drag = this.panDrag;
      host.panX = drag.panX + (event.clientX - drag.x);
      host.panY = drag.panY + (event.clientY - drag.y);
      host.clampPan();
      host.scheduleRender();
      return;
    }
    if (this.zoomDrag !== null) {
      this.scrubZoom(event);
      return;
    }
    if (this.hasActivePointerInteraction()) this.armAutoScroll(event);
    if (this.structure.move(event)) return;
    if (host.activeTool === 'stitch-pen' && host.toolModes?.penMode === 'insert') {
      const next = this.insertTarget(event);
      if (next?.col !== this.insertStitchHover?.col || next?.row !== this.insertStitchHover?.row) {
        this.insertStitchHover = next;
        host.scheduleRender();
      }
    }
    if (this.selection?.move(event)) return;
    const tool = this.stroke?.tool ?? host.activeTool;
    const hover =
      host.screenToChart(event.clientX, event.clientY) ??
      (this.aimsOutside(tool) ? host.screenToChart(event.clientX, event.clientY, true) : null);
    if (hover?.col !== this.hover?.col || hover?.row !== this.hover?.row) {
      this.hover = hover;
      host.scheduleRender();
    }
    const stroke = this.stroke;
    if (stroke === null || hover === null) return;
    if (event.buttons !== (stroke.rightErase ? 2 : 1)) return;
    if (stroke.tail?.col === hover.col && stroke.tail.row === hover.row) return;
    stroke.paint(hover);
  }

  // ---- release ----

  private endStroke(): void {
    const stroke = this.stroke!;
    // The gesture is closed here, so abort (run after every release) finds nothing to close.
    this.stroke = null;
    stroke.commit(this.now());
  }

  /** Moves the view by world units (growth of the chart at the left or top). */
  shiftView(dx: number, dy: number): void {
    if (dx === 0 && dy === 0) return;
    const host = this.host;
    host.panX -= dx * host.zoom;
    host.panY -= dy * host.zoom;
    host.clampPan();
    host.scheduleRender();
  }

  // ---- the tool at one cell ----

  applyToolAtCell(col: number, row: number): void {
    this.host.pen.applyAt(this.host.activeTool, col, row);
  }

  placeActiveStitchAt(col: number, row: number): void {
    this.host.pen.placeStitchAt(col, row);
  }

  ensureActiveYarnResolved(): void {
    this.host.pen.ensureActiveYarnResolved();
  }

  // ---- pen insert and erase remove (commands, no claim) ----

  private insertTarget(event: ToolPointer): Cell | null {
    const host = this.host;
    const chart = host.chartState;
    if (chart === null || host.pen.activeStitchId === NO_STITCH) return null;
    // The row under the pointer; the column may lie just outside the grid's left edge, whose
    // boundary is still a target.
    const under = host.screenToChart(event.clientX, event.clientY, true);
    if (under === null || under.row < 0 || under.row >= chart.numRows) return null;
    const { wx } = host.screenToWorld(event.clientX, event.clientY);
    const C = chart.numStitches;
    const at = (wx - MARGIN) / CELL;
    if (at < -0.5 || at > C + 0.5) return null;
    const boundary = Math.min(C, Math.max(0, Math.round(at)));
    return { col: Math.min(boundary, chart.getRowWidth(under.row)), row: under.row };
  }

  private insertStitch(event: ToolPointer): void {
    const host = this.host;
    const target = this.insertTarget(event);
    const commands = host.commands;
    if (target === null || commands === null || !commands.getState('tesk.chart.insertStitchInRow').isEnabled) return;
    this.ensureActiveYarnResolved();
    const stitchId = host.pen.activeStitchId;
    commands
      .executeCommand('tesk.chart.insertStitchInRow', { ...target, stitchId, yarnId: host.pen.activeYarnId })
      .then(
        () => host.userPrefs?.recordStitchUse(stitchId),
        (error: unknown) => this.reportFailure(error),
      );
  }

  private removeStitch(event: ToolPointer): void {
    const host = this.host;
    const target = host.screenToChart(event.clientX, event.clientY);
    const commands = host.commands;
    if (target === null || commands === null || !commands.getState('tesk.chart.deleteStitchInRow').isEnabled) return;
    commands
      .executeCommand('tesk.chart.deleteStitchInRow', target)
      .catch((error: unknown) => this.reportFailure(error));
  }

  /** A press whose command refuses shows the command's own message. */
  private reportFailure(error: unknown): void {
    this.host.showError(error instanceof Error ? error.message : String(error));
  }

  // ---- view gestures ----

  private startPan(event: ToolPointer): void {
    const host = this.host;
    this.panDrag = {
      x: event.clientX,
      y: event.clientY,
      panX: host.panX,
      panY: host.panY,
      startTime: this.now(),
    };
    host.setPanning(true);
    host.capturePointer(event.pointerId);
  }

  private endPan(event: ToolPointer): void {
    const drag = this.panDrag!;
    const dx = event.clientX - drag.x;
    const dy = event.clientY - drag.y;
    if (Math.abs(dx) >= 1 || Math.abs(dy) >= 1) {
      this.track('gesture.pan', {
        dxPx: Math.round(dx),
        dyPx: Math.round(dy),
        durationMs: Math.round(this.now() - drag.startTime),
      });
    }
  }

  private startZoomDrag(event: ToolPointer): void {
    const host = this.host;
    const { x, y } = host.getCanvasLocalCoords(event);
    this.zoomDrag = {
      anchorX: x,
      anchorY: y,
      lastClientX: event.clientX,
      downClientX: event.clientX,
      downClientY: event.clientY,
      travel: 0,
      remainder: 0,
      startTime: this.now(),
      startZoom: host.zoom,
    };
    host.capturePointer(event.pointerId);
  }

  private scrubZoom(event: ToolPointer): void {
    const drag = this.zoomDrag!;
    const dx = event.clientX - drag.lastClientX;
    drag.lastClientX = event.clientX;
    drag.travel += Math.abs(dx);
    let total = drag.remainder + dx;
    const steps = Math.trunc(total / ZOOM_STEP_PX);
    total -= steps * ZOOM_STEP_PX;
    drag.remainder = total;
    if (steps !== 0) this.host.applyZoom(Math.pow(ZOOM_STEP, steps), drag.anchorX, drag.anchorY);
  }

  private endZoomDrag(event: ToolPointer): void {
    const drag = this.zoomDrag!;
    const host = this.host;
    const still =
      Math.abs(event.clientX - drag.downClientX) <= ZOOM_STEP_PX &&
      Math.abs(event.clientY - drag.downClientY) <= ZOOM_STEP_PX;
    if (still) host.applyZoom(event.shiftKey ? 0.8 : 1.25, drag.anchorX, drag.anchorY);
    const method = drag.travel > ZOOM_STEP_PX ? 'scrub' : 'click';
    this.trackZoom(method, drag.startZoom, Math.round(this.now() - drag.startTime));
  }

  /** A wheel step zooms at the pointer (the element keeps the page from scrolling). */
  wheel(event: { clientX: number; clientY: number; deltaY: number }): void {
    const host = this.host;
    const { x, y } = host.getCanvasLocalCoords(event);
    if (this.wheelStart === null) this.wheelStart = { zoom: host.zoom, time: this.now() };
    host.applyZoom(event.deltaY < 0 ? WHEEL_STEP : 1 / WHEEL_STEP, x, y);
    if (this.wheelTimer !== null) clearTimeout(this.wheelTimer);
    this.wheelTimer = setTimeout(() => {
      this.wheelTimer = null;
      const start = this.wheelStart;
      this.wheelStart = null;
      if (start !== null) this.trackZoom('wheel', start.zoom, Math.round(this.now() - start.time));
    }, WHEEL_IDLE_MS);
  }

  private pinchUpdate(update: PinchUpdate): void {
    const host = this.host;
    if (update.scale !== null) host.applyZoom(update.scale, update.anchor.x, update.anchor.y);
    host.panX += update.dx;
    host.panY += update.dy;
    host.clampPan();
    host.scheduleRender();
  }

  private trackZoom(method: string, fromZoom: number, durationMs: number): void {
    const toZoom = this.host.zoom;
    if (Math.abs(toZoom - fromZoom) <= 1e-6) return;
    const round = (z: number) => Math.round(z * 1000) / 1000;
    this.track('gesture.zoom', { method, fromZoom: round(fromZoom), toZoom: round(toZoom), durationMs });
  }

  private track(type: string, data: unknown): void {
    this.host.telemetryTrack?.(type, data);
  }

  // ---- auto-scroll ----

  private armAutoScroll(event: ToolPointer): void {
    this.autoScrollEvent = event;
    if (this.autoScrollRaf === 0) this.autoScrollRaf = this.host.requestFrame(() => this.autoScrollFrame());
  }

  private autoScrollFrame(): void {
    this.autoScrollRaf = 0;
    const event = this.autoScrollEvent;
    if (event === null || !this.hasActivePointerInteraction()) return;
    const host = this.host;
    const rect = host.viewBounds();
    const content = host.getContentSize();
    const inset = host.leftInset();
    const rightInset = host.rightInset();
    const hidden = {
      left: Math.max(0, inset - host.panX),
      right: Math.max(0, host.panX + content.width * host.zoom - (rect.width - rightInset)),
      top: Math.max(0, -host.panY),
      bottom: Math.max(0, host.panY + content.height * host.zoom - rect.height),
    };
    const step = (depth: number, room: number) =>
      depth <= 0 ? 0 : Math.min(AUTO_SCROLL_MAX, Math.ceil(Math.min(depth, AUTO_SCROLL_BAND) / 2), room);
    const dx =
      step(rect.left + inset + AUTO_SCROLL_BAND - event.clientX, hidden.left) -
      step(event.clientX - (rect.right - rightInset - AUTO_SCROLL_BAND), hidden.right);
    const dy =
      step(rect.top + AUTO_SCROLL_BAND - event.clientY, hidden.top) -
      step(event.clientY - (rect.bottom - AUTO_SCROLL_BAND), hidden.bottom);
    if (dx === 0 && dy === 0) return;
    host.panX += dx;
    host.panY += dy;
    host.clampPan();
    host.scheduleRender();
    this.move(event);
    this.autoScrollRaf = this.host.requestFrame(() => this.autoScrollFrame());
  }

  // ---- claim and abort ----

  claim(pointerId: number): boolean {
    if (this.editingClaim !== null) throw new Error('Canvas already owns an editing claim');
    const coordinator = this.host.coordinator;
    if (coordinator === null) throw new Error('Coordinator not initialized');
    const result = coordinator.tryImmediate({ needs: { activity: { type: TESK_EDITING, exclusive: true } } });
    if (!result.success) return false;
    if (!result.handle) throw new Error('Successful editing claim has no handle');
    this.editingClaim = result.handle;
    this.editingPointerId = pointerId;
    return true;
  }

  private releaseClaim(): void {
    this.editingClaim?.release();
    this.editingClaim = null;
    this.editingPointerId = null;
  }

  /** Ends whatever runs: cells a stroke already painted stay as one undo entry, cells held
   *  outside the chart are dropped and nothing is logged. */
  abort(): void {
    const stroke = this.stroke;
    this.stroke = null;
    stroke?.abort();
    this.selection?.abort();
    this.panDrag = null;
    this.zoomDrag = null;
    this.structure.abort();
    this.autoScrollEvent = null;
    if (this.autoScrollRaf !== 0) this.host.cancelFrame(this.autoScrollRaf);
    this.autoScrollRaf = 0;
    this.host.setPanning(false);
    this.host.scheduleRender();
    this.releaseClaim();
  }

  /** Tool change and disconnect: stop everything, forget fingers and hovers. */
  reset(keepInsertHover: boolean): void {
    this.arbiter.reset();
    this.abort();
    this.structure.toolChanged(this.host.activeTool);
    if (!keepInsertHover) this.insertStitchHover = null;
    if (this.wheelTimer !== null) clearTimeout(this.wheelTimer);
    this.wheelTimer = null;
    this.wheelStart = null;
  }

  private requireHistory(): TeskEditHistory {
    if (this.host.history === null) throw new Error('History service not initialized');
    return this.host.history;
  }
}
