// The structure and repeat-bracket tools of the chart canvas: insert and delete drags of whole
// rows and columns, and the repeat-bracket tool's span edges, cell drags and row buttons. Each
// finished gesture runs one chart change inside a history snapshot (one undo entry) and is
// logged as a gesture commit of the matching chart command, whose handler makes the same
// change. The routing (which press, move or release reaches these) is the tool layer's; the
// previews are drawn by tool-overlays.ts. No page here.
import {
  CHART_LIMITS,
  addRowRepeat,
  deleteColumnRange,
  deleteRowRange,
  type DeletedRange,
  insertColumnsAtGap,
  insertRowsAtGap,
  type RepeatSpan,
  type ChartEditor,
} from '../chart-model/api.ts';
import type { ClaimHandle } from '../system-coordinator/api.ts';
import type { UiMemo } from '../system-edit-history/api.ts';
import type { Cell, ToolHost, ToolPointer } from './tool-host.ts';
import {
  BUTTON_SIZE,
  adjustEdge,
  boundaryAt,
  buttonX,
  colAt,
  colGapAt,
  columnAt,
  edgeAt,
  fixedSide,
  gapKeepingCell,
  gapWorld,
  insertReach,
  nearestSpan,
  onButton,
  rowAt,
  rowGapAt,
  rowSpans,
  sameSpan,
  spanBetween,
  type SpanEdge,
} from './structure-targets.ts';
import { CELL, MARGIN } from './view-math.ts';

export const STRUCTURE_TOOLS: ReadonlySet<string> = new Set([
  'insert-row',
  'delete-row',
  'insert-col',
  'delete-col',
  'repeat-bracket',
]);

/** Screen px around a span boundary that grab it. */
const EDGE_GRAB_PX = 6;
/** Horizontal travel before a cell drag starts moving its edge. */
const ADJUST_SLOP_PX = 4;

type Axis = 'row' | 'col';

interface InsertDrag {
  axis: Axis;
  gapIndex: number;
  gapWorld: number;
  count: number;
  dir: 1 | -1;
}

interface DeleteDrag {
  axis: Axis;
  startIndex: number;
  endIndex: number;
}

interface EdgeDrag {
  pointerId: number;
  groupId: string;
  row: number;
  edge: SpanEdge;
  originalSpan: RepeatSpan;
  currentGap: number;
}

type CellDrag =
  | { kind: 'create'; pointerId: number; row: number; anchorCol: number; currentCol: number }
  | {
      kind: 'adjust';
      pointerId: number;
      row: number;
      groupId: string;
      originalSpan: RepeatSpan;
      edge: SpanEdge;
      startClientX: number;
      hasDragged: boolean;
      currentGap: number;
    };

/** A span being dragged: its source (none for a new one) and where it is now (none when the
 *  drag has made it vanish). */
export interface DraggedSpan {
  readonly groupId: string | null;
  readonly row: number;
  readonly span: RepeatSpan | null;
}

/** What the structure tools need of the tool layer that routes input to them. */
export interface StructureOwner {
  readonly editingClaim: ClaimHandle | null;
  /** The shared hover cell (drawn by the hover overlay, read by the rulers). */
  hover: Cell | null;
  claim(pointerId: number): boolean;
  /** Moves the view by world units, as growth at the left or top does. */
  shiftView(dx: number, dy: number): void;
}

const axisOf = (tool: string): Axis => (tool.endsWith('-row') ? 'row' : 'col');

export class StructureTools {
  insertHoverGap: { axis: Axis; gap: number } | null = null;
  insertDrag: InsertDrag | null = null;
  deleteHoverTarget: { axis: Axis; index: number } | null = null;
  deleteDragRange: DeleteDrag | null = null;
  repeatEdgeDrag: EdgeDrag | null = null;
  repeatCellDrag: CellDrag | null = null;
  /** The row buttons' column while a repeat drag runs: where it was at the press, so the
   *  buttons do not slide along as the dragged span widens the furniture. */
  private buttonColsAtPress: number | null = null;

  constructor(
    private readonly host: ToolHost,
    private readonly owner: StructureOwner,
  ) {}

  isActive(): boolean {
    return (
      this.insertDrag !== null ||
      this.deleteDragRange !== null ||
      this.repeatEdgeDrag !== null ||
      this.repeatCellDrag !== null
    );
  }

  /** Runs a chart change as one snapshot undo entry, logged as a gesture commit of commandId
   *  when it changed the chart. The snapshot closes also when mutate throws. */
  commitChartGesture(
    commandId: string,
    args: unknown,
    mutate: (chart: ChartEditor) => void,
    uiMemo?: UiMemo,
  ): 'skipped' | 'merged' | 'pushed' {
    const { chartState: chart, history, commands } = this.host;
    if (chart === null || history === null || commands === null) throw new Error('Chart services not initialized');
    if (this.owner.editingClaim === null) throw new Error('Chart gesture requires an editing claim');
    history.beginSnapshot();
    let closed = false;
    try {
      mutate(chart);
      closed = true;
      const outcome = history.endSnapshot(uiMemo);
      if (outcome !== 'skipped') commands.recordGestureCommit(commandId, args);
      return outcome;
    } finally {
      if (!closed) history.endSnapshot(uiMemo);
    }
  }

  // ---- press ----

  press(event: ToolPointer, tool: string): void {
    if (tool === 'repeat-bracket') this.pressRepeat(event);
    else if (tool.startsWith('insert-')) this.pressInsert(event, axisOf(tool));
    else this.pressDelete(event, axisOf(tool));
  }

  private world(event: ToolPointer): { wx: number; wy: number } {
    return this.host.screenToWorld(event.clientX, event.clientY);
  }

  private capture(event: ToolPointer): void {
    this.host.capturePointer(event.pointerId);
    this.host.scheduleRender();
  }

  private gapUnder(event: ToolPointer, axis: Axis): number | null {
    const chart = this.host.chartState;
    if (chart === null) return null;
    const { wx, wy } = this.world(event);
    return axis === 'row' ? rowGapAt(wy, chart.numRows) : colGapAt(wx, chart.numStitches);
  }

  private targetUnder(event: ToolPointer, axis: Axis): number | null {
    const chart = this.host.chartState;
    if (chart === null) return null;
    const { wx, wy } = this.world(event);
    return axis === 'row' ? rowAt(wy, chart.numRows) : colAt(wx, chart.numStitches);
  }

  private pressInsert(event: ToolPointer, axis: Axis): void {
    const gap = this.gapUnder(event, axis);
    if (gap === null || !this.owner.claim(event.pointerId)) return;
    const chart = this.host.chartState!;
    this.insertDrag = { axis, gapIndex: gap, gapWorld: gapWorld(axis, gap, chart.numRows), count: 1, dir: 1 };
    this.reachInsert(event);
    this.insertHoverGap = null;
    this.capture(event);
  }

  private pressDelete(event: ToolPointer, axis: Axis): void {
    const target = this.targetUnder(event, axis);
    if (target === null || !this.owner.claim(event.pointerId)) return;
    this.deleteDragRange = { axis, startIndex: target, endIndex: target };
    this.capture(event);
  }

  private pressRepeat(event: ToolPointer): void {
    const host = this.host;
    const chart = host.chartState;
    if (chart === null || !this.owner.claim(event.pointerId)) return;
    const { wx, wy } = this.world(event);
    const groups = chart.repeatGroups;
    this.buttonColsAtPress = host.repeatFurnitureCols();
    const edge = edgeAt(groups, chart.numRows, wx, wy, EDGE_GRAB_PX / host.zoom);
    if (edge !== null) {
      const span = rowSpans(groups, edge.row).find((s) => s.groupId === edge.groupId)?.span;
      if (span === undefined) throw new Error('A hit repeat edge must resolve to its source span');
      this.repeatEdgeDrag = {
        pointerId: event.pointerId,
        ...edge,
        originalSpan: span,
        currentGap: edge.edge === 'start' ? span.startCol : span.endCol,
      };
      this.owner.hover = null;
      this.capture(event);
      return;
    }
    const buttonRow = rowAt(wy, chart.numRows);
    if (buttonRow !== null && onButton(wx, host.repeatFurnitureCols())) {
      this.toggleRowRepeat(chart, buttonRow);
      return;
    }
    const cell = host.screenToChart(event.clientX, event.clientY);
    if (cell === null) return;
    const nearest = nearestSpan(rowSpans(groups, cell.row), cell.col);
    if (nearest === null) {
      this.repeatCellDrag = {
        kind: 'create',
        pointerId: event.pointerId,
        row: cell.row,
        anchorCol: cell.col,
        currentCol: cell.col,
      };
    } else {
      const leftHalf = wx - (MARGIN + CELL * cell.col) < CELL / 2;
      const edgeName = adjustEdge(nearest.span, cell.col, leftHalf);
      this.repeatCellDrag = {
        kind: 'adjust',
        pointerId: event.pointerId,
        row: cell.row,
        groupId: nearest.groupId,
        originalSpan: nearest.span,
        edge: edgeName,
        startClientX: event.clientX,
        hasDragged: false,
        currentGap: gapKeepingCell(cell.col, fixedSide(nearest.span, edgeName)),
      };
    }
    this.owner.hover = null;
    this.capture(event);
  }

  /** The row button: removes the row's span, or spans the row's whole content. */
  private toggleRowRepeat(chart: ChartEditor, row: number): void {
    const existing = rowSpans(chart.repeatGroups, row)[0];
    if (existing !== undefined) {
      const args = { groupId: existing.groupId, row };
      this.commitChartGesture('tesk.chart.repeatClear', args, (c) => c.clearRowRepeat(args.groupId, row));
      return;
    }
    const width = chart.getRowWidth(row);
    if (width <= 0) return;
    this.commitChartGesture('tesk.chart.repeatAdd', { row, startCol: 0, endCol: width }, (c) =>
      addRowRepeat(c, row, 0, width),
    );
  }

  /** The repeat furniture columns the row buttons stand right of. */
  buttonCols(): number {
    const dragging = this.repeatEdgeDrag !== null || this.repeatCellDrag !== null;
    return dragging && this.buttonColsAtPress !== null ? this.buttonColsAtPress : this.host.repeatFurnitureCols();
  }

  // ---- moves ----

  /** A move while one of these tools is active or one of their drags runs; false when the
   *  move is not theirs. */
  move(event: ToolPointer): boolean {
    const tool = this.host.activeTool;
    if (this.repeatEdgeDrag !== null || this.repeatCellDrag !== null) {
      this.dragRepeat(event);
      return true;
    }
    if (this.insertDrag !== null) {
      this.followReadout(event);
      this.reachInsert(event);
      return true;
    }
    if (this.deleteDragRange !== null) {
      this.followReadout(event);
      const drag = this.deleteDragRange;
      const target = this.targetUnder(event, drag.axis);
      if (target !== null && target !== drag.endIndex) {
        drag.endIndex = target;
        this.host.scheduleRender();
      }
      return true;
    }
    if (!STRUCTURE_TOOLS.has(tool)) return false;
    if (tool === 'repeat-bracket') {
      this.hoverRepeat(event);
      return true;
    }
    this.followReadout(event);
    const axis = axisOf(tool);
    if (tool.startsWith('insert-')) {
      const gap = this.gapUnder(event, axis);
      const next = gap === null ? null : { axis, gap };
      if (next?.gap !== this.insertHoverGap?.gap || next?.axis !== this.insertHoverGap?.axis) {
        this.insertHoverGap = next;
        this.host.scheduleRender();
      }
    } else {
      const index = this.targetUnder(event, axis);
      const next = index === null ? null : { axis, index };
      if (next?.index !== this.deleteHoverTarget?.index || next?.axis !== this.deleteHoverTarget?.axis) {
        this.deleteHoverTarget = next;
        this.host.scheduleRender();
      }
    }
    return true;
  }

  private reachInsert(event: ToolPointer): void {
    const drag = this.insertDrag!;
    const chart = this.host.chartState;
    if (chart === null) throw new Error('chart grid: an insert drag without a chart');
    const { wx, wy } = this.world(event);
    const d = (drag.axis === 'row' ? wy : wx) - drag.gapWorld;
    const room =
      drag.axis === 'row' ? CHART_LIMITS.maxRows - chart.numRows : CHART_LIMITS.maxColumns - chart.numStitches;
    const { count, dir } = insertReach(d, room);
    if (count === drag.count && dir === drag.dir) return;
    drag.count = count;
    drag.dir = dir;
    this.host.scheduleRender();
  }

  /** Insert and delete keep the shared hover cell on the pointer's cell, so the rulers' readout
   *  shows where they act; their own previews stand in for the hover tint. */
  private followReadout(event: ToolPointer): void {
    this.setHoverCell(this.host.screenToChart(event.clientX, event.clientY));
  }

  private setHoverCell(cell: Cell | null): void {
    const hover = this.owner.hover;
    if (hover?.col === cell?.col && hover?.row === cell?.row) return;
    this.owner.hover = cell;
    this.host.scheduleRender();
  }

  /** The repeat-bracket hover: a grab cursor on an edge, a hand on a button, else the cell. */
  private hoverRepeat(event: ToolPointer): void {
    const host = this.host;
    const chart = host.chartState;
    if (chart === null) return;
    const { wx, wy } = this.world(event);
    let cursor = 'crosshair';
    const row = rowAt(wy, chart.numRows);
    if (edgeAt(chart.repeatGroups, chart.numRows, wx, wy, EDGE_GRAB_PX / host.zoom) !== null) cursor = 'col-resize';
    else if (row !== null && onButton(wx, host.repeatFurnitureCols())) cursor = 'pointer';
    host.setCursor(cursor);
    host.showRepeatButtonHint(cursor === 'pointer' ? row : null);
    this.setHoverCell(cursor === 'crosshair' ? host.screenToChart(event.clientX, event.clientY) : null);
  }

  private dragRepeat(event: ToolPointer): void {
    const { wx } = this.world(event);
    const edgeDrag = this.repeatEdgeDrag;
    if (edgeDrag !== null) {
      if (event.pointerId !== edgeDrag.pointerId) return;
      const gap = boundaryAt(wx);
      if (gap !== edgeDrag.currentGap) {
        edgeDrag.currentGap = gap;
        this.host.scheduleRender();
      }
      return;
    }
    const drag = this.repeatCellDrag!;
    if (event.pointerId !== drag.pointerId) return;
    const col = columnAt(wx);
    if (drag.kind === 'create') {
      if (col !== drag.currentCol) {
        drag.currentCol = col;
        this.host.scheduleRender();
      }
      return;
    }
    if (!drag.hasDragged && Math.abs(event.clientX - drag.startClientX) < ADJUST_SLOP_PX) return;
    drag.hasDragged = true;
    const gap = gapKeepingCell(col, fixedSide(drag.originalSpan, drag.edge));
    if (gap !== drag.currentGap) {
      drag.currentGap = gap;
      this.host.scheduleRender();
    }
  }

  /** The span being dragged, for the bracket drawing and the content width. */
  draggedSpan(): DraggedSpan | null {
    const edgeDrag = this.repeatEdgeDrag;
    if (edgeDrag !== null) {
      const span = spanBetween(fixedSide(edgeDrag.originalSpan, edgeDrag.edge), edgeDrag.currentGap);
      return { groupId: edgeDrag.groupId, row: edgeDrag.row, span };
    }
    const drag = this.repeatCellDrag;
    if (drag === null) return null;
    if (drag.kind === 'create') {
      const startCol = Math.min(drag.anchorCol, drag.currentCol);
      return {
        groupId: null,
        row: drag.row,
        span: { startCol, endCol: Math.max(drag.anchorCol, drag.currentCol) + 1 },
      };
    }
    const span = spanBetween(fixedSide(drag.originalSpan, drag.edge), drag.currentGap);
    if (span === null) throw new Error('An inclusive repeat cell drag must retain at least its target cell');
    return { groupId: drag.groupId, row: drag.row, span };
  }

  // ---- release ----

  /** Commits the drag the owning pointer releases; false when no drag of these tools runs. */
  release(event: ToolPointer): boolean {
    if (this.repeatEdgeDrag !== null || this.repeatCellDrag !== null) {
      this.dragRepeat(event);
      this.commitRepeatDrag();
      this.repeatEdgeDrag = null;
      this.repeatCellDrag = null;
      this.buttonColsAtPress = null;
      if (this.host.activeTool === 'repeat-bracket') this.hoverRepeat(event);
      return true;
    }
    if (this.insertDrag !== null) {
      this.reachInsert(event);
      this.commitInsert(this.insertDrag);
      return true;
    }
    if (this.deleteDragRange !== null) {
      const { axis, startIndex, endIndex } = this.deleteDragRange;
      const args = { startIndex, endIndex };
      // The hovered row or column may be gone; the next move finds the new one.
      this.deleteHoverTarget = null;
      let deleted: DeletedRange = { first: 0, count: 0 };
      if (axis === 'row') {
        this.commitChartGesture('tesk.chart.deleteRows', args, (c) => {
          deleted = deleteRowRange(c, startIndex, endIndex);
        });
      } else {
        this.commitChartGesture('tesk.chart.deleteColumns', args, (c) => {
          deleted = deleteColumnRange(c, startIndex, endIndex);
        });
      }
      this.host.followDeletion(axis === 'row' ? 'rows' : 'columns', deleted.first, deleted.count);
      return true;
    }
    return false;
  }

  private commitInsert(drag: InsertDrag): void {
    const chart = this.host.chartState;
    if (chart === null) throw new Error('chart grid: an insert drag without a chart');
    const rows = drag.axis === 'row';
    const size = () => (rows ? chart.numRows : chart.numStitches);
    const before = size();
    // Dragged up (or left), the new rows (columns) open on the pointer's side of the gap line
    // and the rest of the chart stays where it is on screen.
    const shift = { x: 0, y: 0 };
    const memo: UiMemo = {
      onUndo: () => this.owner.shiftView(-shift.x, -shift.y),
      onRedo: () => this.owner.shiftView(shift.x, shift.y),
    };
    const { gapIndex, count } = drag;
    const args = { gapIndex, count };
    if (rows) this.commitChartGesture('tesk.chart.insertRow', args, (c) => insertRowsAtGap(c, gapIndex, count), memo);
    else this.commitChartGesture('tesk.chart.insertColumn', args, (c) => insertColumnsAtGap(c, gapIndex, count), memo);
    const added = size() - before;
    if (drag.dir !== -1 || drag.count < 2 || added <= 0) return;
    if (rows) shift.y = added * CELL;
    else shift.x = added * CELL;
    this.owner.shiftView(shift.x, shift.y);
  }

  private commitRepeatDrag(): void {
    const dragged = this.draggedSpan()!;
    const { row, span } = dragged;
    const edgeDrag = this.repeatEdgeDrag;
    const cellDrag = this.repeatCellDrag;
    if (cellDrag?.kind === 'create') {
      if (span === null) throw new Error('An active repeat cell drag must produce a span');
      const { startCol, endCol } = span;
      this.commitChartGesture('tesk.chart.repeatAdd', { row, startCol, endCol }, (c) =>
        addRowRepeat(c, row, startCol, endCol),
      );
      return;
    }
    const original = edgeDrag?.originalSpan ?? (cellDrag?.kind === 'adjust' ? cellDrag.originalSpan : null);
    const groupId = dragged.groupId!;
    if (sameSpan(span, original)) return;
    if (span === null) {
      this.commitChartGesture('tesk.chart.repeatClear', { groupId, row }, (c) => c.clearRowRepeat(groupId, row));
      return;
    }
    const { startCol, endCol } = span;
    this.commitChartGesture('tesk.chart.repeatSet', { groupId, row, startCol, endCol }, (c) =>
      c.setRowRepeat(groupId, row, startCol, endCol),
    );
  }

  // ---- ends ----

  /** Drops every drag without committing (hovers stay). */
  abort(): void {
    this.insertDrag = null;
    this.deleteDragRange = null;
    this.repeatEdgeDrag = null;
    this.repeatCellDrag = null;
    this.buttonColsAtPress = null;
  }

  /** The pointer left the canvas: the insert and delete hovers go. Answers whether any did. */
  clearHovers(): boolean {
    const had = this.insertHoverGap !== null || this.deleteHoverTarget !== null;
    this.insertHoverGap = null;
    this.deleteHoverTarget = null;
    return had;
  }

  toolChanged(tool: string): void {
    if (tool !== 'insert-row' && tool !== 'insert-col') this.insertHoverGap = null;
    this.deleteHoverTarget = null;
  }
}
