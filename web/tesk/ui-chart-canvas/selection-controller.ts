// The canvas's selection and stamp clipboard: the `select` tool's marquee and move drag (Alt
// duplicates), the `stamp` tool and the marching ants' offset; the region operations the
// selection commands call are RegionOperations' (region-operations.ts), which commit through
// here. Every chart change goes through the edit history as one undo entry; a change of the
// selection alone becomes a "Selection" entry. The selection and clipboard live for the page's
// life, not in the document. No page here: the host does the cursor, pointer capture, frames
// and the change announcement; selection-overlays.ts draws it.
import {
  EMPTY_CELL,
  NO_STITCH,
  extractRegion,
  regionToWrites,
  resolvedStitchWidth,
  stitchIdsInRegion,
  unbalancedRows,
  yarnIdsInRegion,
  type CellWrite,
  type RowWrite,
  type Rect,
  type Region,
  type ChartEditor,
} from '../chart-model/api.ts';
import { tilePattern, type PatternBlock, type StitchPattern } from '../stitch-patterns/api.ts';
import { checkPatternBlock, type PatternBlockReason } from '../stitch-patterns/api.ts';
import type { CommandRegistry } from '../system-command-registry/api.ts';
import type { TeskEditHistory, UiMemo, WriteResult } from '../system-edit-history/api.ts';
import type { TeskUserPrefs } from '../store-user-prefs/api.ts';
import {
  applyRepeatTransfer,
  attachmentsInRect,
  effectiveRect,
  rawRect,
  rectSnapshot,
  resolveRegionCell,
  sameSnapshot,
  touchesFabric,
  translateRect,
  type ChartClipboard,
  type GridCell,
  type RegionTransfer,
  type RepeatAttachment,
  type SelectionSnapshot,
} from './selection-geometry.ts';
import type { ToolPointer } from './tool-host.ts';
import { CELL } from './view-math.ts';
import { selectionAfterDeletion, type DeletedAxis } from './selection-follow.ts';

export type SelectionScope = 'selection' | 'chart' | 'clipboard';
export type ShiftAxis = 'rows' | 'columns' | 'cols';

const CLICK_SLOP_PX = 4;

/** What the selection needs of the canvas element. */
export interface SelectionHost {
  readonly chartState: ChartEditor | null;
  readonly history: TeskEditHistory | null;
  readonly commands: CommandRegistry | null;
  readonly userPrefs: TeskUserPrefs | null;
  readonly trackerEnabled: boolean;
  readonly isConnected: boolean;
  activeTool: string;
  activeStitchId: string;
  activeYarnId: string;
  panX: number;
  panY: number;
  zoom: number;
  clampPan(): void;
  scheduleRender(): void;
  screenToChart(clientX: number, clientY: number, outside?: boolean): GridCell | null;
  ensureActiveYarnResolved(): void;
  setCursor(cursor: string): void;
  capturePointer(pointerId: number): void;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
  /** The selection or the clipboard changed (the element tells the page). */
  selectionChanged(size: { cols: number; rows: number } | null): void;
}

interface MarqueePress {
  start: GridCell;
  downX: number;
  downY: number;
  moved: boolean;
  before: SelectionSnapshot | null;
}

export interface MoveDrag {
  rect: Rect;
  region: Region;
  /** Offsets "col,row" of cells not carried (wide stitches the rectangle cuts). */
  blocked: ReadonlySet<string>;
  attachments: RepeatAttachment[];
  startCol: number;
  startRow: number;
  dCol: number;
  dRow: number;
  duplicate: boolean;
  downX: number;
  downY: number;
  before: SelectionSnapshot | null;
}

const changedAnything = (r: WriteResult) =>
  r.deltas.length > 0 || r.attachmentsChanged === true || r.dCol > 0 || r.dRow > 0 || r.topRows > 0;

const key = (col: number, row: number) => `${col},${row}`;

export class CanvasSelection {
  selection: SelectionSnapshot | null = null;
  clipboard: ChartClipboard | null = null;
  marchOffset = 0;
  moveDrag: MoveDrag | null = null;
  private marquee: MarqueePress | null = null;
  private marchAnimId = 0;

  constructor(private readonly host: SelectionHost) {}

  // ---- queries ----

  hasSelection(): boolean {
    return this.selection !== null;
  }

  getSelectionSize(): { cols: number; rows: number } | null {
    if (this.selection === null) return null;
    const rect = rawRect(this.selection);
    return { cols: rect.width, rows: rect.height };
  }

  getEffectiveSelectionRect(): Rect | null {
    const chart = this.host.chartState;
    if (this.selection === null || chart === null) return null;
    return effectiveRect(rawRect(this.selection), chart.numRows);
  }

  getEffectiveSelectionSize(): { cols: number; rows: number } | null {
    const rect = this.getEffectiveSelectionRect();
    return rect === null ? null : { cols: rect.width, rows: rect.height };
  }

  hasClipboard(): boolean {
    return this.clipboard !== null;
  }

  getClipboardSize(): { cols: number; rows: number } | null {
    return this.clipboard === null ? null : { cols: this.clipboard.cols, rows: this.clipboard.rows };
  }

  selectionTouchesFabric(): boolean {
    const chart = this.host.chartState;
    return this.selection !== null && chart !== null && touchesFabric(rawRect(this.selection), chart);
  }

  /** The rectangle an operation of this scope reads: the raw selection or the whole chart. */
  operationRect(scope: SelectionScope): Rect | null {
    if (scope === 'clipboard')
      throw new Error('operationRect: the clipboard is a detached buffer, not a chart rectangle');
    if (scope === 'selection') return this.selection === null ? null : rawRect(this.selection);
    const chart = this.requireChart();
    const cols = chart.numStitches;
    return cols > 0 && chart.numRows > 0 ? { col: 0, row: 0, width: cols, height: chart.numRows } : null;
  }

  /** The clipboard's region, or the cells of the scope's rectangle as they are. */
  regionCells(scope: SelectionScope): Region {
    if (scope === 'clipboard') return this.clipboard?.region.map((row) => [...row]) ?? [];
    const rect = this.operationRect(scope);
    if (rect === null) return [];
    const chart = this.requireChart();
    return extractRegion(chart.cells, rect, chart.stitchLibrary, 'live').cells;
  }

  replaceCandidates(scope: SelectionScope): { stitchIds: string[]; yarnIds: string[] } {
    const cells = this.regionCells(scope);
    return { stitchIds: stitchIdsInRegion(cells), yarnIds: yarnIdsInRegion(cells) };
  }

  /** Rows of the scope whose stitches consume and produce different counts: chart rows, or
   *  clipboard rows for the clipboard. */
  selectionShapingRows(scope: SelectionScope): number[] {
    const chart = this.requireChart();
    if (scope === 'clipboard') {
      return this.clipboard === null
        ? []
        : unbalancedRows(this.clipboard.region, chart.stitchLibrary).map((r) => r.row);
    }
    const raw = this.operationRect(scope);
    const rect = raw === null ? null : effectiveRect(raw, chart.numRows);
    if (rect === null) return [];
    return unbalancedRows(chart.cells, chart.stitchLibrary, rect).map((r) => rect.row + r.row);
  }

  // ---- selection state ----

  snapshot(): SelectionSnapshot | null {
    return this.selection === null ? null : { start: { ...this.selection.start }, end: { ...this.selection.end } };
  }

  /** The undo history's restorer: sets the corners, the ants, notifies and redraws. */
  readonly applySnapshot = (value: unknown): void => {
    const next = value as SelectionSnapshot | null;
    this.selection = next === null ? null : { start: { ...next.start }, end: { ...next.end } };
    if (this.selection === null) this.stopAnts();
    else this.startAnts();
    this.notify();
  };

  /** After rows or columns were deleted, the selection keeps the cells it held (cleared when
   *  they are all gone), so its outline does not stay where the deleted lines were. The
   *  deletion's own undo entry holds the change; none is added. */
  followDeletion(axis: DeletedAxis, first: number, count: number): void {
    if (this.selection === null) return;
    const next = selectionAfterDeletion(this.selection, axis, first, count);
    if (next === this.selection) return;
    this.selection = next === null ? null : { start: { ...next.start }, end: { ...next.end } };
    if (this.selection === null) this.stopAnts();
    this.notify();
  }

  private setSelection(start: GridCell, end: GridCell): void {
    this.selection = { start: { ...start }, end: { ...end } };
    this.notify();
  }

  private setSelectionRect(rect: Rect): void {
    const s = rectSnapshot(rect);
    this.setSelection(s.start, s.end);
  }

  private notify(): void {
    this.host.selectionChanged(this.getSelectionSize());
    this.host.scheduleRender();
  }

  /** Records a "Selection" undo entry when the selection differs from before. */
  commitSelectionChange(before: SelectionSnapshot | null): void {
    const history = this.host.history;
    if (history === null || sameSnapshot(before, this.selection) || history.isBracketOpen()) return;
    history.setApplySelectionFn(this.applySnapshot);
    history.pushSelectionChange(before, this.snapshot());
  }

  selectAll(): void {
    const chart = this.requireChart();
    const cols = chart.numStitches;
    if (cols === 0 || chart.numRows === 0) return;
    const before = this.snapshot();
    this.setSelection({ col: 0, row: 0 }, { col: cols - 1, row: chart.numRows - 1 });
    this.host.activeTool = 'select';
    this.startAnts();
    this.commitSelectionChange(before);
  }

  deselect(): void {
    this.moveDrag = null;
    if (this.selection === null) return;
    const before = this.snapshot();
    this.selection = null;
    this.stopAnts();
    this.notify();
    this.commitSelectionChange(before);
  }

  // ---- marching ants ----

  startAnts(): void {
    if (this.marchAnimId !== 0 || this.selection === null) return;
    const step = () => {
      if (this.selection === null || !this.host.isConnected) {
        this.marchAnimId = 0;
        return;
      }
      this.marchOffset = (this.marchOffset + 1) % 12;
      this.host.scheduleRender();
      this.marchAnimId = this.host.requestFrame(step);
    };
    this.marchAnimId = this.host.requestFrame(step);
  }

  stopAnts(): void {
    if (this.marchAnimId !== 0) this.host.cancelFrame(this.marchAnimId);
    this.marchAnimId = 0;
  }

  // ---- pointer input (called by the tool layer) ----

  /** A marquee press or a move drag is running. */
  running(): boolean {
    return this.marquee !== null || this.moveDrag !== null;
  }

  /** The pointer is over the selection and the tracker leaves it free to lift. */
  liftableAt(event: { clientX: number; clientY: number }): boolean {
    if (this.selection === null || this.host.trackerEnabled) return false;
    const cell = this.host.screenToChart(event.clientX, event.clientY, true);
    if (cell === null) return false;
    const rect = rawRect(this.selection);
    return (
      cell.col >= rect.col &&
      cell.col < rect.col + rect.width &&
      cell.row >= rect.row &&
      cell.row < rect.row + rect.height
    );
  }

  /** A left press with `select` or `stamp`; claim() takes the editing claim (false: refused). */
  press(event: ToolPointer, claim: () => boolean): void {
    const host = this.host;
    const cell = host.screenToChart(event.clientX, event.clientY, true);
    if (host.activeTool === 'stamp') {
      if (cell === null || this.clipboard === null || !claim()) return;
      this.stampAtPosition(cell.col, cell.row);
      return;
    }
    if (cell === null || !claim()) return;
    const before = this.snapshot();
    if (this.liftableAt(event)) {
      const rect = rawRect(this.selection!);
      const lifted = this.readRegionForLift(rect);
      this.moveDrag = {
        rect,
        ...lifted,
        startCol: cell.col,
        startRow: cell.row,
        dCol: 0,
        dRow: 0,
        duplicate: event.altKey,
        downX: event.clientX,
        downY: event.clientY,
        before,
      };
      this.stopAnts();
    } else {
      this.marquee = { start: cell, downX: event.clientX, downY: event.clientY, moved: false, before };
    }
    host.capturePointer(event.pointerId);
  }

  /** Handles a move of a running press; true when it did. */
  move(event: ToolPointer): boolean {
    const host = this.host;
    const drag = this.moveDrag;
    if (drag !== null) {
      const cell = host.screenToChart(event.clientX, event.clientY, true);
      if ((event.buttons & 1) === 0 || cell === null) return true;
      const dCol = cell.col - drag.startCol;
      const dRow = cell.row - drag.startRow;
      if (dCol !== drag.dCol || dRow !== drag.dRow) {
        drag.dCol = dCol;
        drag.dRow = dRow;
        host.scheduleRender();
      }
      return true;
    }
    const press = this.marquee;
    if (press !== null) {
      const cell = host.screenToChart(event.clientX, event.clientY, true);
      if (cell === null) return true;
      if (!press.moved) {
        const near =
          Math.abs(event.clientX - press.downX) <= CLICK_SLOP_PX &&
          Math.abs(event.clientY - press.downY) <= CLICK_SLOP_PX;
        if (near && cell.col === press.start.col && cell.row === press.start.row) return true;
        press.moved = true;
        this.stopAnts();
        this.setSelection(press.start, cell);
        return true;
      }
      const end = this.selection?.end;
      if (end?.col !== cell.col || end.row !== cell.row) this.setSelection(press.start, cell);
      return true;
    }
    if (host.activeTool === 'select') host.setCursor(this.liftableAt(event) ? 'move' : '');
    return false;
  }

  /** Handles the release of a running press; true when it did. */
  up(event: ToolPointer): boolean {
    const drag = this.moveDrag;
    if (drag !== null) {
      this.moveDrag = null;
      if (drag.dCol === 0 && drag.dRow === 0) {
        const travelled =
          Math.abs(event.clientX - drag.downX) >= CLICK_SLOP_PX ||
          Math.abs(event.clientY - drag.downY) >= CLICK_SLOP_PX;
        if (travelled) {
          this.startAnts();
        } else {
          this.selection = null;
          this.stopAnts();
          this.notify();
          this.commitSelectionChange(drag.before);
        }
      } else {
        this.commitMove(drag, drag.duplicate || event.altKey);
      }
      return true;
    }
    const press = this.marquee;
    if (press !== null) {
      this.marquee = null;
      if (press.moved) {
        this.startAnts();
      } else {
        this.selection = null;
        this.stopAnts();
        this.notify();
      }
      this.commitSelectionChange(press.before);
      return true;
    }
    return false;
  }

  /** Drops a running press: a marquee keeps what it drew (recorded), a lift puts nothing down. */
  abort(): void {
    const press = this.marquee;
    const drag = this.moveDrag;
    this.marquee = null;
    this.moveDrag = null;
    if (press === null && drag === null) return;
    this.startAnts();
    if (press !== null) this.commitSelectionChange(press.before);
    this.host.scheduleRender();
  }

  // ---- lifting and moving ----

  /** The rectangle's cells (wide stitches it cuts read as blank and are not carried) and the
   *  repeat spans lying inside it. */
  readRegionForLift(rect: Rect): { region: Region; blocked: Set<string>; attachments: RepeatAttachment[] } {
    const chart = this.requireChart();
    const { cells, clipped } = extractRegion(chart.cells, rect, chart.stitchLibrary, 'blank');
    const blocked = new Set(clipped.map((c) => key(c.col - rect.col, c.row - rect.row)));
    return { region: cells, blocked, attachments: attachmentsInRect(chart.repeatGroups, rect) };
  }

  private commitMove(drag: MoveDrag, duplicate: boolean): void {
    const chart = this.requireChart();
    const { rect } = drag;
    const target = { col: rect.col + drag.dCol, row: rect.row + drag.dRow };
    const writes: CellWrite[] = [];
    if (!duplicate) {
      const rows = chart.numRows;
      const cols = chart.numStitches;
      for (let r = 0; r < rect.height; r++) {
        for (let c = 0; c < rect.width; c++) {
          const col = rect.col + c;
          const row = rect.row + r;
          // A cut wide stitch stays whole where it is.
          if (row < 0 || row >= rows || col < 0 || col >= cols || drag.blocked.has(key(c, r))) continue;
          writes.push({ col, row, cell: EMPTY_CELL });
        }
      }
    }
    for (const write of regionToWrites(target, drag.region)) {
      if (drag.blocked.has(key(write.col - target.col, write.row - target.row))) continue;
      const resolved = resolveRegionCell(write, 'both', chart);
      if (resolved !== null) writes.push(resolved);
    }
    const kind = duplicate ? 'duplicate' : 'move';
    const transfer: RegionTransfer = { kind, attachments: drag.attachments, source: rect, target };
    this.commitMarqueeEdit(rect, translateRect(rect, drag.dCol, drag.dRow), drag.before, (memo) =>
      this.commitTransfer(writes, transfer, memo),
    );
  }

  /** One edit that takes the marquee from source to landed: undo puts it back on source, redo
   *  on landed; the view follows growth. With no change at all only the selection is recorded. */
  commitMarqueeEdit(
    source: Rect,
    landed: Rect,
    before: SelectionSnapshot | null,
    commit: (memo: UiMemo) => WriteResult,
  ): void {
    const growth = { dCol: 0, dRow: 0, topRows: 0 };
    const memo: UiMemo = {
      onUndo: () => {
        this.shiftView(-growth.dCol, -growth.topRows);
        this.applySnapshot(rectSnapshot(source));
      },
      onRedo: () => {
        this.shiftView(growth.dCol, growth.topRows);
        this.applySnapshot(rectSnapshot(translateRect(landed, growth.dCol, growth.dRow)));
      },
    };
    const result = commit(memo);
    Object.assign(growth, { dCol: result.dCol, dRow: result.dRow, topRows: result.topRows });
    this.shiftView(result.dCol, result.topRows);
    this.setSelectionRect(translateRect(landed, result.dCol, result.dRow));
    this.startAnts();
    if (!changedAnything(result)) this.commitSelectionChange(before);
  }

  /** One undo entry for the writes and, when spans ride along, the repeat-group change. */
  private commitTransfer(writes: CellWrite[], transfer: RegionTransfer, memo?: UiMemo): WriteResult {
    const chart = this.host.chartState;
    const history = this.host.history;
    if (chart === null || history === null) throw new Error('Tesk repeat transfer requires chart state and history');
    if (transfer.attachments.length === 0) return history.commitWrites(writes, memo);
    return history.commitWritesWithRepeatMutation(
      writes,
      (result) => applyRepeatTransfer(chart, transfer, result),
      memo,
    );
  }

  /** Commits writes whose growth the view follows; undo puts the view and the selection back. */
  commitWithViewMemo(writes: CellWrite[], transfer?: RegionTransfer): WriteResult {
    const history = this.requireHistory();
    return this.commitFollowingView((memo) =>
      transfer === undefined ? history.commitWrites(writes, memo) : this.commitTransfer(writes, transfer, memo),
    );
  }

  /** The same for whole rows written at once. */
  commitRowsWithViewMemo(rows: readonly RowWrite[]): WriteResult {
    const history = this.requireHistory();
    return this.commitFollowingView((memo) => history.commitRows(rows, memo));
  }

  private commitFollowingView(commit: (memo: UiMemo) => WriteResult): WriteResult {
    const before = this.snapshot();
    const growth = { dCol: 0, topRows: 0 };
    let after: SelectionSnapshot | null = null;
    const memo: UiMemo = {
      onUndo: () => {
        this.shiftView(-growth.dCol, -growth.topRows);
        this.applySnapshot(before);
      },
      onRedo: () => {
        this.shiftView(growth.dCol, growth.topRows);
        this.applySnapshot(after);
      },
    };
    const result = commit(memo);
    growth.dCol = result.dCol;
    growth.topRows = result.topRows;
    this.shiftView(result.dCol, result.topRows);
    if (this.selection !== null && (result.dCol !== 0 || result.dRow !== 0)) {
      this.setSelectionRect(translateRect(rawRect(this.selection), result.dCol, result.dRow));
    }
    after = this.snapshot();
    return result;
  }

  /** The view follows growth at the left (columns) and top (rows), in cells. */
  private shiftView(cols: number, rows: number): void {
    if (cols === 0 && rows === 0) return;
    const host = this.host;
    host.panX -= cols * CELL * host.zoom;
    host.panY -= rows * CELL * host.zoom;
    host.clampPan();
    host.scheduleRender();
  }

  // ---- clipboard and stamp ----

  copySelection(): void {
    const chart = this.host.chartState;
    if (chart === null) throw new Error('Chart state not initialized');
    if (this.selection === null) return;
    const rect = rawRect(this.selection);
    const { region, attachments, blocked } = this.readRegionForLift(rect);
    this.clipboard = { region, cols: rect.width, rows: rect.height, attachments, cut: blocked };
    this.host.activeTool = 'stamp';
    this.startAnts();
    this.notify();
  }

  cutSelection(): void {
    this.copySelection();
    const chart = this.requireChart();
    if (this.selection === null) return;
    const raw = rawRect(this.selection);
    const rect = effectiveRect(raw, chart.numRows);
    if (rect === null) return;
    // Cells of a wide stitch the rectangle cuts stay: the clipboard does not carry them.
    const { blocked } = this.readRegionForLift(raw);
    const writes = this.clearWrites(rect, (col, row) => blocked.has(key(col - raw.col, row - raw.row)));
    const attachments = this.clipboard?.attachments ?? [];
    this.commitTransfer(writes, { kind: 'cut', attachments, source: raw, target: null });
    this.host.scheduleRender();
  }

  clearSelection(): void {
    const chart = this.requireChart();
    const rect = this.selection === null ? null : effectiveRect(rawRect(this.selection), chart.numRows);
    if (rect === null) return;
    this.requireHistory().commitWrites(this.clearWrites(rect, () => false));
    this.host.scheduleRender();
  }

  private clearWrites(rect: Rect, skip: (col: number, row: number) => boolean): CellWrite[] {
    const chart = this.requireChart();
    const writes: CellWrite[] = [];
    for (let row = rect.row; row < rect.row + rect.height; row++) {
      const end = Math.min(rect.col + rect.width, chart.getRowWidth(row));
      for (let col = rect.col; col < end; col++) if (!skip(col, row)) writes.push({ col, row, cell: EMPTY_CELL });
    }
    return writes;
  }

  clearClipboard(): void {
    this.clipboard = null;
    this.deselect();
    this.notify();
  }

  setClipboard(region: Region, attachments: RepeatAttachment[] = this.clipboard?.attachments ?? []): void {
    this.clipboard = { region, cols: region[0]?.length ?? 0, rows: region.length, attachments, cut: new Set() };
    this.notify();
  }

  stampAtPosition(col: number, row: number): void {
    const clipboard = this.clipboard;
    const chart = this.requireChart();
    if (clipboard === null) return;
    const known = new Set(chart.yarns.map((y) => y.id));
    const fallback = chart.yarns[0]?.id;
    const writes: CellWrite[] = [];
    for (const write of regionToWrites({ col, row }, clipboard.region)) {
      if (clipboard.cut.has(key(write.col - col, write.row - row))) continue;
      const resolved = resolveRegionCell(write, 'both', chart, known, fallback);
      if (resolved !== null) writes.push(resolved);
    }
    const transfer: RegionTransfer = {
      kind: 'stamp',
      attachments: clipboard.attachments,
      source: null,
      target: { col, row },
    };
    const result = this.commitWithViewMemo(writes, transfer);
    if (!changedAnything(result)) return;
    const cells = result.deltas.map((d) => ({ col: d.col, row: d.row, cell: d.after }));
    if (cells.length === 0) {
      // Growth records a snapshot, not deltas: report the cells as they now stand.
      for (const w of writes) {
        const c = w.col + result.dCol;
        const r = w.row + result.dRow;
        if (c >= 0 && r >= 0 && r < chart.numRows) cells.push({ col: c, row: r, cell: chart.getCell(c, r) });
      }
    }
    this.host.commands?.recordGestureCommit(
      'tesk.draw.commit',
      { tool: 'stamp', durationMs: 0, cells },
      { durationMs: 0 },
    );
  }

  copyPatternToStamp(pattern: StitchPattern): void {
    const chart = this.requireChart();
    this.host.ensureActiveYarnResolved();
    const rows = pattern.block.length;
    const cols = pattern.block[0]?.length ?? 0;
    const region = tilePattern(pattern, cols, rows, this.host.activeYarnId, (id) => this.widthOf(chart, id));
    this.clipboard = { region, cols, rows, attachments: [], cut: new Set() };
    this.host.activeTool = 'stamp';
    this.notify();
  }

  /** The effective rectangle as a pattern block, or why it cannot be one. */
  captureSelectionAsPattern():
    | { block: PatternBlock }
    | { reason: PatternBlockReason | 'nothing_selected' | 'cable_clipped' } {
    const chart = this.requireChart();
    const rect = this.getEffectiveSelectionRect();
    if (rect === null) return { reason: 'nothing_selected' };
    const { cells, clipped } = extractRegion(chart.cells, rect, chart.stitchLibrary, 'live');
    if (clipped.length > 0) return { reason: 'cable_clipped' };
    const block: PatternBlock = cells.map((row) =>
      row.map((cell) => (cell.type === 'stitch' ? cell.stitchId : cell.type === 'continuation' ? null : NO_STITCH)),
    );
    const reason = checkPatternBlock(block, (id) => this.widthOf(chart, id));
    return reason === null ? { block } : { reason };
  }

  widthOf(chart: ChartEditor, stitchId: string): number {
    // A custom cable from the builder is not in the library; its id gives its width.
    return Math.max(1, resolvedStitchWidth(stitchId, chart.stitchLibrary));
  }

  // ---- services ----

  requireChart(): ChartEditor {
    if (this.host.chartState === null) throw new Error('Chart state not initialized');
    return this.host.chartState;
  }

  requireHistory(): TeskEditHistory {
    if (this.host.history === null) throw new Error('History service not initialized');
    return this.host.history;
  }
}
