// TESK_EDIT_HISTORY@1: every change of the chart reaches the undo history here. Gestures
// (pointer strokes) collect cell deltas into one "Draw" entry; region writes are one entry and
// may grow the chart; snapshot brackets wrap any other change in a whole-chart before/after
// pair, except that a bracket which only inserted or deleted rows keeps the rows it moved. The
// stacks themselves are the history service's. Page thread only.
//
// Bracket misuse is not fatal: a leaked gesture or snapshot is logged and closed so its
// changes stay undoable; commits refuse to start inside a bracket and never leave one open.
import {
  CHART_LIMITS,
  RowsEdit,
  EMPTY_CELL,
  applyCellDeltas,
  captureCellsInSlices,
  cellsEqual,
  continuationCell,
  lookupStitch,
  resolvedStitchWidth,
  stitchCell,
  type CellWrite,
  type ChartCapture,
  type ChartCell,
  type StitchCell,
  type ChartEditor,
  type RowJournal,
  type RowWrite,
} from '../chart-model/api.ts';
import type { CoalesceOutcome } from '../system-command-registry/api.ts';
import type { HistoryService } from '../system-history/api.ts';
import type { PluginLogger } from '../system-logger/api.ts';
import {
  SelectionChangeCommand,
  StrokeGrowthCommand,
  TeskCellDeltaCommand,
  TeskRegionTransferCommand,
  TeskRowsCommand,
  TeskRowMovesCommand,
  copyRepeatGroups,
  type CellDelta,
  type UiMemo,
} from './entries.ts';
import { computeGrowth, hasGrowth, type Growth } from './growth.ts';
import { EngineScopes, SnapshotHistoryEngine, chartSnapshotHooks } from './snapshot-engine.ts';

export const SNAPSHOT_LABEL = 'tesk-edit';
const RECOVER_LABEL = 'recover';

export interface WriteResult extends Growth {
  /** Empty when the writes were recorded as a snapshot. */
  deltas: CellDelta[];
  /** Only from commitWritesWithRepeatMutation. */
  attachmentsChanged: boolean;
}

export type EditHistoryChart = Pick<
  ChartEditor,
  | 'batch'
  | 'getCell'
  | 'getRowWidth'
  | 'setCellRaw'
  | 'setRowCells'
  | 'cells'
  | 'shareCell'
  | 'insertRow'
  | 'insertColumn'
  | 'resizeRows'
  | 'restoreRepeatGroups'
  | 'capture'
  | 'restoreCapture'
  | 'openRowJournal'
  | 'closeRowJournal'
  | 'replayRowJournal'
  | 'cellRevision'
  | 'cellsCaptureBuilder'
  | 'keepCellsCapture'
  | 'stitchLibrary'
  | 'yarns'
  | 'repeatGroups'
  | 'numRows'
  | 'numStitches'
  | 'castOnWidth'
>;

export type EditHistoryService = Pick<
  HistoryService,
  'addCommandToHistory' | 'tryAmendTop' | 'endMergeChain' | 'undo' | 'redo' | 'clear' | 'getState' | 'subscribe'
>;

export interface EditHistoryDeps {
  chart: EditHistoryChart;
  history: EditHistoryService;
  logger: Pick<PluginLogger, 'warn'>;
  scopes?: EngineScopes;
  /** Resolves in a later task (default: a zero timeout); background work yields through it. */
  yieldToPage?: () => Promise<void>;
}

export class TeskEditHistory {
  private depth = 0;
  private gestureDeltas: CellDelta[] = [];
  private snapshotOpen = false;
  /** The chart's journal of the open unkeyed snapshot bracket. */
  private rowJournal: RowJournal | null = null;
  private refreshing = false;
  private readonly yieldToPage: () => Promise<void>;
  private applySelection: ((selection: unknown) => void) | null = null;
  private readonly engine: SnapshotHistoryEngine<ChartCapture>;
  private readonly chart: EditHistoryChart;
  private readonly history: EditHistoryService;

  constructor(private readonly deps: EditHistoryDeps) {
    this.chart = deps.chart;
    this.history = deps.history;
    this.yieldToPage = deps.yieldToPage ?? (() => new Promise((resolve) => setTimeout(resolve, 0)));
    this.engine = new SnapshotHistoryEngine(
      deps.history,
      chartSnapshotHooks(deps.chart),
      deps.scopes ?? new EngineScopes(),
    );
  }

  subscribe(listener: () => void): () => void {
    return this.history.subscribe(() => listener());
  }

  // ---- gestures ----

  beginGesture(): void {
    this.closeLeakedSnapshot();
    if (this.depth === 0) this.gestureDeltas = [];
    this.depth += 1;
  }

  endGesture(uiMemo?: UiMemo): CellDelta[] {
    if (this.depth === 0) return [];
    this.depth -= 1;
    if (this.depth > 0) return [];
    const deltas = this.gestureDeltas;
    this.gestureDeltas = [];
    if (deltas.length > 0) this.history.addCommandToHistory(new TeskCellDeltaCommand(this.chart, deltas, uiMemo));
    return deltas;
  }

  editCell(col: number, row: number, stitchId: string, yarnId: string): void {
    this.requireStitch(stitchId);
    this.requireYarn(yarnId);
    const current = this.chart.getCell(col, row);
    if (current.type === 'stitch' && current.stitchId === stitchId && current.yarnId === yarnId) return;
    const after = this.chart.shareCell(stitchCell(stitchId, yarnId));
    const dissolve = this.dissolveDeltas(col, row);
    if (dissolve.length === 0) this.record([{ col, row, before: current, after }]);
    else this.record(dissolve.map((d) => (d.col === col ? { ...d, after } : d)));
  }

  eraseCell(col: number, row: number): void {
    const current = this.chart.getCell(col, row);
    if (cellsEqual(current, EMPTY_CELL)) return;
    const dissolve = this.dissolveDeltas(col, row);
    this.record(dissolve.length === 0 ? [{ col, row, before: current, after: EMPTY_CELL }] : dissolve);
  }

  editCable(col: number, row: number, stitchId: string, yarnId: string): void {
    this.requireStitch(stitchId);
    this.requireYarn(yarnId);
    const deltas = this.stitchDeltas(col, row, stitchCell(stitchId, yarnId));
    if (deltas.every((d) => cellsEqual(d.before, d.after))) return;
    this.record(deltas);
  }

  pushCellDelta(delta: CellDelta): void {
    this.pushCellDeltas([delta]);
  }

  pushCellDeltas(deltas: readonly CellDelta[]): void {
    if (this.depth > 0) {
      for (const d of deltas) if (!cellsEqual(d.before, d.after)) this.gestureDeltas.push(d);
      return;
    }
    const changed = deltas.filter((d) => !cellsEqual(d.before, d.after));
    if (changed.length === 0) return;
    // Inside a snapshot bracket the snapshot records the change; an entry of its own would
    // make one edit two undo steps.
    if (this.snapshotOpen) return;
    this.history.addCommandToHistory(new TeskCellDeltaCommand(this.chart, changed));
  }

  // ---- snapshots ----

  beginSnapshot(key?: string): void {
    this.closeLeakedGesture();
    this.closeLeakedSnapshot();
    this.engine.beginSnapshot(key);
    this.snapshotOpen = true;
    // A bracket that turns out to have only inserted or deleted rows (the row commands) keeps
    // the rows it moved rather than the chart after them; a coalescing one merges snapshots.
    if (key === undefined) this.rowJournal = this.chart.openRowJournal();
  }

  endSnapshot(uiMemo?: UiMemo): CoalesceOutcome {
    this.snapshotOpen = false;
    return this.closeSnapshot(SNAPSHOT_LABEL, uiMemo);
  }

  endCoalesceChain(key?: string): void {
    this.engine.endCoalesceChain(key);
  }

  isBracketOpen(): boolean {
    return this.depth > 0 || this.snapshotOpen;
  }

  // ---- region writes ----

  /** Writes whole rows of the chart as one undo entry, kept row by row. The rows must lie in
   *  the chart and hold only stitches and yarns it knows (the chart checks each cell). */
  commitRows(writes: readonly RowWrite[], uiMemo?: UiMemo): WriteResult {
    if (this.isBracketOpen()) throw new Error('commitRows: a history bracket is already open');
    const edit = RowsEdit.write(this.chart, writes);
    if (edit !== null) this.history.addCommandToHistory(new TeskRowsCommand(this.chart, edit, uiMemo));
    let deltas: CellDelta[] | undefined;
    return {
      dCol: 0,
      dRow: 0,
      topRows: 0,
      attachmentsChanged: false,
      // Few callers read the cells one by one: they are listed when asked for.
      get deltas() {
        return (deltas ??= edit?.deltas() ?? []);
      },
    };
  }

  commitWrites(writes: readonly CellWrite[], uiMemo?: UiMemo): WriteResult {
    if (this.isBracketOpen()) throw new Error('commitWrites: a history bracket is already open');
    return this.writeOutsideGesture(writes, uiMemo);
  }

  commitWritesWithRepeatMutation(
    writes: readonly CellWrite[],
    mutate: (result: WriteResult) => void,
    uiMemo?: UiMemo,
  ): WriteResult {
    if (this.isBracketOpen()) {
      throw new Error('commitWritesWithRepeatMutation: a history bracket is already open');
    }
    const groupsBefore = copyRepeatGroups(this.chart.repeatGroups);
    const beforeText = JSON.stringify(groupsBefore);
    const growth = computeGrowth(writes, this.chart);
    if (hasGrowth(growth)) {
      return this.chart.batch(() => {
        this.beginSnapshot();
        try {
          const result = this.writeDirect(writes, growth);
          mutate(result);
          result.attachmentsChanged = JSON.stringify(this.chart.repeatGroups) !== beforeText;
          return result;
        } finally {
          this.endSnapshot(uiMemo);
        }
      });
    }
    return this.chart.batch(() => {
      let deltas: CellDelta[] | null = null;
      let pushed = false;
      this.beginGesture();
      try {
        this.gestureWrites(writes);
        deltas = this.detachGestureDeltas();
        const result: WriteResult = { dCol: 0, dRow: 0, topRows: 0, deltas, attachmentsChanged: false };
        mutate(result);
        const groupsAfter = copyRepeatGroups(this.chart.repeatGroups);
        result.attachmentsChanged = JSON.stringify(groupsAfter) !== beforeText;
        if (deltas.length > 0 || result.attachmentsChanged) {
          this.history.addCommandToHistory(
            new TeskRegionTransferCommand(this.chart, deltas, groupsBefore, groupsAfter, uiMemo),
          );
        }
        pushed = true;
        return result;
      } catch (error) {
        if (!pushed) {
          const changed = deltas ?? this.gestureDeltas;
          const groupsAfter = copyRepeatGroups(this.chart.repeatGroups);
          if (changed.length > 0 || JSON.stringify(groupsAfter) !== beforeText) {
            this.history.addCommandToHistory(
              new TeskRegionTransferCommand(this.chart, changed, groupsBefore, groupsAfter, uiMemo),
            );
          }
        }
        throw error;
      } finally {
        this.depth = 0;
        this.gestureDeltas = [];
      }
    });
  }

  endGestureWithWrites(writes: readonly CellWrite[], uiMemo?: UiMemo): WriteResult {
    this.closeLeakedSnapshot();
    if (this.depth === 0) return this.writeOutsideGesture(writes, uiMemo);
    if (this.depth > 1) {
      this.deps.logger.warn(
        `edit-history: endGestureWithWrites at nested depth ${this.depth} — force-closing the leak to depth 1. There is a real bug upstream.`,
      );
      this.depth = 1;
    }
    const growth = computeGrowth(writes, this.chart);
    if (!hasGrowth(growth)) {
      return this.chart.batch(() => {
        let deltas: CellDelta[] = [];
        try {
          this.gestureWrites(writes);
        } finally {
          deltas = this.endGesture(uiMemo);
        }
        return { ...growth, deltas, attachmentsChanged: false };
      });
    }
    return this.chart.batch(() => {
      const deltas = this.detachGestureDeltas();
      const before = this.chart.capture();
      try {
        this.writeDirect(writes, growth);
      } finally {
        const after = this.chart.capture();
        this.history.addCommandToHistory(new StrokeGrowthCommand(this.chart, deltas, before, after, uiMemo));
      }
      return { ...growth, deltas, attachmentsChanged: false };
    });
  }

  // ---- selection ----

  setApplySelectionFn(apply: (selection: unknown) => void): void {
    this.applySelection = apply;
  }

  pushSelectionChange(before: unknown, after: unknown): void {
    if (this.isBracketOpen()) {
      throw new Error('pushSelectionChange: cannot be called inside a gesture or snapshot bracket');
    }
    if (!this.applySelection) throw new Error('pushSelectionChange: applySelectionFn not registered');
    this.history.addCommandToHistory(new SelectionChangeCommand(before, after, this.applySelection));
  }

  // ---- the stacks ----

  canUndo(): boolean {
    return this.history.getState().canUndo;
  }

  canRedo(): boolean {
    return this.history.getState().canRedo;
  }

  undo(): Promise<void> {
    return this.isBracketOpen() ? Promise.resolve() : this.history.undo();
  }

  redo(): Promise<void> {
    return this.isBracketOpen() ? Promise.resolve() : this.history.redo();
  }

  clear(): void {
    this.history.clear();
  }

  // ---- internals ----

  /** Writes outside a stroke: one gesture (cell deltas) or, when the chart grows, one snapshot. */
  private writeOutsideGesture(writes: readonly CellWrite[], uiMemo?: UiMemo): WriteResult {
    const growth = computeGrowth(writes, this.chart);
    if (!hasGrowth(growth)) {
      return this.chart.batch(() => {
        let deltas: CellDelta[] = [];
        this.beginGesture();
        try {
          this.gestureWrites(writes);
        } finally {
          deltas = this.endGesture(uiMemo);
        }
        return { ...growth, deltas, attachmentsChanged: false };
      });
    }
    return this.chart.batch(() => {
      this.beginSnapshot();
      try {
        return this.writeDirect(writes, growth);
      } finally {
        this.endSnapshot(uiMemo);
      }
    });
  }

  /** Grows the chart, then writes each cell shifted, recording nothing (a snapshot or growth
   *  entry around it does). */
  private writeDirect(writes: readonly CellWrite[], growth: Growth): WriteResult {
    const { dCol, dRow, topRows } = growth;
    const chart = this.chart;
    for (let i = 0; i < dRow; i++) chart.insertRow(0);
    // An empty chart has no column to shift (and insertColumn would fill one in).
    if (chart.numStitches > 0) for (let i = 0; i < dCol; i++) chart.insertColumn(0);
    if (topRows > 0) chart.resizeRows(chart.numRows + topRows);
    for (const w of writes) this.directWrite(w, dCol, dRow);
    return { dCol, dRow, topRows, deltas: [], attachmentsChanged: false };
  }

  private directWrite(write: CellWrite, dCol: number, dRow: number): void {
    const deltas = this.writeDeltas({ ...write, col: write.col + dCol, row: write.row + dRow });
    applyCellDeltas(this.chart, deltas);
  }

  /** The writes of one region inside the open gesture. A single-width stitch over a cell that
   *  is no part of a wide stitch (most cells of a fill or recolour) is written and recorded
   *  at once; its stitch width and yarn are checked once per id, not per cell. */
  private gestureWrites(writes: readonly CellWrite[]): void {
    const chart = this.chart;
    const library = chart.stitchLibrary;
    const widths = new Map<string, number>();
    const widthOf = (id: string): number => {
      let width = widths.get(id);
      if (width === undefined) widths.set(id, (width = resolvedStitchWidth(id, library)));
      return width;
    };
    const checkedYarns = new Set<string>();
    const checkedStitches = new Set<string>();
    const numRows = chart.numRows;
    for (const write of writes) {
      const { col, row, cell } = write;
      if (cell.type !== 'stitch' || row < 0 || row >= numRows || col < 0 || col >= CHART_LIMITS.maxColumns) {
        this.gestureWrite(write);
        continue;
      }
      if (!checkedStitches.has(cell.stitchId)) {
        this.requireStitch(cell.stitchId);
        checkedStitches.add(cell.stitchId);
      }
      const before = chart.getCell(col, row);
      if (
        widthOf(cell.stitchId) !== 1 ||
        before.type === 'continuation' ||
        (before.type === 'stitch' && widthOf(before.stitchId) > 1)
      ) {
        this.gestureWrite(write);
        continue;
      }
      if (!checkedYarns.has(cell.yarnId)) {
        this.requireYarn(cell.yarnId);
        checkedYarns.add(cell.yarnId);
      }
      if (before.type === 'stitch' && before.stitchId === cell.stitchId && before.yarnId === cell.yarnId) continue;
      const after = chart.shareCell(cell);
      chart.setCellRaw(col, row, after);
      this.gestureDeltas.push({ col, row, before, after });
    }
  }

  private gestureWrite(write: CellWrite): void {
    const deltas = this.writeDeltas(write);
    for (const d of deltas) {
      if (cellsEqual(d.before, d.after)) continue;
      this.record(deltas);
      return;
    }
  }

  /** The deltas of one region write: a stitch placed whole (dissolving what it overlaps), no
   *  stitch erasing the stitch at the cell; none for a continuation (its stitch writes it) or a
   *  cell that cannot land. */
  private writeDeltas(write: CellWrite): CellDelta[] {
    const { col, row, cell } = write;
    if (cell.type === 'continuation') return [];
    if (row < 0 || row >= this.chart.numRows || col < 0) return [];
    if (cell.type !== 'stitch') {
      if (col >= this.chart.getRowWidth(row)) return [];
      const dissolve = this.dissolveDeltas(col, row);
      return dissolve.length === 0 ? [{ col, row, before: this.chart.getCell(col, row), after: EMPTY_CELL }] : dissolve;
    }
    const width = this.requireStitch(cell.stitchId);
    if (col + width > CHART_LIMITS.maxColumns) return [];
    this.requireYarn(cell.yarnId);
    return this.stitchDeltas(col, row, cell);
  }

  /** A stitch at (col, row) with its continuations, dissolving every wide stitch it overlaps. */
  private stitchDeltas(col: number, row: number, stitch: StitchCell): CellDelta[] {
    const width = this.requireStitch(stitch.stitchId);
    if (col + width > CHART_LIMITS.maxColumns) throw new Error(`Column out of bounds: ${col}`);
    const head = this.chart.shareCell(stitch);
    if (width === 1) {
      // Region writes are mostly single stitches: no map for them.
      const after = head;
      const dissolve = this.dissolveDeltas(col, row);
      if (dissolve.length === 0) return [{ col, row, before: this.chart.getCell(col, row), after }];
      return dissolve.map((d) => (d.col === col ? { ...d, after } : d));
    }
    const byCol = new Map<number, CellDelta>();
    for (let c = col; c < col + width; c++) for (const d of this.dissolveDeltas(c, row)) byCol.set(d.col, d);
    for (let c = col; c < col + width; c++) {
      const after = c === col ? head : this.chart.shareCell(continuationCell(col, row));
      byCol.set(c, { col: c, row, before: this.chart.getCell(c, row), after });
    }
    return [...byCol.values()];
  }

  /** Writes the deltas through the one cell-edit path and records them; their new cells are
   *  the chart's shared ones. */
  private record(deltas: CellDelta[]): void {
    applyCellDeltas(this.chart, deltas);
    this.pushCellDeltas(deltas);
  }

  /** Closes the outermost gesture level without an entry and hands its deltas over. */
  private detachGestureDeltas(): CellDelta[] {
    if (this.depth !== 1) throw new Error(`detachGestureDeltas: expected depth 1, got ${this.depth}`);
    const deltas = this.gestureDeltas;
    this.depth = 0;
    this.gestureDeltas = [];
    return deltas;
  }

  /** The cells of the wide stitch covering (col, row), each going to no stitch; none when the
   *  cell is not part of a stitch wider than one cell. */
  private dissolveDeltas(col: number, row: number): CellDelta[] {
    const cell = this.chart.getCell(col, row);
    const anchor = cell.type === 'continuation' ? cell.anchorCol : col;
    const head = cell.type === 'continuation' ? this.chart.getCell(anchor, row) : cell;
    if (head.type !== 'stitch') return [];
    const width = resolvedStitchWidth(head.stitchId, this.chart.stitchLibrary);
    if (width <= 1) return [];
    const deltas: CellDelta[] = [];
    for (let c = anchor; c < anchor + width; c++) {
      deltas.push({ col: c, row, before: this.chart.getCell(c, row), after: EMPTY_CELL });
    }
    return deltas;
  }

  /** The stitch's width; an unknown id is refused before anything changes. */
  private requireStitch(stitchId: string): number {
    const stitch = lookupStitch(stitchId, this.chart.stitchLibrary);
    if (stitch === undefined) throw new Error(`Unknown stitch id: ${stitchId}`);
    return stitch.width;
  }

  private requireYarn(yarnId: string): void {
    if (!this.chart.yarns.some((y) => y.id === yarnId)) throw new Error(`Unknown yarn id: ${yarnId}`);
  }

  private closeLeakedGesture(): void {
    if (this.depth === 0) return;
    this.deps.logger.warn(
      `edit-history: leaked gesture bracket (depth ${this.depth}) — force-closing. A gesture was opened and never closed; there is a real bug upstream.`,
    );
    this.depth = 1;
    this.endGesture();
  }

  private closeLeakedSnapshot(): void {
    if (!this.snapshotOpen) return;
    this.deps.logger.warn('edit-history: leaked snapshot bracket — force-closing.');
    this.snapshotOpen = false;
    this.closeSnapshot(RECOVER_LABEL);
  }

  /** Closes the engine's bracket: with an entry of the row moves when those were all that
   *  changed, else with the whole-chart pair. */
  private closeSnapshot(label: string, uiMemo?: UiMemo): CoalesceOutcome {
    const journal = this.rowJournal;
    this.rowJournal = null;
    const moves = journal === null ? null : this.chart.closeRowJournal(journal);
    if (moves === null) return this.engine.endSnapshot(label, uiMemo);
    const entry = new TeskRowMovesCommand(this.chart, moves, label, uiMemo, () => this.refreshCapture());
    const outcome = this.engine.endSnapshotWith(entry);
    this.refreshCapture();
    return outcome;
  }

  /** After rows moved without a capture, the chart's kept capture of its cells is brought up
   *  to date between tasks, so that the next bracket's before side is the kept one rather
   *  than a full copy of the cells made inside that command's task. */
  private refreshCapture(): void {
    if (this.refreshing) return;
    this.refreshing = true;
    void captureCellsInSlices(this.chart, this.yieldToPage)
      .catch((error: unknown) => {
        // Only a cost moved: the next bracket captures the cells itself.
        this.deps.logger.warn(`edit-history: the chart's capture was not kept up to date: ${String(error)}`);
      })
      .finally(() => {
        this.refreshing = false;
      });
  }
}

export type { CellDelta, ChartCell };
