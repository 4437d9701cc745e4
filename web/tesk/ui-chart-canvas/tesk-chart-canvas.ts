// tesk-chart-canvas: the knitting layer over the generic grid layer. It holds what the chart
// is drawn with (the chart and its services, text mode, symbol style, repeat ghost, tracker)
// and follows the chart, the preferences and the view settings; ChartFramePainter draws each
// frame from it (cells, symbols or abbreviations, problem marks, the repeat ghost and
// brackets, row labels and stitch numbers, the tracker, the rulers and the overlays). The
// editor is plain classes without the page (pens, strokes, tools, selection, region
// operations, structure tools) that the element composes and hands its methods over to; it
// wires their pointer input and does their page operations (tool-host.ts).
import { ContextConsumer } from '@lit/context';
import type { PropertyValues } from 'lit';
import { appSettings } from '../app-storage/api.ts';
import {
  NO_STITCH,
  resolveStitch,
  rowLabelText,
  type Affect,
  type Rect,
  type Region,
  type ChartEditor,
} from '../chart-model/api.ts';
import type { StitchPattern } from '../stitch-patterns/api.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { registryContext } from '../kernel/registry-context.ts';
import { readSymbolStyle, isSymbolStyle, type SymbolStyle } from '../stitch-symbols/api.ts';
import { TESK_CHART_EDITOR } from '../store-chart-state/api.ts';
import {
  CANVAS_OVERLAY_ATTRIBUTE,
  dispatchWindowEvent,
  listenWindowEvent,
  REPEAT_GHOST_CHANGED,
  SELECTION_CHANGED,
  SYMBOL_STYLE_CHANGED,
  TEXT_MODE_CHANGED,
  TOOL_CHANGED,
  TRACKER_CHANGED,
  TRACKER_NAVIGATED,
  PROPERTIES_PANEL_TAG,
  TOOLBAR_TAG,
  type TrackerDetail,
} from '../system-events/api.ts';
import { TESK_SIM_STATE, type TeskSimStateImpl } from '../store-tesk-sim/api.ts';
import { TESK_USER_PREFS, type TeskUserPrefs } from '../store-user-prefs/api.ts';
import {
  ACTIVE_TOOL_STATE,
  TESK_TOOL_MODES,
  type ActiveToolStateApi,
  type ToolModesApi,
} from '../system-tesk-infrastructure/api.ts';
import { SYSTEM_COMMANDS, type CommandRegistry } from '../system-command-registry/api.ts';
import { Barrier, SYSTEM_COORDINATOR, type Coordinator } from '../system-coordinator/api.ts';
import { TESK_EDIT_HISTORY, type TeskEditHistory } from '../system-edit-history/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { canvasText } from './canvas-texts.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { CURSOR_MANAGER } from '../service-cursor-manager/api.ts';
import { PANNING_CURSOR, toolCursor } from './tool-cursors.ts';
import { CanvasTools } from './canvas-tools.ts';
import { Pen } from './pen.ts';
import { PATH_CELL_PX } from './cell-painter.ts';
import { ChartFramePainter } from './chart-frame-painter.ts';
import { ChartGridCanvas, type Frame, type GridChart } from './chart-grid-canvas.ts';
import { CHART_CANVAS_TAG, type CanvasSelectionApi } from './api.ts';
import { RegionOperations, type FillRefusal } from './region-operations.ts';
import { CanvasSelection, type SelectionScope, type ShiftAxis } from './selection-controller.ts';
import type { ChartClipboard, RepeatAttachment } from './selection-geometry.ts';
import type { StructureTools } from './structure-tools.ts';
import type { PixelBox } from './frame-layers.ts';
import { overlayInset, toolbarInsets } from './furniture-insets.ts';
import { trackerFocus } from './tracker-frame.ts';

/** The cursor manager's source id for the tool's pointer over the chart. */
const CURSOR_SOURCE = 'tesk-chart-canvas';

const TEXT_MODE_KEY = 'tesk-text-mode';
const GHOST_KEY = 'tesk-repeat-ghost-enabled';

export class TeskChartCanvas extends ChartGridCanvas implements CanvasSelectionApi {
  static override properties = { registry: { attribute: false } };

  declare registry: ServiceRegistry | undefined;

  chartState: ChartEditor | null = null;
  userPrefs: TeskUserPrefs | null = null;
  toolModes: ToolModesApi | null = null;
  /** The page's tool in effect: Space held puts the Pan tool over the canvas's own. */
  private toolInEffect: ActiveToolStateApi | null = null;
  simState: TeskSimStateImpl | null = null;
  history: TeskEditHistory | null = null;
  coordinator: Coordinator | null = null;
  commands: CommandRegistry | null = null;
  readonly pen: Pen = new Pen(this);
  readonly tools: CanvasTools = new CanvasTools(this);
  readonly selection: CanvasSelection = new CanvasSelection(this);
  readonly regions: RegionOperations = new RegionOperations(this.selection, this);

  textMode: boolean;
  symbolStyle: SymbolStyle;
  repeatGhostEnabled: boolean;
  trackerEnabled = false;
  trackerAutoCamera = true;
  trackerRow = 0;
  trackerGroupEnabled = false;
  trackerGroupSize = 8;
  trackerGroupPos = 0;
  trackerStitchPos = 0;
  trackerRowColor = '#4caf50';
  trackerStitchColor = '#4285f4';
  /** From this many device pixels per cell the cells are drawn as paths, below it copied from
   *  sprites; both draw the same picture (tests draw a chart both ways). */
  pathCellPx = PATH_CELL_PX;
  get activeStitchId(): string {
    return this.pen.activeStitchId;
  }
  set activeStitchId(stitchId: string) {
    this.pen.activeStitchId = stitchId;
  }
  get activeYarnId(): string {
    return this.pen.activeYarnId;
  }
  set activeYarnId(yarnId: string) {
    this.pen.activeYarnId = yarnId;
  }
  telemetryTrack: ((type: string, data?: unknown) => void) | null = null;
  readonly warnedYarnIds = new Set<string>();

  private tool = 'stitch-pen';
  private toolAnnounced = false;
  private initialized = false;
  private unsubscribers: (() => void)[] = [];
  private resizeObserver: ResizeObserver | null = null;
  private observedToolbar: Element | null = null;
  private observedOverlay: Element | null = null;
  private pointerInside = false;
  /** A pan drag runs: the page shows the closed hand until it ends. */
  private panning = false;
  /** Draws each frame's knitting layer and keeps what it draws from. */
  readonly painter = new ChartFramePainter(this, this);

  private windowStops: (() => void)[] = [];

  /** The view settings and the tracker, as their window events announce them. */
  private listenToWindow(): (() => void)[] {
    return [
      listenWindowEvent(window, TEXT_MODE_CHANGED, (change) =>
        this.follow(() => (this.textMode = change?.textMode === true)),
      ),
      listenWindowEvent(window, SYMBOL_STYLE_CHANGED, (change) =>
        this.follow(() => isSymbolStyle(change?.style) && (this.symbolStyle = change.style)),
      ),
      listenWindowEvent(window, REPEAT_GHOST_CHANGED, (change) =>
        this.follow(() => (this.repeatGhostEnabled = change?.enabled !== false)),
      ),
      listenWindowEvent(window, TRACKER_CHANGED, (tracker) => this.follow(() => this.takeTracker(tracker ?? {}))),
      listenWindowEvent(window, TRACKER_NAVIGATED, (tracker) =>
        this.follow(() => {
          this.takeTracker(tracker ?? {});
          if (this.trackerEnabled && this.trackerAutoCamera) this.frameTracker();
        }),
      ),
    ];
  }

  constructor() {
    super();
    const settings = appSettings();
    this.textMode = settings.get(TEXT_MODE_KEY) === 'true';
    this.symbolStyle = readSymbolStyle(settings);
    this.repeatGhostEnabled = settings.get(GHOST_KEY) !== 'false';
    this.tools.selection = this.selection;
    new ContextConsumer(this, {
      context: registryContext,
      subscribe: true,
      callback: (registry) => {
        this.registry = registry;
      },
    });
  }

  get activeTool(): string {
    return this.tool;
  }

  set activeTool(tool: string) {
    if (tool === this.tool) return;
    this.tool = tool;
    // An element may not carry attributes while it is being created; connecting mirrors it.
    if (this.isConnected) {
      this.setAttribute('data-tool', tool);
      this.style.cursor = '';
      this.showRepeatButtonHint(null);
    }
    this.showToolCursor();
    this.tools.reset(tool === 'stitch-pen');
    this.announceTool();
    this.scheduleRender();
  }

  /** While the mouse is over the chart the page shows the tool's pointer. */
  private showToolCursor(): void {
    const cursors = this.registry?.tryConsume(CURSOR_MANAGER);
    if (!cursors) return;
    const held = this.toolInEffect?.getOverrideTool() === 'pan' ? 'pan' : this.tool;
    if (this.pointerInside || this.panning)
      cursors.set(CURSOR_SOURCE, this.panning ? PANNING_CURSOR : toolCursor(held));
    else cursors.clear(CURSOR_SOURCE);
  }

  private announceTool(): void {
    this.toolAnnounced = true;
    dispatchWindowEvent(window, TOOL_CHANGED, { tool: this.tool });
  }

  // ---- what the editor classes ask of the page (tool-host.ts) ----

  /** The toolbar floats over the canvas's inline-start side (left, or right on a right-to-left
   *  page): the chart keeps clear of its real width (it grows when its buttons carry labels). */
  override leftInset(): number {
    return this.toolbarInsets().left;
  }

  override rightInset(): number {
    return this.toolbarInsets().right;
  }

  override roomRightInset(): number {
    return Math.max(this.rightInset(), this.overlayInset());
  }

  /** The properties panel's tab strip reaches over the canvas's end edge at the top: the home
   *  view keeps the chart (its repeat buttons included) clear of it. Only the top of the edge
   *  is covered, so the tools' edge bands stay at the edge. A right-to-left page has the strip
   *  on the left, where the toolbar's inset already keeps the chart clear. */
  private overlayInset(): number {
    const panel = this.registry?.tryConsume(UI_REGISTRY)?.getComponentInstance(PROPERTIES_PANEL_TAG);
    const strip = panel?.isConnected ? panel.shadowRoot?.querySelector(`[${CANVAS_OVERLAY_ATTRIBUTE}]`) : null;
    if (!strip) return 0;
    this.observeOverlay(strip);
    return overlayInset(strip.getBoundingClientRect(), this.getBoundingClientRect());
  }

  private toolbarInsets(): { left: number; right: number } {
    const toolbar = this.registry?.tryConsume(UI_REGISTRY)?.getComponentInstance(TOOLBAR_TAG);
    if (toolbar === undefined || !toolbar.isConnected) return { left: 0, right: 0 };
    this.observeToolbar(toolbar);
    return toolbarInsets(toolbar.getBoundingClientRect(), this.getBoundingClientRect());
  }

  private surface(): HTMLElement {
    return this.canvas ?? this;
  }

  viewBounds(): { left: number; top: number; right: number; bottom: number; width: number; height: number } {
    return this.surface().getBoundingClientRect();
  }

  showError(message: string): void {
    const notifications = this.registry?.tryConsume(SERVICE_NOTIFICATIONS);
    if (notifications) notifications.error(message);
    else console.error(message);
  }

  setCursor(cursor: string): void {
    this.style.cursor = cursor;
  }

  /** A repeat button says what a click on it does to its row, as the element's tooltip. */
  showRepeatButtonHint(row: number | null): void {
    const chart = this.chartState;
    if (row === null || chart === null) {
      this.removeAttribute('title');
      return;
    }
    const label = this.painter.derived()?.labels[row];
    const params = { row: label === undefined ? String(row + 1) : rowLabelText(label), count: chart.repeatMultiplier };
    const spanned = chart.repeatGroups.some((group) => group.rows[row] !== undefined);
    const key = spanned ? 'tesk_canvas.repeat_button.clear' : 'tesk_canvas.repeat_button.add';
    this.title = canvasText(this.registry?.tryConsume(I18N) ?? null, key, params);
  }

  capturePointer(pointerId: number): void {
    this.surface().setPointerCapture(pointerId);
  }

  releasePointer(pointerId: number): void {
    const surface = this.surface();
    if (surface.hasPointerCapture(pointerId)) surface.releasePointerCapture(pointerId);
  }

  setPanning(on: boolean): void {
    if (on === this.panning) return;
    this.panning = on;
    this.toggleAttribute('data-panning', on);
    // The element's own cursor (a bracket edge's, a lifted selection's) would hide the hand.
    if (on) this.style.cursor = '';
    this.showToolCursor();
  }

  requestFrame(callback: () => void): number {
    return requestAnimationFrame(callback);
  }

  cancelFrame(handle: number): void {
    cancelAnimationFrame(handle);
  }

  selectionChanged(size: { cols: number; rows: number } | null): void {
    dispatchWindowEvent(window, SELECTION_CHANGED, { size });
  }

  // ---- tool operations (the input itself is in CanvasTools) ----

  applyToolAtCell(col: number, row: number): void {
    this.tools.applyToolAtCell(col, row);
  }

  placeActiveStitchAt(col: number, row: number): void {
    this.tools.placeActiveStitchAt(col, row);
  }

  setActiveStitch(stitchId: string): void {
    this.activeStitchId = stitchId;
    this.scheduleRender();
  }

  hasActivePointerInteraction(): boolean {
    return this.tools.hasActivePointerInteraction();
  }

  abortActiveInteraction(): void {
    this.tools.abort();
  }

  ensureActiveYarnResolved(): void {
    this.tools.ensureActiveYarnResolved();
  }

  commitChartGesture(...args: Parameters<StructureTools['commitChartGesture']>): 'skipped' | 'merged' | 'pushed' {
    return this.tools.structure.commitChartGesture(...args);
  }

  // ---- selection, clipboard and region operations (the commands and the toolbar call these;
  // CanvasSelection and RegionOperations do them) ----

  get clipboard(): ChartClipboard | null {
    return this.selection.clipboard;
  }

  hasSelection(): boolean {
    return this.selection.hasSelection();
  }

  getSelectionSize(): { cols: number; rows: number } | null {
    return this.selection.getSelectionSize();
  }

  getEffectiveSelectionSize(): { cols: number; rows: number } | null {
    return this.selection.getEffectiveSelectionSize();
  }

  getEffectiveSelectionRect(): Rect | null {
    return this.selection.getEffectiveSelectionRect();
  }

  hasClipboard(): boolean {
    return this.selection.hasClipboard();
  }

  getClipboardSize(): { cols: number; rows: number } | null {
    return this.selection.getClipboardSize();
  }

  selectionTouchesFabric(): boolean {
    return this.selection.selectionTouchesFabric();
  }

  operationRect(scope: SelectionScope): Rect | null {
    return this.selection.operationRect(scope);
  }

  replaceCandidates(scope: SelectionScope): { stitchIds: string[]; yarnIds: string[] } {
    return this.selection.replaceCandidates(scope);
  }

  regionCells(scope: SelectionScope): Region {
    return this.selection.regionCells(scope);
  }

  selectionShapingRows(scope: SelectionScope): number[] {
    return this.selection.selectionShapingRows(scope);
  }

  selectAll(): void {
    this.selection.selectAll();
  }

  deselect(): void {
    this.selection.deselect();
  }

  followDeletion(axis: 'rows' | 'columns', first: number, count: number): void {
    this.selection.followDeletion(axis, first, count);
  }

  copySelection(): void {
    this.selection.copySelection();
  }

  cutSelection(): void {
    this.selection.cutSelection();
  }

  clearSelection(): void {
    this.selection.clearSelection();
  }

  clearClipboard(): void {
    this.selection.clearClipboard();
  }

  setClipboard(region: Region, attachments?: RepeatAttachment[]): void {
    this.selection.setClipboard(region, attachments);
  }

  stampAtPosition(col: number, row: number): void {
    this.selection.stampAtPosition(col, row);
  }

  copyPatternToStamp(pattern: StitchPattern): void {
    this.selection.copyPatternToStamp(pattern);
  }

  captureSelectionAsPattern(): ReturnType<CanvasSelection['captureSelectionAsPattern']> {
    return this.selection.captureSelectionAsPattern();
  }

  fillSelection(scope: SelectionScope, affect: Affect, stitchId?: string, color?: string): FillRefusal | undefined {
    return this.regions.fillSelection(scope, affect, stitchId, color);
  }

  reverseSelectionColumns(scope: SelectionScope, affect: Affect): void {
    this.regions.reverseSelectionColumns(scope, affect);
  }

  flipSelectionSide(scope: SelectionScope): void {
    this.regions.flipSelectionSide(scope);
  }

  shiftSelection(scope: SelectionScope, affect: Affect, axis: ShiftAxis, amount: number): void {
    this.regions.shiftSelection(scope, affect, axis, amount);
  }

  fillSelectionWithPattern(scope: SelectionScope, pattern: StitchPattern): void {
    this.regions.fillSelectionWithPattern(scope, pattern);
  }

  flipSelectionRows(scope: SelectionScope, affect: Affect): void {
    this.regions.flipSelectionRows(scope, affect);
  }

  replaceStitch(scope: SelectionScope, fromStitchId: string, toStitchId: string): void {
    this.regions.replaceStitch(scope, fromStitchId, toStitchId);
  }

  replaceColor(scope: SelectionScope, fromYarnId: string, toColor: string): void {
    this.regions.replaceColor(scope, fromYarnId, toColor);
  }

  rotateSelection(scope: SelectionScope, affect: Affect): void {
    this.regions.rotateSelection(scope, affect);
  }

  override firstUpdated(): void {
    super.firstUpdated();
    const canvas = this.canvas!;
    const { arbiter } = this.tools;
    canvas.addEventListener('pointerdown', (e) => arbiter.down(e));
    canvas.addEventListener('pointermove', (e) => arbiter.move(e));
    canvas.addEventListener('pointerup', (e) => arbiter.up(e));
    canvas.addEventListener('pointercancel', (e) => arbiter.cancel(e));
    canvas.addEventListener('lostpointercapture', (e) => arbiter.cancel(e));
    canvas.addEventListener('pointerleave', () => {
      this.tools.pointerLeave();
      this.pointerInside = false;
      this.showToolCursor();
    });
    canvas.addEventListener('pointerenter', () => {
      this.pointerInside = true;
      this.showToolCursor();
    });
    canvas.addEventListener(
      'wheel',
      (e) => {
        e.preventDefault();
        this.tools.wheel(e);
      },
      { passive: false },
    );
  }

  override renderCanvas(): void {
    super.renderCanvas();
    if (this.chartState === null) return;
    if (!this.toolAnnounced) this.announceTool();
    // Not before the chart is drawn: a call before the canvas has room draws nothing.
    const drawn = this.painter.drawn;
    if (drawn && this.coordinator && !this.coordinator.getBarrierState(Barrier.FIRST_CHART_FRAME).reached)
      this.coordinator.reachBarrier(Barrier.FIRST_CHART_FRAME);
  }

  // ---- the frame's drawing (ChartFramePainter) ----

  protected override layerSignature(): string {
    return this.painter.layerSignature();
  }

  protected override layerChanges(frame: Frame): PixelBox[] | null {
    return this.painter.layerChanges(frame);
  }

  protected override layerDrawn(): void {
    this.painter.layerDrawn();
  }

  protected override overlayBoxes(frame: Frame): PixelBox[] | null {
    return this.painter.overlayBoxes(frame);
  }

  protected override drawCells(frame: Frame): void {
    this.painter.drawCells(frame);
  }

  protected override renderBeforeLabels(frame: Frame): void {
    this.painter.drawRepeatBrackets(frame);
  }

  protected override renderLabels(frame: Frame): void {
    this.painter.drawLabels(frame);
  }

  protected override renderAfterLabels(frame: Frame): void {
    this.painter.drawTracker(frame);
  }

  protected override renderToolOverlays(frame: Frame): void {
    this.painter.drawToolOverlays(frame);
  }

  protected override renderScreenOverlay(frame: Frame): void {
    this.painter.drawScreenOverlay(frame);
  }

  /** The theme changed: the row and stitch numbers take its colours at the next frame. */
  themeChanged(): void {
    this.painter.forgetInk();
    this.scheduleRender();
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.setAttribute('data-tool', this.tool);
    this.windowStops = this.listenToWindow();
    window.addEventListener('blur', this.onBlur);
    if (!this.initialized && this.registry) this.initChart(this.registry);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    for (const stop of this.windowStops.splice(0)) stop();
    window.removeEventListener('blur', this.onBlur);
    this.tools.reset(false);
    this.pointerInside = false;
    this.showToolCursor();
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
    for (const unsubscribe of this.unsubscribers.splice(0)) unsubscribe();
    this.initialized = false;
  }

  protected override willUpdate(changed: PropertyValues<this>): void {
    super.willUpdate(changed);
    if (!this.initialized && this.registry) this.initChart(this.registry);
  }

  private initChart(registry: ServiceRegistry): void {
    this.initialized = true;
    const chart = registry.consume(TESK_CHART_EDITOR);
    this.chartState = chart;
    this.userPrefs = registry.consume(TESK_USER_PREFS);
    this.toolModes = registry.tryConsume(TESK_TOOL_MODES);
    this.toolInEffect = registry.tryConsume(ACTIVE_TOOL_STATE);
    // The cursor manager forgets the pushed cursor when the tool in effect changes.
    if (this.toolInEffect) this.unsubscribers.push(this.toolInEffect.subscribe(() => this.showToolCursor()));
    const sim = registry.consume(TESK_SIM_STATE);
    this.simState = sim;
    this.history = registry.consume(TESK_EDIT_HISTORY);
    this.coordinator = registry.tryConsume(SYSTEM_COORDINATOR);
    this.commands = registry.tryConsume(SYSTEM_COMMANDS);
    this.activeYarnId = chart.yarns[0]?.id ?? '';
    this.unsubscribers.push(
      chart.subscribe(() => {
        if (
          this.activeStitchId !== NO_STITCH &&
          resolveStitch(this.activeStitchId, chart.stitchLibrary) === undefined
        ) {
          this.activeStitchId = 'knit';
        }
        this.scheduleRender();
      }),
      this.userPrefs.subscribe(() => this.scheduleRender()),
      // Problem marks come after the chart, once the list's slices are done.
      chart.subscribeShownProblems(() => this.scheduleRender()),
    );
    if (this.toolModes) this.unsubscribers.push(this.toolModes.subscribe(() => this.scheduleRender()));
    this.hidden = sim.surfaceVisible;
    this.unsubscribers.push(
      sim.subscribe(() => {
        const wasHidden = this.hidden;
        this.hidden = sim.surfaceVisible;
        if (wasHidden && !this.hidden) this.scheduleRender();
      }),
    );
    this.observeSize();
    this.scheduleRender();
  }

  private observeSize(): void {
    if (this.resizeObserver !== null) return;
    this.resizeObserver = new ResizeObserver(() => this.scheduleRender());
    this.resizeObserver.observe(this);
    this.observedToolbar = null;
    this.observedOverlay = null;
  }

  private observeOverlay(strip: Element): void {
    if (this.resizeObserver === null || strip === this.observedOverlay) return;
    if (this.observedOverlay !== null) this.resizeObserver.unobserve(this.observedOverlay);
    this.observedOverlay = strip;
    this.resizeObserver.observe(strip);
  }

  /** A toolbar that changes width moves the room, so it is watched like the element. */
  private observeToolbar(toolbar: Element): void {
    if (this.resizeObserver === null || toolbar === this.observedToolbar) return;
    if (this.observedToolbar !== null) this.resizeObserver.unobserve(this.observedToolbar);
    this.observedToolbar = toolbar;
    this.resizeObserver.observe(toolbar);
  }

  private readonly onBlur = () => this.tools.abort();

  private follow(change: () => unknown): void {
    change();
    this.scheduleRender();
  }

  private takeTracker(d: Partial<TrackerDetail>): void {
    if (typeof d.enabled === 'boolean') this.trackerEnabled = d.enabled;
    if (typeof d.autoCamera === 'boolean') this.trackerAutoCamera = d.autoCamera;
    if (Number.isInteger(d.currentRow)) this.trackerRow = d.currentRow!;
    if (typeof d.groupEnabled === 'boolean') this.trackerGroupEnabled = d.groupEnabled;
    if (Number.isInteger(d.groupSize) && d.groupSize! > 0) this.trackerGroupSize = d.groupSize!;
    if (Number.isInteger(d.groupPos)) this.trackerGroupPos = d.groupPos!;
    if (Number.isInteger(d.stitchPos)) this.trackerStitchPos = d.stitchPos!;
    if (typeof d.rowColor === 'string' && /^#[0-9a-fA-F]{6}$/.test(d.rowColor)) this.trackerRowColor = d.rowColor;
    if (typeof d.stitchColor === 'string' && /^#[0-9a-fA-F]{6}$/.test(d.stitchColor)) {
      this.trackerStitchColor = d.stitchColor;
    }
  }

  // ---- hooks of the grid layer ----

  protected gridChart(): GridChart | null {
    const chart = this.chartState;
    return chart === null ? null : { numRows: chart.numRows, gridCols: chart.numStitches };
  }

  protected override visualCols(): number {
    return this.painter.visualCols();
  }

  repeatFurnitureCols(): number {
    return this.painter.repeatFurnitureCols();
  }

  protected override majorGridInterval(): number | null {
    const prefs = this.userPrefs;
    return prefs !== null && prefs.majorGridLines ? prefs.majorGridInterval : null;
  }

  protected override majorGridOriginRight(): boolean {
    return this.painter.derived()?.labels[0]?.isRS ?? false;
  }

  protected override limitCols(): number {
    return 1000;
  }

  protected override limitRows(): number {
    return 2000;
  }

  /** Brings the tracker's row (or group) into view. */
  private frameTracker(): void {
    const chart = this.chartState;
    const derived = this.painter.derived();
    const room = this.room();
    if (chart === null || derived === null || room === null) return;
    const focus = trackerFocus(this, derived, chart.numRows, room, this.zoom, this.getMinZoom());
    if (focus === null) return;
    if (focus.zoom !== undefined) this.zoom = focus.zoom;
    if (focus.panX !== undefined) this.panX = focus.panX;
    this.panY = focus.panY;
    this.clampPan();
  }
}

export function defineChartCanvas(registry: CustomElementRegistry = customElements): void {
  if (!registry.get(CHART_CANVAS_TAG)) registry.define(CHART_CANVAS_TAG, TeskChartCanvas);
}
