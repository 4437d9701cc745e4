// tesk-chart-canvas: the knitting layer over the generic grid layer. It draws the chart's
// cells with their symbols (or abbreviations in text mode), problem marks, the repeat ghost,
// repeat brackets, row labels and stitch numbers, the tracker highlight and the rulers, and
// follows the chart, the preferences and the view settings. Below DETAIL_CELL_PX device pixels
// per cell the cell layer is one cached bitmap pixel per cell and symbols, texts and labels
// are left out. The editor is plain classes without the page (pens, strokes, tools, selection,
// region operations, structure tools) that the element composes and hands its methods over to;
// it wires their pointer input, does their page operations (tool-host.ts) and draws their
// previews (tool-overlays.ts, selection-overlays.ts).
import { ContextConsumer } from '@lit/context';
import type { PropertyValues } from 'lit';
import { appSettings } from '../app-storage/api.ts';
import {
  analyzeRepeats,
  expandedRowWidth,
  NO_STITCH,
  resolveStitch,
  rowHoldsTurn,
  rowLabels,
  rowLabelText,
  workOrderSpanToColumns,
  workOrderToColumn,
  type Affect,
  type ChartProblem,
  type ProblemSeverity,
  type Rect,
  type Region,
  type RepeatAnalysis,
  type KnittingMode,
  type RowLabel,
  type StitchDefinition,
  type ChartEditor,
} from '../chart-model/api.ts';
import { cellMarkKey, problemCellMarks } from '../chart-problems/api.ts';
import type { StitchPattern } from '../stitch-patterns/api.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { registryContext } from '../kernel/registry-context.ts';
import {
  readSymbolStyle,
  SYMBOL_STYLE_CHANGED,
  SymbolCache,
  isSymbolStyle,
  type SymbolStyle,
} from '../stitch-symbols/api.ts';
import { TESK_CHART_EDITOR } from '../store-chart-state/api.ts';
import { TESK_SIM_STATE, type TeskSimStateImpl } from '../store-tesk-sim/api.ts';
import { TESK_USER_PREFS, type TeskUserPrefs } from '../store-user-prefs/api.ts';
import { TESK_TOOL_MODES, type ToolModesApi } from '../system-tesk-infrastructure/api.ts';
import { SYSTEM_COMMANDS, type CommandRegistry } from '../system-command-registry/api.ts';
import { Barrier, SYSTEM_COORDINATOR, type Coordinator } from '../system-coordinator/api.ts';
import { TESK_EDIT_HISTORY, type TeskEditHistory } from '../system-edit-history/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { canvasText } from './canvas-texts.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { CURSOR_MANAGER } from '../service-cursor-manager/api.ts';
import { toolCursor } from './tool-cursors.ts';
import { TOOLBAR_TAG } from '../ui-tesk-toolbar/api.ts';
import { CanvasTools } from './canvas-tools.ts';
import { Pen } from './pen.ts';
import type { TrackerDetail } from './api.ts';
import { buildCellBitmap, repaintBitmapRows, type CellBitmap } from './cell-bitmap.ts';
import { YarnColors } from './cell-colors.ts';
import { CellPainter, PATH_CELL_PX } from './cell-painter.ts';
import { PixelLayer, SpriteCache } from './cell-sprites.ts';
import { cellsAround, ChartGridCanvas, type Frame, type GridChart } from './chart-grid-canvas.ts';
import { labelInk } from './label-ink.ts';
import { drawRulers } from './rulers.ts';
import type { CanvasSelectionApi } from './api.ts';
import { RegionOperations } from './region-operations.ts';
import { CanvasSelection, type SelectionScope, type ShiftAxis } from './selection-controller.ts';
import type { ChartClipboard, RepeatAttachment } from './selection-geometry.ts';
import type { StructureTools } from './structure-tools.ts';
import {
  drawSelectionFill,
  drawSelectionNote,
  drawSelectionOverlays,
  selectionFillBox,
  selectionNoteBox,
  selectionOverlayBoxes,
  type WorldBox,
} from './selection-overlays.ts';
import type { PixelBox } from './frame-layers.ts';
import { deviceBoxes, rulerBands, toolOverlayBoxes, worldDifference } from './overlay-boxes.ts';
import { BRACKET, bracketPath, drawRepeatFurniture, drawToolOverlays } from './tool-overlays.ts';
import { CELL, MARGIN, MAX_ZOOM, visibleCells } from './view-math.ts';

/** Space kept between the toolbar and the chart. */
const TOOLBAR_GAP_PX = 8;
const PROPERTIES_PANEL_TAG = 'tesk-properties-panel';
/** The cursor manager's source id for the tool's pointer over the chart. */
const CURSOR_SOURCE = 'tesk-chart-canvas';

/** Below this many device pixels per cell the cell layer comes from the bitmap. */
export const DETAIL_CELL_PX = 6;

const TEXT_MODE_KEY = 'tesk-text-mode';
const GHOST_KEY = 'tesk-repeat-ghost-enabled';
/** A mark key's row: keys run row by row, a fixed stride apart. */
const MARK_ROW_STRIDE = cellMarkKey(1, 0) - cellMarkKey(0, 0);
const markRow = (key: number) => Math.floor(key / MARK_ROW_STRIDE);

function rgba(hex: string, alpha: number): string {
  const match = /^#([0-9a-fA-F]{6})$/.exec(hex);
  const n = match === null ? 0 : parseInt(match[1]!, 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`;
}

/** What the canvas derives from one chart revision. */
interface ChartDerived {
  readonly revision: number;
  readonly mode: KnittingMode;
  /** The yarns' ids and colours. */
  readonly palette: string;
  readonly analysis: RepeatAnalysis;
  /** Per row: whether it holds a turn stitch (what its label depends on). */
  readonly turns: boolean[];
  readonly labels: RowLabel[];
  /** The labels' texts and sides, to tell when any label changed. */
  readonly labelsKey: string;
  readonly definitions: Map<string, StitchDefinition | null>;
  readonly expandedWidths: number[];
  readonly widestExpanded: number;
  marks?: Map<number, ProblemSeverity>;
  /** The problem list the marks were taken from. */
  marksFrom?: readonly ChartProblem[];
  /** The marks are an earlier revision's, kept while a stroke runs. */
  marksStale?: boolean;
}

/** The one-pixel-per-cell picture and what it was built from. */
interface BitmapCache {
  readonly canvas: HTMLCanvasElement;
  key: string;
  revision: number;
  marks: ReadonlyMap<number, ProblemSeverity>;
  pixels: CellBitmap;
}

export class TeskChartCanvas extends ChartGridCanvas implements CanvasSelectionApi {
  static override properties = { registry: { attribute: false } };

  declare registry: ServiceRegistry | undefined;

  chartState: ChartEditor | null = null;
  userPrefs: TeskUserPrefs | null = null;
  toolModes: ToolModesApi | null = null;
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
  private readonly symbols = new SymbolCache();
  private readonly compiledPaths = new Map<string, Path2D>();
  private derived: ChartDerived | null = null;
  private bitmap: BitmapCache | null = null;
  private readonly sprites = new SpriteCache();
  private readonly cellLayer = new PixelLayer();
  private readonly ghostLayer = new PixelLayer();
  /** What the kept chart layer shows of the chart and the selection. */
  private layerState: { revision: number } | null = null;
  /** The selection's fill as the visible canvas shows it. The fill is drawn over the kept layer,
   *  not into it: a marquee growing or a selection changing puts back the kept pixels where the
   *  fill changed instead of drawing those cells again. */
  private shownFill: WorldBox | null = null;
  /** Counts frames drawn while the layer follows the pointer. */
  private liveFrames = 0;
  /** Counts new problem marks. */
  private marksVersion = 0;

  private readonly windowListeners: [string, (event: Event) => void][] = [
    ['tesk-text-mode-changed', (e) => this.follow(() => (this.textMode = detail(e).textMode === true))],
    [
      SYMBOL_STYLE_CHANGED,
      (e) => this.follow(() => isSymbolStyle(detail(e).style) && (this.symbolStyle = detail(e).style as SymbolStyle)),
    ],
    ['tesk-repeat-ghost-changed', (e) => this.follow(() => (this.repeatGhostEnabled = detail(e).enabled !== false))],
    ['tesk-tracker-changed', (e) => this.follow(() => this.takeTracker(detail(e)))],
    [
      'tesk-tracker-navigated',
      (e) =>
        this.follow(() => {
          this.takeTracker(detail(e));
          if (this.trackerEnabled && this.trackerAutoCamera) this.frameTracker();
        }),
    ],
  ];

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
    if (this.pointerInside) cursors.set(CURSOR_SOURCE, toolCursor(this.tool));
    else cursors.clear(CURSOR_SOURCE);
  }

  private announceTool(): void {
    this.toolAnnounced = true;
    window.dispatchEvent(new CustomEvent('tesk-tool-changed', { detail: { tool: this.tool } }));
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
    const strip = panel?.isConnected ? panel.shadowRoot?.querySelector('[data-canvas-overlay]') : null;
    if (!strip) return 0;
    this.observeOverlay(strip);
    const rect = strip.getBoundingClientRect();
    const box = this.getBoundingClientRect();
    if (rect.width === 0 || rect.left >= box.right || rect.right <= box.left) return 0;
    if (rect.left + rect.right <= box.left + box.right) return 0;
    return Math.max(0, Math.ceil(box.right - rect.left) + TOOLBAR_GAP_PX);
  }

  private toolbarInsets(): { left: number; right: number } {
    const none = { left: 0, right: 0 };
    const toolbar = this.registry?.tryConsume(UI_REGISTRY)?.getComponentInstance(TOOLBAR_TAG);
    if (toolbar === undefined || !toolbar.isConnected) return none;
    this.observeToolbar(toolbar);
    const bar = toolbar.getBoundingClientRect();
    if (bar.width === 0) return none;
    const box = this.getBoundingClientRect();
    // The side is the one the toolbar's middle lies on, so the layout's direction decides it.
    if (bar.left + bar.right <= box.left + box.right)
      return { left: Math.max(0, Math.ceil(bar.right - box.left) + TOOLBAR_GAP_PX), right: 0 };
    return { left: 0, right: Math.max(0, Math.ceil(box.right - bar.left) + TOOLBAR_GAP_PX) };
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
    const label = this.chartDerived()?.labels[row];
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
    this.toggleAttribute('data-panning', on);
  }

  requestFrame(callback: () => void): number {
    return requestAnimationFrame(callback);
  }

  cancelFrame(handle: number): void {
    cancelAnimationFrame(handle);
  }

  selectionChanged(size: { cols: number; rows: number } | null): void {
    window.dispatchEvent(new CustomEvent('tesk-selection-changed', { detail: { size } }));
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

  fillSelection(scope: SelectionScope, affect: Affect, stitchId?: string, color?: string): void {
    this.regions.fillSelection(scope, affect, stitchId, color);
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
    const drawn = this.layerState !== null;
    if (drawn && this.coordinator && !this.coordinator.getBarrierState(Barrier.FIRST_CHART_FRAME).reached)
      this.coordinator.reachBarrier(Barrier.FIRST_CHART_FRAME);
  }

  protected override renderToolOverlays(frame: Frame): void {
    const { row0, row1 } = frame.visible;
    drawSelectionFill(frame.ctx, this.selection, this, frame.visible);
    drawSelectionOverlays(frame.ctx, this.selection, this, { zoom: frame.view.zoom, row0, row1 }, this.tools.hover);
    drawToolOverlays(frame.ctx, this.tools, this, frame.rows);
  }

  // ---- the kept chart layer (frame-layers.ts) ----

  protected override layerSignature(): string {
    const chart = this.chartState;
    const derived = this.chartDerived();
    if (chart === null || derived === null) return '';
    // The repeat tool's row buttons and a dragged span follow the pointer: drawn afresh.
    if (this.activeTool === 'repeat-bracket' || this.tools.structure.draggedSpan() !== null) {
      return `live:${++this.liveFrames}`;
    }
    const prefs = this.userPrefs;
    const ghost = this.ghost();
    // Problem marks are taken now, so that marks new this frame count in its signature.
    this.marks();
    return [
      chart.numRows,
      chart.numStitches,
      this.visualCols(),
      chart.knittingMode,
      derived.labelsKey,
      derived.widestExpanded,
      this.marksVersion,
      ghost === null ? '-' : `${ghost.multiplier}`,
      JSON.stringify(chart.repeatGroups),
      derived.palette,
      this.textMode,
      this.symbolStyle,
      this.pathCellPx,
      // The row and stitch numbers follow the theme's text colours.
      `${labelInk(this).text}/${labelInk(this).muted}`,
      prefs === null ? '-' : `${prefs.majorGridLines}:${prefs.majorGridInterval}`,
      this.trackerEnabled
        ? [
            this.trackerRow,
            derived.expandedWidths[this.trackerRow],
            this.trackerGroupEnabled,
            this.trackerGroupSize,
            this.trackerGroupPos,
            this.trackerStitchPos,
            this.trackerRowColor,
            this.trackerStitchColor,
          ].join()
        : 'off',
    ].join('|');
  }

  protected override layerChanges(frame: Frame): PixelBox[] | null {
    const chart = this.chartState;
    const drawn = this.layerState;
    if (chart === null || drawn === null) return null;
    const rows = chart.rowsChangedSince(drawn.revision);
    if (rows === null) return null;
    const device = deviceBoxes(frame);
    // A changed row's band across the view: its cells, ghost copies and label.
    const R = chart.numRows;
    const boxes = rows.map((row) =>
      device.world({ x0: -1e7, x1: 1e7, y0: MARGIN + CELL * (R - 1 - row), y1: MARGIN + CELL * (R - row) }),
    );
    return boxes;
  }

  protected override layerDrawn(): void {
    const chart = this.chartState;
    this.layerState = chart === null ? null : { revision: chart.revision };
  }

  protected override overlayBoxes(frame: Frame): PixelBox[] | null {
    const chart = this.chartState;
    // Called once a frame, which then shows the fill as it is now. Inside the fill's old and new
    // boxes only their difference changes (a changed row's band is drawn again anyway).
    const fill = chart === null ? null : selectionFillBox(this.selection, chart.numRows);
    const fillChanges = worldDifference(this.shownFill, fill);
    this.shownFill = fill;
    if (chart === null) return [];
    const tools = toolOverlayBoxes(this.tools, this, chart.numRows);
    if (tools === null) return null;
    const device = deviceBoxes(frame);
    const boxes = [...fillChanges, ...selectionOverlayBoxes(this.selection, this, this.tools.hover), ...tools].map(
      (box) => device.world(box),
    );
    const note = selectionNoteBox(this.selection, this);
    if (note !== null) boxes.push(device.screen(note));
    if (this.userPrefs?.rulers === true) for (const band of rulerBands(frame)) boxes.push(device.screen(band));
    return boxes;
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.setAttribute('data-tool', this.tool);
    for (const [name, listener] of this.windowListeners) window.addEventListener(name, listener);
    window.addEventListener('blur', this.onBlur);
    if (!this.initialized && this.registry) this.initChart(this.registry);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    for (const [name, listener] of this.windowListeners) window.removeEventListener(name, listener);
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

  /** The derived state of the chart's revision. After a stroke's cell writes only their rows
   *  are looked at again, and the problem marks wait for the stroke's end. */
  private chartDerived(): ChartDerived | null {
    const chart = this.chartState;
    if (chart === null) return null;
    const previous = this.derived;
    if (previous?.revision === chart.revision) return previous;
    // Changes of yarns or repeats alone leave the rows' turns and the stitch definitions.
    const changed =
      previous !== null && previous.mode === chart.knittingMode && previous.turns.length === chart.numRows
        ? chart.rowsWithCellChangesSince(previous.revision)
        : null;
    const rows = changed === null ? null : [...changed];
    let turns: boolean[];
    // Sprites are kept by stitch and colour: a new palette would only add to them.
    const palette = chart.yarns.map((yarn) => `${yarn.id}=${yarn.color}`).join();
    if (rows === null) this.sprites.clear();
    else if (palette !== previous?.palette) this.sprites.clearColours();
    if (rows === null) {
      turns = [];
      for (let row = 0; row < chart.numRows; row++) turns.push(rowHoldsTurn(chart, row));
    } else {
      turns = previous!.turns.slice();
      for (const row of rows) turns[row] = rowHoldsTurn(chart, row);
    }
    const analysis = analyzeRepeats(chart);
    const expandedWidths: number[] = [];
    let widestExpanded = 0;
    for (let row = 0; row < chart.numRows; row++) {
      const width = expandedRowWidth(chart, row, analysis);
      expandedWidths.push(width);
      widestExpanded = Math.max(widestExpanded, width);
    }
    const stroking = rows !== null && this.tools.hasActivePointerInteraction() && previous?.marks !== undefined;
    const labels = rowLabels(chart.knittingMode, turns);
    this.derived = {
      revision: chart.revision,
      mode: chart.knittingMode,
      palette,
      analysis,
      turns,
      labels,
      labelsKey: labels.map((label) => `${label.isRS ? '' : '~'}${rowLabelText(label)}`).join(),
      definitions: rows === null ? new Map() : previous!.definitions,
      expandedWidths,
      widestExpanded,
      ...(stroking ? { marks: previous!.marks, marksFrom: previous!.marksFrom, marksStale: true } : {}),
      ...(!stroking && rows !== null && previous?.marks !== undefined && previous.marksStale !== true
        ? { marks: previous.marks, marksFrom: previous.marksFrom }
        : {}),
    };
    return this.derived;
  }

  private marks(): Map<number, ProblemSeverity> {
    const derived = this.chartDerived();
    if (derived === null || this.chartState === null) return new Map();
    const chart = this.chartState;
    if (derived.marksStale === true) {
      // A stroke's marks stay as they were until it ends.
      if (this.tools.hasActivePointerInteraction()) return derived.marks!;
    } else if (derived.marks !== undefined && derived.marksFrom === chart.chartProblems()) {
      // The same problems (a change of yarns or repeats): the same marks.
      return derived.marks;
    }
    const problems = chart.chartProblems();
    derived.marks = problemCellMarks(chart, problems);
    derived.marksFrom = problems;
    derived.marksStale = false;
    this.marksVersion++;
    return derived.marks;
  }

  /** The repeat analysis when the ghost is drawn: on, and the repeats set up without issue. */
  private ghost(): RepeatAnalysis | null {
    const derived = this.chartDerived();
    if (!this.repeatGhostEnabled || derived === null || derived.analysis.issues.length > 0) return null;
    return derived.analysis;
  }

  protected override visualCols(): number {
    return this.repeatFurnitureCols() + (this.activeTool === 'repeat-bracket' ? 1 : 0);
  }

  /** The widest of the repeat ghost (or the chart), every repeat span and a span being dragged. */
  repeatFurnitureCols(): number {
    const chart = this.chartState;
    if (chart === null) return 0;
    const ghost = this.ghost();
    let cols = ghost === null ? chart.numStitches : (this.chartDerived()?.widestExpanded ?? 0);
    for (const group of chart.repeatGroups)
      for (const span of Object.values(group.rows)) cols = Math.max(cols, span.endCol);
    return Math.max(cols, this.tools.structure.draggedSpan()?.span?.endCol ?? 0);
  }

  protected override majorGridInterval(): number | null {
    const prefs = this.userPrefs;
    return prefs !== null && prefs.majorGridLines ? prefs.majorGridInterval : null;
  }

  protected override majorGridOriginRight(): boolean {
    return this.chartDerived()?.labels[0]?.isRS ?? false;
  }

  protected override limitCols(): number {
    return 1000;
  }

  protected override limitRows(): number {
    return 2000;
  }

  private compiled = (d: string): Path2D => {
    let path = this.compiledPaths.get(d);
    if (path === undefined) this.compiledPaths.set(d, (path = new Path2D(d)));
    return path;
  };

  private yarnColors(): YarnColors {
    return new YarnColors(this.chartState?.yarns ?? [], this.warnedYarnIds, (message) => console.error(message));
  }

  protected override drawCells(frame: Frame): void {
    const chart = this.chartState;
    const derived = this.chartDerived();
    if (chart === null || derived === null) return;
    const contentCols = Math.max(this.visualCols(), chart.numStitches);
    if (frame.cellPx < DETAIL_CELL_PX) {
      this.drawCellBitmap(frame, contentCols);
      return;
    }
    // Marks may run past the content: allow them to the column limit.
    const visible = cellsAround(frame.view, frame.area, frame.dpr, Math.max(contentCols, 1000), chart.numRows);
    const scale = frame.dpr * frame.view.zoom;
    new CellPainter({
      chart,
      yarns: this.yarnColors(),
      marks: this.marks(),
      markKey: cellMarkKey,
      ghost: this.ghost(),
      textMode: this.textMode,
      style: this.symbolStyle,
      symbols: this.symbols,
      compiled: this.compiled,
      definitions: derived.definitions,
    }).paint(frame.ctx, visible, {
      scale,
      tx: Math.round(frame.dpr * frame.view.panX),
      ty: Math.round(frame.dpr * frame.view.panY),
      area: frame.area,
      shift: frame.shift,
      pathsFromPx: this.pathCellPx,
      cells: this.cellLayer,
      ghost: this.ghostLayer,
      sprites: this.sprites,
    });
  }

  private drawCellBitmap(frame: Frame, contentCols: number): void {
    const chart = this.chartState!;
    const marks = this.marks();
    let width = contentCols;
    for (const key of marks.keys()) width = Math.max(width, (key % MARK_ROW_STRIDE) + 1);
    width = Math.min(width, 2000);
    const ghost = this.ghost();
    const inputs = { chart, yarns: this.yarnColors(), marks, markKey: cellMarkKey, ghost, width };
    // What the picture's rows cannot tell apart; cell writes since its revision repaint rows,
    // and a yarn's new colour is written into its pixels.
    const key = `${width}:${chart.numRows}:${ghost === null ? '-' : `${JSON.stringify(chart.repeatGroups)}:${chart.repeatMultiplier}`}`;
    const cached = this.bitmap;
    const cellRows = cached !== null && cached.key === key ? chart.rowsWithCellChangesSince(cached.revision) : null;
    let rows = cellRows === null ? null : [...cellRows];
    // New marks (a stroke's end): their rows are repainted too.
    if (rows !== null && cached!.marks !== marks)
      rows = [...new Set([...rows, ...markRowsChanged(cached!.marks, marks)])];
    if (cached === null || rows === null) {
      const pixels = buildCellBitmap(inputs);
      const canvas = cached?.canvas ?? document.createElement('canvas');
      canvas.width = pixels.width;
      canvas.height = Math.max(1, pixels.height);
      if (pixels.height > 0) {
        canvas.getContext('2d')!.putImageData(new ImageData(pixels.data, pixels.width, pixels.height), 0, 0);
      }
      this.bitmap = { canvas, key, revision: chart.revision, marks, pixels };
    } else {
      const recolored = repaintBitmapRows(cached.pixels, inputs, rows);
      const { pixels } = cached;
      if (recolored || rows.length > 0) {
        const image = new ImageData(pixels.data, pixels.width, pixels.height);
        const top = recolored ? 0 : Math.min(...rows.map((row) => pixels.height - 1 - row));
        const bottom = recolored ? pixels.height - 1 : Math.max(...rows.map((row) => pixels.height - 1 - row));
        cached.canvas.getContext('2d')!.putImageData(image, 0, 0, 0, top, pixels.width, bottom - top + 1);
      }
      cached.revision = chart.revision;
      cached.marks = marks;
    }
    const { ctx } = frame;
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(this.bitmap!.canvas, MARGIN, MARGIN, width * CELL, chart.numRows * CELL);
    ctx.imageSmoothingEnabled = true;
  }

  protected override renderBeforeLabels(frame: Frame): void {
    const chart = this.chartState;
    if (chart === null || (chart.repeatGroups.length === 0 && this.activeTool !== 'repeat-bracket')) return;
    const { ctx, visible } = frame;
    const fill = new Path2D();
    const brackets = new Path2D();
    const dragged = this.tools.structure.draggedSpan();
    for (const group of chart.repeatGroups) {
      for (const [key, span] of Object.entries(group.rows)) {
        const row = Number(key);
        if (!(row >= visible.row0 && row < visible.row1) || span.endCol <= span.startCol) continue;
        if (dragged?.groupId === group.id && dragged.row === row) continue;
        const y = MARGIN + CELL * (chart.numRows - 1 - row);
        const x0 = MARGIN + CELL * span.startCol;
        const x1 = MARGIN + CELL * span.endCol;
        fill.rect(x0, y, x1 - x0, CELL);
        bracketPath(x0, x1, y, brackets);
      }
    }
    ctx.fillStyle = this.activeTool === 'repeat-bracket' ? 'rgba(80, 40, 160, 0.24)' : 'rgba(80, 40, 160, 0.08)';
    ctx.fill(fill);
    ctx.strokeStyle = BRACKET;
    ctx.lineWidth = 2;
    ctx.lineCap = 'butt';
    ctx.lineJoin = 'miter';
    ctx.stroke(brackets);
    drawRepeatFurniture(ctx, this.tools.structure, this, visible);
  }

  protected override renderLabels(frame: Frame): void {
    const chart = this.chartState;
    const derived = this.chartDerived();
    if (chart === null || derived === null || frame.cellPx < DETAIL_CELL_PX) return;
    const { ctx, visible, rows: R, cols: C } = frame;
    ctx.font = '10px system-ui, sans-serif';
    ctx.textBaseline = 'middle';
    // Right-side labels sit past the repeat furniture (the ghost copies and spans that reach
    // beyond the chart), so no ghost cell is drawn under a row number.
    const labelX = MARGIN + CELL * Math.max(C, this.repeatFurnitureCols()) + 4;
    for (let row = visible.row0; row < visible.row1; row++) {
      const label = derived.labels[row];
      if (label === undefined) continue;
      const y = MARGIN + CELL * (R - 1 - row) + CELL / 2;
      ctx.fillStyle = label.isRS ? labelInk(this).text : labelInk(this).muted;
      ctx.textAlign = label.isRS ? 'left' : 'right';
      ctx.fillText(rowLabelText(label), label.isRS ? labelX : MARGIN - 4, y);
    }
    if (C <= 0 || this.userPrefs === null) return;
    const interval = this.userPrefs.majorGridInterval;
    const rowZeroRS = derived.labels[0]?.isRS ?? false;
    ctx.fillStyle = labelInk(this).muted;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'top';
    const bottom = MARGIN + CELL * R + 4;
    for (let n = 1; n <= C; n++) {
      if (n !== 1 && n % interval !== 0) continue;
      const col = workOrderToColumn(rowZeroRS, C, n - 1);
      if (col < visible.col0 - 1 || col > visible.col1) continue;
      ctx.fillText(String(n), MARGIN + CELL * col + CELL / 2, bottom);
    }
  }

  protected override renderAfterLabels(frame: Frame): void {
    const chart = this.chartState;
    const derived = this.chartDerived();
    const R = frame.rows;
    if (!this.trackerEnabled || chart === null || derived === null) return;
    const current = this.trackerRow;
    if (!(current >= 0 && current < R)) return;
    const { ctx, visible } = frame;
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
    ctx.fillStyle = rgba(this.trackerRowColor, 0.12);
    ctx.fillRect(MARGIN, y, w * CELL, CELL);
    ctx.strokeStyle = rgba(this.trackerRowColor, 0.7);
    ctx.strokeRect(MARGIN, y, w * CELL, CELL);
    const isRS = derived.labels[current]?.isRS ?? true;
    if (this.trackerGroupEnabled && w > 0) {
      const start = Math.floor(this.trackerGroupPos / this.trackerGroupSize) * this.trackerGroupSize;
      const end = Math.min(w, start + this.trackerGroupSize);
      if (start < w && start >= 0) {
        const span = workOrderSpanToColumns(isRS, w, start, end);
        ctx.fillStyle = 'rgba(245, 245, 245, 0.35)';
        ctx.fillRect(MARGIN, y, span.startCol * CELL, CELL);
        ctx.fillRect(MARGIN + span.endCol * CELL, y, (w - span.endCol) * CELL, CELL);
        ctx.strokeStyle = rgba(this.trackerStitchColor, 0.6);
        ctx.strokeRect(MARGIN + span.startCol * CELL, y, (span.endCol - span.startCol) * CELL, CELL);
      }
    }
    if (this.trackerStitchPos >= 0 && this.trackerStitchPos < w) {
      const col = workOrderToColumn(isRS, w, this.trackerStitchPos);
      ctx.fillStyle = rgba(this.trackerStitchColor, 0.2);
      ctx.fillRect(MARGIN + col * CELL, y, CELL, CELL);
      ctx.strokeStyle = rgba(this.trackerStitchColor, 0.8);
      ctx.strokeRect(MARGIN + col * CELL, y, CELL, CELL);
    }
    ctx.fillStyle = rgba(this.trackerRowColor, 0.8);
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

  // The selection note comes last, so the rulers never cover it.
  protected override renderScreenOverlay(frame: Frame): void {
    this.renderRulers(frame);
    drawSelectionNote(frame.ctx, this.selection, this);
  }

  private renderRulers(frame: Frame): void {
    const derived = this.chartDerived();
    const prefs = this.userPrefs;
    if (derived === null || prefs === null || frame.cols <= 0 || frame.rows <= 0 || !prefs.rulers) return;
    const { view } = frame;
    drawRulers(frame.ctx, {
      width: frame.width,
      height: frame.height,
      left: view.panX + MARGIN * view.zoom,
      bottom: view.panY + (MARGIN + CELL * frame.rows) * view.zoom,
      cell: CELL * view.zoom,
      cols: frame.cols,
      rows: frame.rows,
      major: prefs.majorGridInterval,
      colsFromRight: derived.labels[0]?.isRS ?? false,
      rowLabel: (row) => {
        const label = derived.labels[row];
        return label === undefined ? String(row + 1) : rowLabelText(label);
      },
      rowColor: (row) => (derived.labels[row]?.isRS === false ? '#888888' : '#333333'),
      hover: this.tools.hover,
      selection: this.selection.getEffectiveSelectionRect(),
    });
  }

  /** Brings the tracker's row (or group) into view. */
  private frameTracker(): void {
    const chart = this.chartState;
    const derived = this.chartDerived();
    const room = this.room();
    if (chart === null || derived === null || room === null) return;
    const row = this.trackerRow;
    if (!(row >= 0 && row < chart.numRows)) return;
    const yc = MARGIN + CELL * (chart.numRows - 1 - row) + CELL / 2;
    const w = derived.expandedWidths[row] ?? 0;
    if (this.trackerGroupEnabled && w > 0) {
      const start = Math.floor(this.trackerGroupPos / this.trackerGroupSize) * this.trackerGroupSize;
      const end = Math.min(w, start + this.trackerGroupSize);
      if (start >= 0 && start < w) {
        const span = workOrderSpanToColumns(derived.labels[row]?.isRS ?? true, w, start, end);
        const groupWidth = (span.endCol - span.startCol) * CELL;
        const zoom = Math.min(
          MAX_ZOOM,
          Math.max(this.getMinZoom(), Math.min(room.width / (2 * groupWidth), room.height / (2 * CELL))),
        );
        const xc = MARGIN + ((span.startCol + span.endCol) / 2) * CELL;
        this.zoom = zoom;
        this.panX = Math.round(room.left + room.width / 2 - xc * zoom);
        this.panY = Math.round(room.height / 2 - yc * zoom);
        this.clampPan();
        return;
      }
    }
    this.panY = Math.round(room.height / 2 - yc * this.zoom);
    this.clampPan();
  }
}

/** The rows where two sets of marks differ. */
function markRowsChanged(
  before: ReadonlyMap<number, ProblemSeverity>,
  after: ReadonlyMap<number, ProblemSeverity>,
): number[] {
  const rows = new Set<number>();
  for (const [key, severity] of before) if (after.get(key) !== severity) rows.add(markRow(key));
  for (const [key, severity] of after) if (before.get(key) !== severity) rows.add(markRow(key));
  return [...rows];
}

function detail(event: Event): Record<string, unknown> {
  const value = (event as CustomEvent).detail;
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
}

export function defineChartCanvas(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tesk-chart-canvas')) registry.define('tesk-chart-canvas', TeskChartCanvas);
}
