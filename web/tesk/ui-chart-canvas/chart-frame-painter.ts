// Paints the knitting layer of each frame for the chart canvas: what the kept layer shows (its
// signature) and which of its boxes changed, the cells (one bitmap pixel per cell below
// DETAIL_CELL_PX device pixels per cell, else sprites or paths), repeat brackets, row labels
// and stitch numbers, the tracker, the tools' and the selection's overlays and the rulers. It
// owns the caches a frame draws from (derived chart data, the bitmap, sprites, symbol paths,
// label colours); the element holds the state it reads and calls it from the grid layer's
// hooks. Page thread only.
import { rowLabelText, workOrderToColumn, type RepeatAnalysis, type ProblemSeverity } from '../chart-model/api.ts';
import { cellMarkKey, marksWidth } from '../chart-problems/api.ts';
import { SymbolCache, type SymbolStyle } from '../stitch-symbols/api.ts';
import type { CanvasTools } from './canvas-tools.ts';
import { buildCellBitmap, emptyCellBitmap, repaintBitmapRowsUntil, type CellBitmap } from './cell-bitmap.ts';
import { YarnColors } from './cell-colors.ts';
import { CellPainter } from './cell-painter.ts';
import { PixelLayer, SpriteCache } from './cell-sprites.ts';
import { ChartDerivations, markRowsChanged, type ChartDerived } from './chart-derived.ts';
import { cellsAround, type Frame } from './chart-grid-canvas.ts';
import type { PixelBox } from './frame-layers.ts';
import { readLabelInk, type LabelInk } from './label-ink.ts';
import { deviceBoxes, rulerBands, toolOverlayBoxes, worldDifference } from './overlay-boxes.ts';
import { drawRulers } from './rulers.ts';
import type { CanvasSelection, SelectionHost } from './selection-controller.ts';
import {
  drawSelectionFill,
  drawSelectionNote,
  drawSelectionOverlays,
  selectionFillBox,
  selectionNoteBox,
  selectionOverlayBoxes,
  type WorldBox,
} from './selection-overlays.ts';
import type { ToolHost } from './tool-host.ts';
import { BRACKET, bracketPath, drawRepeatFurniture, drawToolOverlays } from './tool-overlays.ts';
import { drawTracker, type TrackerView } from './tracker-frame.ts';
import { CELL, MARGIN } from './view-math.ts';

/** Below this many device pixels per cell the cell layer comes from the bitmap. */
export const DETAIL_CELL_PX = 6;

/** What the painter reads of the canvas element each frame. */
export interface PainterHost extends ToolHost, SelectionHost, TrackerView {
  // Read-only to the tools, set by the selection; the painter only reads it.
  activeTool: string;
  readonly tools: CanvasTools;
  readonly selection: CanvasSelection;
  readonly textMode: boolean;
  readonly symbolStyle: SymbolStyle;
  readonly repeatGhostEnabled: boolean;
  /** From this many device pixels per cell cells are paths, below it sprites. */
  readonly pathCellPx: number;
  /** Yarn ids already reported as unreadable colours. */
  readonly warnedYarnIds: Set<string>;
}

/** Cells of the bitmap painted again in one frame at most, and the time their painting may
 *  take in one frame (what a cell costs depends on the stitches and the machine). A change
 *  of more (a fill, an undo or an import across a whole chart) is painted over the next
 *  frames, the chart's top rows first; the rows not yet painted show their earlier pixels
 *  meanwhile, or nothing in a picture of a new shape. */
export const BITMAP_CELLS_PER_FRAME = 250_000;
export const BITMAP_FRAME_MS = 8;

/** The one-pixel-per-cell picture and what it was built from. */
interface BitmapCache {
  readonly canvas: HTMLCanvasElement;
  key: string;
  revision: number;
  marks: ReadonlyMap<number, ProblemSeverity>;
  pixels: CellBitmap;
  /** Chart rows whose pixels are older than `revision`, top row first. */
  stale: number[];
  /** The frame that last brought it up to date. */
  frame: number;
}

export class ChartFramePainter {
  private readonly symbols = new SymbolCache();
  private readonly compiledPaths = new Map<string, Path2D>();
  readonly sprites = new SpriteCache();
  private readonly derivations: ChartDerivations;
  private bitmap: BitmapCache | null = null;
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
  /** The theme's label colours, read from the element's style once per theme. */
  private ink: LabelInk | null = null;
  /** Counts frames (each asks for the layer's signature first). */
  private frames = 0;

  /** styled: the element whose computed style holds the label colours. */
  constructor(
    private readonly host: PainterHost,
    private readonly styled: Element,
  ) {
    this.derivations = new ChartDerivations(this.sprites, () => host.tools.hasActivePointerInteraction());
  }

  /** Whether the kept layer holds a drawn chart. */
  get drawn(): boolean {
    return this.layerState !== null;
  }

  /** The theme changed: the next frame reads the label colours again. */
  forgetInk(): void {
    this.ink = null;
  }

  private labelInk(): LabelInk {
    return (this.ink ??= readLabelInk(this.styled));
  }

  // ---- what the chart's revision gives ----

  derived(): ChartDerived | null {
    const chart = this.host.chartState;
    return chart === null ? null : this.derivations.of(chart);
  }

  private marks(): Map<number, ProblemSeverity> {
    const chart = this.host.chartState;
    return chart === null ? new Map() : this.derivations.marks(chart);
  }

  /** The repeat analysis when the ghost is drawn: on, and the repeats set up without issue. */
  private ghost(): RepeatAnalysis | null {
    const derived = this.derived();
    if (!this.host.repeatGhostEnabled || derived === null || derived.analysis.issues.length > 0) return null;
    return derived.analysis;
  }

  visualCols(): number {
    return this.repeatFurnitureCols() + (this.host.activeTool === 'repeat-bracket' ? 1 : 0);
  }

  /** The widest of the repeat ghost (or the chart), every repeat span and a span being dragged. */
  repeatFurnitureCols(): number {
    const chart = this.host.chartState;
    if (chart === null) return 0;
    const ghost = this.ghost();
    let cols = ghost === null ? chart.numStitches : (this.derived()?.widestExpanded ?? 0);
    for (const group of chart.repeatGroups)
      for (const span of Object.values(group.rows)) cols = Math.max(cols, span.endCol);
    return Math.max(cols, this.host.tools.structure.draggedSpan()?.span?.endCol ?? 0);
  }

  // ---- the kept chart layer (frame-layers.ts) ----

  layerSignature(): string {
    const host = this.host;
    const chart = host.chartState;
    this.frames++;
    const derived = this.derived();
    if (chart === null || derived === null) return '';
    // The repeat tool's row buttons and a dragged span follow the pointer: drawn afresh.
    if (host.activeTool === 'repeat-bracket' || host.tools.structure.draggedSpan() !== null) {
      return `live:${++this.liveFrames}`;
    }
    const prefs = host.userPrefs;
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
      this.derivations.marksVersion,
      ghost === null ? '-' : `${ghost.multiplier}`,
      JSON.stringify(chart.repeatGroups),
      derived.palette,
      host.textMode,
      host.symbolStyle,
      host.pathCellPx,
      // The row and stitch numbers follow the theme's text colours.
      `${this.labelInk().text}/${this.labelInk().muted}`,
      prefs === null ? '-' : `${prefs.majorGridLines}:${prefs.majorGridInterval}`,
      host.trackerEnabled
        ? [
            host.trackerRow,
            derived.expandedWidths[host.trackerRow],
            host.trackerGroupEnabled,
            host.trackerGroupSize,
            host.trackerGroupPos,
            host.trackerStitchPos,
            host.trackerRowColor,
            host.trackerStitchColor,
          ].join()
        : 'off',
    ].join('|');
  }

  layerChanges(frame: Frame): PixelBox[] | null {
    const chart = this.host.chartState;
    const drawn = this.layerState;
    if (chart === null || drawn === null) return null;
    const rows = chart.rowsChangedSince(drawn.revision);
    if (rows === null) return null;
    const device = deviceBoxes(frame);
    // Rows the bitmap paints now of a change it could not paint at once: the layer is drawn
    // whole (bands this thin would leave the faint grid lines' edges a level apart).
    if (frame.cellPx < DETAIL_CELL_PX && this.updateBitmap(this.contentCols())) return null;
    // A changed row's band across the view: its cells, ghost copies and label.
    const R = chart.numRows;
    return rows.map((row) =>
      device.world({ x0: -1e7, x1: 1e7, y0: MARGIN + CELL * (R - 1 - row), y1: MARGIN + CELL * (R - row) }),
    );
  }

  layerDrawn(): void {
    const chart = this.host.chartState;
    this.layerState = chart === null ? null : { revision: chart.revision };
  }

  overlayBoxes(frame: Frame): PixelBox[] | null {
    const { host } = this;
    const chart = host.chartState;
    // Called once a frame, which then shows the fill as it is now. Inside the fill's old and new
    // boxes only their difference changes (a changed row's band is drawn again anyway).
    const fill = chart === null ? null : selectionFillBox(host.selection, chart.numRows);
    const fillChanges = worldDifference(this.shownFill, fill);
    this.shownFill = fill;
    if (chart === null) return [];
    const tools = toolOverlayBoxes(host.tools, host, chart.numRows);
    if (tools === null) return null;
    const device = deviceBoxes(frame);
    const boxes = [...fillChanges, ...selectionOverlayBoxes(host.selection, host, host.tools.hover), ...tools].map(
      (box) => device.world(box),
    );
    const note = selectionNoteBox(host.selection, host);
    if (note !== null) boxes.push(device.screen(note));
    if (host.userPrefs?.rulers === true) for (const band of rulerBands(frame)) boxes.push(device.screen(band));
    return boxes;
  }

  // ---- the chart's cells ----

  private compiled = (d: string): Path2D => {
    let path = this.compiledPaths.get(d);
    if (path === undefined) this.compiledPaths.set(d, (path = new Path2D(d)));
    return path;
  };

  private yarnColors(): YarnColors {
    return new YarnColors(this.host.chartState?.yarns ?? [], this.host.warnedYarnIds, (message) =>
      console.error(message),
    );
  }

  drawCells(frame: Frame): void {
    const { host } = this;
    const chart = host.chartState;
    const derived = this.derived();
    if (chart === null || derived === null) return;
    const contentCols = this.contentCols();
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
      textMode: host.textMode,
      style: host.symbolStyle,
      symbols: this.symbols,
      compiled: this.compiled,
      definitions: derived.definitions,
    }).paint(frame.ctx, visible, {
      scale,
      tx: Math.round(frame.dpr * frame.view.panX),
      ty: Math.round(frame.dpr * frame.view.panY),
      area: frame.area,
      shift: frame.shift,
      pathsFromPx: host.pathCellPx,
      cells: this.cellLayer,
      ghost: this.ghostLayer,
      sprites: this.sprites,
    });
  }

  private contentCols(): number {
    return Math.max(this.visualCols(), this.host.chartState?.numStitches ?? 0);
  }

  /**
   * Brings the bitmap up to the chart, once a frame: the first picture drawn whole, then the
   * rows that changed since painted again (every row, when what its rows cannot tell apart
   * changed), within BITMAP_CELLS_PER_FRAME cells and BITMAP_FRAME_MS a frame (the rest in
   * the next frames, which it asks for). Answers whether it painted rows left waiting by an
   * earlier frame.
   */
  private updateBitmap(contentCols: number): boolean {
    const chart = this.host.chartState!;
    const marks = this.marks();
    const width = Math.min(Math.max(contentCols, marksWidth(marks)), 2000);
    const ghost = this.ghost();
    const inputs = { chart, yarns: this.yarnColors(), marks, markKey: cellMarkKey, ghost, width };
    // What the picture's rows cannot tell apart; cell writes since its revision repaint rows,
    // and a yarn's new colour is written into its pixels.
    const key = `${width}:${chart.numRows}:${ghost === null ? '-' : `${JSON.stringify(chart.repeatGroups)}:${chart.repeatMultiplier}`}`;
    let cached = this.bitmap;
    if (cached !== null && cached.frame === this.frames && cached.key === key && cached.revision === chart.revision)
      return false;
    const sameShape = cached !== null && cached.key === key;
    const cellRows = cached !== null && sameShape ? chart.rowsWithCellChangesSince(cached.revision) : null;
    if (cached === null) {
      // The first picture is drawn whole: there are no earlier pixels to show meanwhile.
      const pixels = buildCellBitmap(inputs);
      const canvas = document.createElement('canvas');
      canvas.width = pixels.width;
      canvas.height = Math.max(1, pixels.height);
      if (pixels.height > 0) {
        canvas.getContext('2d')!.putImageData(new ImageData(pixels.data, pixels.width, pixels.height), 0, 0);
      }
      this.bitmap = { canvas, key, revision: chart.revision, marks, pixels, stale: [], frame: this.frames };
      return false;
    }
    if (cellRows === null) {
      // Every row is painted again, over as many frames as it takes, into the earlier pixels
      // when the picture keeps its shape, else into a new, empty one.
      const pixels = sameShape ? cached.pixels : emptyCellBitmap(inputs);
      if (!sameShape) {
        cached.canvas.width = pixels.width;
        cached.canvas.height = Math.max(1, pixels.height);
      }
      const stale = Array.from({ length: pixels.height }, (_, i) => pixels.height - 1 - i);
      cached = this.bitmap = { canvas: cached.canvas, key, revision: chart.revision, marks, pixels, stale, frame: -1 };
    }
    const late = cached.stale.length > 0 && cached.frame >= 0;
    const stale = new Set(cached.stale);
    for (const row of cellRows ?? []) stale.add(row);
    // New marks (a stroke's end): their rows are painted again too.
    if (cached.marks !== marks) for (const row of markRowsChanged(cached.marks, marks)) stale.add(row);
    const waiting = [...stale].sort((a, b) => b - a);
    const count = Math.max(1, Math.floor(BITMAP_CELLS_PER_FRAME / Math.max(1, width)));
    const { recolored, painted } = repaintBitmapRowsUntil(
      cached.pixels,
      inputs,
      waiting.slice(0, count),
      performance.now() + BITMAP_FRAME_MS,
    );
    const rows = waiting.slice(0, painted);
    const { pixels } = cached;
    if (recolored || rows.length > 0) {
      const image = new ImageData(pixels.data, pixels.width, pixels.height);
      // Rows run top first: the first is the highest image row.
      const top = recolored ? 0 : pixels.height - 1 - rows[0]!;
      const bottom = recolored ? pixels.height - 1 : pixels.height - 1 - rows[rows.length - 1]!;
      cached.canvas.getContext('2d')!.putImageData(image, 0, 0, 0, top, pixels.width, bottom - top + 1);
    }
    cached.revision = chart.revision;
    cached.marks = marks;
    cached.stale = waiting.slice(painted);
    cached.frame = this.frames;
    if (cached.stale.length > 0) this.host.scheduleRender();
    return late && rows.length > 0;
  }

  private drawCellBitmap(frame: Frame, contentCols: number): void {
    const chart = this.host.chartState!;
    this.updateBitmap(contentCols);
    const { ctx } = frame;
    const { width } = this.bitmap!.pixels;
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(this.bitmap!.canvas, MARGIN, MARGIN, width * CELL, chart.numRows * CELL);
    ctx.imageSmoothingEnabled = true;
  }

  // ---- around the cells ----

  /** The repeat spans' tint and brackets, and the repeat tool's row buttons. */
  drawRepeatBrackets(frame: Frame): void {
    const { host } = this;
    const chart = host.chartState;
    if (chart === null || (chart.repeatGroups.length === 0 && host.activeTool !== 'repeat-bracket')) return;
    const { ctx, visible } = frame;
    const fill = new Path2D();
    const brackets = new Path2D();
    const dragged = host.tools.structure.draggedSpan();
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
    ctx.fillStyle = host.activeTool === 'repeat-bracket' ? 'rgba(80, 40, 160, 0.24)' : 'rgba(80, 40, 160, 0.08)';
    ctx.fill(fill);
    ctx.strokeStyle = BRACKET;
    ctx.lineWidth = 2;
    ctx.lineCap = 'butt';
    ctx.lineJoin = 'miter';
    ctx.stroke(brackets);
    drawRepeatFurniture(ctx, host.tools.structure, host, visible);
  }

  /** Row numbers on the side each row is worked from, stitch numbers under the chart. */
  drawLabels(frame: Frame): void {
    const prefs = this.host.userPrefs;
    const derived = this.derived();
    if (derived === null || frame.cellPx < DETAIL_CELL_PX) return;
    const { ctx, visible, rows: R, cols: C } = frame;
    const ink = this.labelInk();
    ctx.font = '10px system-ui, sans-serif';
    ctx.textBaseline = 'middle';
    // Right-side labels sit past the repeat furniture (the ghost copies and spans that reach
    // beyond the chart), so no ghost cell is drawn under a row number.
    const labelX = MARGIN + CELL * Math.max(C, this.repeatFurnitureCols()) + 4;
    for (let row = visible.row0; row < visible.row1; row++) {
      const label = derived.labels[row];
      if (label === undefined) continue;
      const y = MARGIN + CELL * (R - 1 - row) + CELL / 2;
      ctx.fillStyle = label.isRS ? ink.text : ink.muted;
      ctx.textAlign = label.isRS ? 'left' : 'right';
      ctx.fillText(rowLabelText(label), label.isRS ? labelX : MARGIN - 4, y);
    }
    if (C <= 0 || prefs === null) return;
    const interval = prefs.majorGridInterval;
    const rowZeroRS = derived.labels[0]?.isRS ?? false;
    ctx.fillStyle = ink.muted;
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

  drawTracker(frame: Frame): void {
    const derived = this.derived();
    if (!this.host.trackerEnabled || derived === null) return;
    drawTracker(frame.ctx, this.host, derived, frame.rows, frame.visible);
  }

  // ---- over the kept layer ----

  drawToolOverlays(frame: Frame): void {
    const { host } = this;
    const { row0, row1 } = frame.visible;
    drawSelectionFill(frame.ctx, host.selection, host, frame.visible);
    drawSelectionOverlays(frame.ctx, host.selection, host, { zoom: frame.view.zoom, row0, row1 }, host.tools.hover);
    drawToolOverlays(frame.ctx, host.tools, host, frame.rows);
  }

  // The selection note comes last, so the rulers never cover it.
  drawScreenOverlay(frame: Frame): void {
    this.drawRulers(frame);
    drawSelectionNote(frame.ctx, this.host.selection, this.host);
  }

  private drawRulers(frame: Frame): void {
    const { host } = this;
    const derived = this.derived();
    const prefs = host.userPrefs;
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
      hover: host.tools.hover,
      selection: host.selection.getEffectiveSelectionRect(),
    });
  }
}
