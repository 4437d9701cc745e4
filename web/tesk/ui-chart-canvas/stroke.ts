// One pen stroke without the page: from the press to the release or an abort. Each pointer
// sample paints the one cell under it through the Pen (or is held back when it lies outside
// the chart); the release closes the edit history's gesture together with the held cells, so
// the whole stroke is one "Draw" undo entry, and logs the cells it left as a gesture commit of
// `tesk.draw.commit` (the same cells a replay of the log writes). The chart's subscribers hear
// the stroke once, at its end.
import { CHART_LIMITS, CellEdit, NO_STITCH, stitchCell, type CellWrite, type ChartEditor } from '../chart-model/api.ts';
import type { TeskUserPrefs } from '../store-user-prefs/api.ts';
import type { CommandRegistry } from '../system-command-registry/api.ts';
import type { TeskEditHistory, UiMemo } from '../system-edit-history/api.ts';
import type { Cell, Pen, PenInk } from './pen.ts';
import { CELL } from './view-math.ts';

export const STROKE_TOOLS: ReadonlySet<string> = new Set(['stitch-pen', 'color-pen', 'erase', 'repeat-pen']);

export interface DrawCommitArgs {
  tool: string;
  durationMs: number;
  cells: CellWrite[];
}

/** What a stroke reads of its surroundings, looked up at each use. */
export interface StrokeContext {
  readonly chartState: ChartEditor | null;
  readonly history: TeskEditHistory | null;
  readonly commands: Pick<CommandRegistry, 'recordGestureCommit'> | null;
  readonly userPrefs: Pick<TeskUserPrefs, 'recordStitchUse'> | null;
  readonly pen: Pen;
  /** The Stitch Pen's mode ("replace" or "insert"). */
  readonly penMode: string | undefined;
  /** Moves the view by world units (growth of the chart at the left or top). */
  shiftView(dx: number, dy: number): void;
  scheduleRender(): void;
}

/** Whether a tool paints past the chart's edges: the stamp, and the Stitch Pen in replace mode
 *  with a real stitch. */
export function aimsOutside(tool: string, penMode: string | undefined, activeStitchId: string): boolean {
  return tool === 'stamp' || (tool === 'stitch-pen' && penMode !== 'insert' && activeStitchId !== NO_STITCH);
}

export class Stroke {
  /** The last cell painted or held. */
  tail: Cell | null = null;
  /** Cells outside the chart, written at the release (keyed "col,row"). */
  readonly pending = new Map<string, Cell>();
  /** The span of the wide stitch this Stitch Pen stroke placed last. */
  private lastWide: { col: number; row: number; width: number } | null = null;
  private releaseChart: (() => void) | null;
  /** The stitch and yarn the stroke paints with, pinned at its start. */
  readonly pinned: PenInk;

  /** Opens the gesture; `rightErase` erases whatever the tool, with the tool's reach. */
  constructor(
    private readonly context: StrokeContext,
    readonly tool: string,
    readonly rightErase: boolean,
    readonly startTime: number,
  ) {
    const chart = context.chartState;
    const history = context.history;
    if (history === null) throw new Error('History service not initialized');
    if (chart === null) throw new Error('Chart state not initialized');
    this.pinned = context.pen.ink();
    history.beginGesture();
    this.releaseChart = chart.holdNotifications();
  }

  /** One pointer sample: the cell under it is painted, or held back when it lies outside. */
  paint(cell: Cell): void {
    const chart = this.context.chartState!;
    const pen = this.context.pen;
    const inside = cell.row >= 0 && cell.row < chart.numRows && cell.col >= 0 && cell.col < CHART_LIMITS.maxColumns;
    if (this.rightErase) {
      if (!inside) return;
      if (this.tool === 'repeat-pen') for (const c of pen.lattice(cell)) pen.eraseAt(c.col, c.row, 'both');
      else pen.eraseAt(cell.col, cell.row, 'both');
    } else if (inside) {
      if (!this.overlapsOwnWideStitch(cell)) pen.applyAt(this.tool, cell.col, cell.row, this.pinned);
    } else if (aimsOutside(this.tool, this.context.penMode, this.pinned.stitchId)) {
      this.pending.set(`${cell.col},${cell.row}`, cell);
    }
    this.tail = cell;
    this.context.scheduleRender();
  }

  /** A wide stitch dragged along a row is laid side by side: a sample whose span would cover
   *  part of the one this stroke just placed paints nothing, where placing it would dissolve
   *  that stitch and leave empty cells behind. */
  private overlapsOwnWideStitch(cell: Cell): boolean {
    if (this.tool !== 'stitch-pen' || this.pinned.stitchId === NO_STITCH) return false;
    const width = this.context.pen.stitchWidth(this.pinned.stitchId);
    if (width <= 1) return false;
    const last = this.lastWide;
    this.lastWide = { col: cell.col, row: cell.row, width };
    if (last === null || last.row !== cell.row || cell.col + width <= last.col || cell.col >= last.col + width) {
      return false;
    }
    this.lastWide = last;
    return true;
  }

  /** The release: closes the gesture with the held cells (growing the chart where they lie
   *  outside it, the view following) and logs what changed. Answers the logged commit, or null
   *  when the stroke changed nothing. */
  commit(now: number): DrawCommitArgs | null {
    const context = this.context;
    const history = context.history!;
    const pinned = this.pinned;
    const writes = [...this.pending.values()].map((c) => ({
      col: c.col,
      row: c.row,
      cell: stitchCell(pinned.stitchId, pinned.yarnId),
    }));
    const shift = { x: 0, y: 0 };
    const memo: UiMemo = {
      onUndo: () => context.shiftView(-shift.x, -shift.y),
      onRedo: () => context.shiftView(shift.x, shift.y),
    };
    let result;
    try {
      result = history.endGestureWithWrites(writes, memo);
    } finally {
      this.release();
    }
    shift.x = result.dCol * CELL;
    shift.y = result.topRows * CELL;
    context.shiftView(shift.x, shift.y);
    const grew = result.dCol > 0 || result.dRow > 0 || result.topRows > 0;
    if (result.deltas.length === 0 && !grew) return null;
    const tool = this.rightErase ? 'erase' : this.tool;
    if (!this.rightErase && (tool === 'stitch-pen' || tool === 'repeat-pen')) {
      if (pinned.stitchId === '') throw new Error('Committed stitch stroke has no pinned stitch');
      if (pinned.stitchId !== NO_STITCH) context.userPrefs?.recordStitchUse(pinned.stitchId);
    }
    const cells = new CellEdit(result.deltas)
      .cells()
      .map((c) => ({ col: c.col + result.dCol, row: c.row + result.dRow, cell: c.cell }));
    if (grew) {
      // Growth records a snapshot, not deltas: the held cells as they now stand.
      const chart = context.chartState!;
      for (const w of writes) {
        const col = w.col + result.dCol;
        const row = w.row + result.dRow;
        if (col >= 0 && row >= 0 && row < chart.numRows) cells.push({ col, row, cell: chart.getCell(col, row) });
      }
    }
    const durationMs = Math.round(now - this.startTime);
    const args: DrawCommitArgs = { tool, durationMs, cells };
    context.commands?.recordGestureCommit('tesk.draw.commit', args, { durationMs });
    return args;
  }

  /** Ends the stroke where it stands: cells already painted stay as one undo entry, cells held
   *  outside the chart are dropped and nothing is logged. */
  abort(): void {
    if (this.releaseChart === null) return;
    try {
      this.context.history?.endGesture();
    } finally {
      this.release();
    }
  }

  private release(): void {
    const release = this.releaseChart;
    this.releaseChart = null;
    release?.();
  }
}
