// The region operations the selection commands call (fill, reverse, flip, shift, replace,
// rotate, fill with a pattern) on the selection, the whole chart or the stamp clipboard. Each
// reads the scope's cells, transforms them and commits the change as one undo entry through
// the selection (whose marquee and view follow); on the clipboard it changes the clipboard and
// makes no entry. No page: it runs in Node on a real chart and history.
import {
  clearRegion,
  extractRegion,
  fillRegionWithStitch,
  mergeByAffect,
  recolorRegion,
  regionToWrites,
  replaceStitchInRegion,
  replaceYarnInRegion,
  reverseColumns,
  reverseRows,
  rotateRegion,
  rotateRegionWithAffect,
  shiftRegion,
  singleWidthRegion,
  substituteTwins,
  vacatedCellAfterRotation,
  yarnIdsInRegion,
  CHART_LIMITS,
  EMPTY_CELL,
  NO_STITCH,
  resolveStitch,
  resolvedStitchWidth,
  stitchCell,
  type Affect,
  type CellSource,
  type CellWrite,
  type ChartCell,
  type Rect,
  type Region,
  type RowWrite,
  type TransformResult,
} from '../chart-model/api.ts';
import { tilePattern, type StitchPattern } from '../stitch-patterns/api.ts';
import type { TeskUserPrefs } from '../store-user-prefs/api.ts';
import type { CanvasSelection, SelectionScope, ShiftAxis } from './selection-controller.ts';
import { FillRuns } from './fill-runs.ts';
import { regionCellResolver, traceAttachments } from './selection-geometry.ts';

type Transform = (cells: Region) => TransformResult | Region;

/** Why a fill changed nothing: its stitch is wider than the target's rows. */
export interface FillRefusal {
  readonly reason: 'stitch_wider';
  readonly stitchId: string;
  readonly stitchWidth: number;
  /** The target's width in cells. */
  readonly width: number;
}

function asResult(out: TransformResult | Region): TransformResult {
  if (!Array.isArray(out)) return out;
  return { cells: out, source: out.map((row, r) => row.map((_, c) => ({ col: c, row: r }))) };
}

/** The writes of a transformed region at `rect`, each cell resolved, less those whose source
 *  cell is a preserved one (a wide stitch the rectangle cuts). A null `source` means each cell
 *  came from where it stands. */
function landedWrites(
  rect: Rect,
  cells: Region,
  source: readonly (readonly CellSource[])[] | null,
  preserved: readonly { col: number; row: number }[],
  resolve: (col: number, row: number, cell: ChartCell) => CellWrite | null,
): CellWrite[] {
  const { width, height } = rect;
  // Region positions as row * width + col; a source outside the region is never preserved.
  const kept =
    preserved.length === 0 ? null : new Set(preserved.map((c) => (c.row - rect.row) * width + c.col - rect.col));
  const isKept = (col: number, row: number) =>
    kept !== null && col >= 0 && col < width && row >= 0 && row < height && kept.has(row * width + col);
  const writes: CellWrite[] = [];
  for (let r = 0; r < cells.length; r++) {
    const row = cells[r]!;
    const from = source?.[r];
    for (let c = 0; c < row.length; c++) {
      if (kept !== null) {
        const at = source === null ? { col: c, row: r } : from?.[c];
        if (at !== undefined && isKept(at.col, at.row)) continue;
      }
      const resolved = resolve(rect.col + c, rect.row + r, row[c]!);
      if (resolved !== null) writes.push(resolved);
    }
  }
  return writes;
}

/** The pen and preferences a region operation paints with. */
export interface RegionPen {
  readonly activeStitchId: string;
  readonly activeYarnId: string;
  readonly userPrefs: Pick<TeskUserPrefs, 'recordStitchUse'> | null;
  ensureActiveYarnResolved(): void;
  scheduleRender(): void;
}

export class RegionOperations {
  constructor(
    private readonly selection: CanvasSelection,
    private readonly target: RegionPen,
  ) {}

  /** Reads the scope's cells, transforms them and writes them back by affect (the clipboard:
   *  replaces its region, no undo entry). "preserve" leaves wide stitches the rectangle cuts
   *  as they are; "overwrite" reads and writes over them. */
  applyRegionOp(
    scope: SelectionScope,
    affect: Affect,
    transform: Transform,
    mode: 'preserve' | 'overwrite' = 'preserve',
  ): void {
    if (scope === 'clipboard') {
      const clipboard = this.selection.clipboard;
      if (clipboard === null) return;
      const out = asResult(transform(clipboard.region));
      const region = mergeByAffect(clipboard.region, out.cells, affect);
      const attachments =
        affect === 'colors' ? clipboard.attachments : traceAttachments(clipboard.attachments, out.source);
      this.selection.setClipboard(region, attachments);
      return;
    }
    const rect = this.selection.operationRect(scope);
    if (rect === null) return;
    const chart = this.selection.requireChart();
    const { cells, clipped } = extractRegion(
      chart.cells,
      rect,
      chart.stitchLibrary,
      mode === 'preserve' ? 'blank' : 'live',
    );
    const out = transform(cells);
    const writes = landedWrites(
      rect,
      Array.isArray(out) ? out : out.cells,
      Array.isArray(out) ? null : out.source,
      mode === 'preserve' ? clipped : [],
      regionCellResolver(affect, chart),
    );
    this.selection.commitWithViewMemo(writes);
    this.target.scheduleRender();
  }

  private hasTarget(scope: SelectionScope, kind: 'raw' | 'effective'): boolean {
    if (scope === 'clipboard') return this.selection.clipboard !== null;
    if (scope === 'chart') return this.selection.operationRect('chart') !== null;
    return kind === 'raw' ? this.selection.hasSelection() : this.selection.getEffectiveSelectionRect() !== null;
  }

  /** The palette yarn of a colour, added in its own undo entry when missing. */
  private yarnForColor(color: string): string {
    const chart = this.selection.requireChart();
    const existing = chart.yarns.find((y) => y.color === color);
    if (existing !== undefined) return existing.id;
    const history = this.selection.requireHistory();
    history.beginSnapshot();
    try {
      return chart.ensureYarnForColor(color);
    } finally {
      history.endSnapshot();
    }
  }

  private activeYarn(): string {
    this.target.ensureActiveYarnResolved();
    return this.target.activeYarnId;
  }

  /** The fill; a stitch wider than the target's rows fills nothing, and the answer says so. */
  fillSelection(scope: SelectionScope, affect: Affect, stitchId?: string, color?: string): FillRefusal | undefined {
    const chart = this.selection.requireChart();
    if (affect === 'colors') {
      if (!this.hasTarget(scope, 'effective')) return;
      const yarn = color === undefined ? this.activeYarn() : this.yarnForColor(color);
      this.applyRegionOp(scope, 'colors', (cells) => recolorRegion(cells, yarn), 'overwrite');
      return;
    }
    const id = stitchId ?? this.target.activeStitchId;
    if (id === NO_STITCH) {
      if (this.hasTarget(scope, 'effective')) this.applyRegionOp(scope, 'stitches', clearRegion, 'overwrite');
      return;
    }
    if (!this.hasTarget(scope, 'raw')) return;
    const tooWide = this.stitchWiderThanTarget(scope, id);
    if (tooWide !== undefined) return tooWide;
    const yarn = this.activeYarn();
    if (scope !== 'clipboard' && this.fillRows(scope, id, yarn)) {
      this.target.userPrefs?.recordStitchUse(id);
      return;
    }
    this.applyRegionOp(
      scope,
      'stitches',
      (cells) => fillRegionWithStitch(cells, chart.stitchLibrary, id, yarn),
      'overwrite',
    );
    this.target.userPrefs?.recordStitchUse(id);
  }

  /** The target's rows are as wide as its rectangle (the clipboard's, its first row): a stitch
   *  wider than that fits nowhere, so the fill would leave every cell as it was. */
  private stitchWiderThanTarget(scope: SelectionScope, stitchId: string): FillRefusal | undefined {
    const library = this.selection.requireChart().stitchLibrary;
    if (resolveStitch(stitchId, library) === undefined) return undefined;
    const stitchWidth = resolvedStitchWidth(stitchId, library);
    const width =
      scope === 'clipboard'
        ? (this.selection.getClipboardSize()?.cols ?? 0)
        : (this.selection.operationRect(scope)?.width ?? 0);
    return stitchWidth > width ? { reason: 'stitch_wider', stitchId, stitchWidth, width } : undefined;
  }

  /** A fill with a one-cell stitch over a rectangle of the chart that cuts no wide stitch,
   *  written as whole rows: the same cells as the region road (each in the yarn of the cell
   *  it replaces, else the pen's), without an object per cell. False when the rectangle
   *  needs that road. */
  private fillRows(scope: 'selection' | 'chart', stitchId: string, fallbackYarn: string): boolean {
    const chart = this.selection.requireChart();
    const library = chart.stitchLibrary;
    const rect = this.selection.operationRect(scope);
    if (rect === null || rect.width <= 0 || rect.height <= 0) return false;
    const { col: left, row: top, width, height } = rect;
    const right = left + width;
    if (left < 0 || top < 0 || top + height > chart.numRows || right > CHART_LIMITS.maxColumns) return false;
    if (resolveStitch(stitchId, library) === undefined || resolvedStitchWidth(stitchId, library) !== 1) return false;
    if (chart.yarns.every((y) => y.id !== fallbackYarn)) return false;
    const runs = new FillRuns(library, stitchId, fallbackYarn, (cell) => chart.shareCell(cell));
    const rows: RowWrite[] = [];
    for (let row = top; row < top + height; row++) {
      const old = chart.cells[row]!;
      if (old[right]?.type === 'continuation') return false;
      const write = runs.fillRow(row, old, left, right);
      if (write === null) return false;
      rows.push(write);
    }
    this.selection.commitRowsWithViewMemo(rows);
    this.target.scheduleRender();
    return true;
  }

  reverseSelectionColumns(scope: SelectionScope, affect: Affect): void {
    const library = this.selection.requireChart().stitchLibrary;
    this.applyRegionOp(scope, affect, (cells) => reverseColumns(cells, library));
  }

  flipSelectionSide(scope: SelectionScope): void {
    const library = this.selection.requireChart().stitchLibrary;
    this.applyRegionOp(scope, 'stitches', (cells) => substituteTwins(cells, library, 'wrongSideStitch'));
  }

  shiftSelection(scope: SelectionScope, affect: Affect, axis: ShiftAxis, amount: number): void {
    if (!Number.isInteger(amount)) throw new Error(`shiftSelection: amount must be a whole number, got ${amount}`);
    if (axis !== 'rows' && axis !== 'columns' && axis !== 'cols') {
      throw new Error(`shiftSelection: axis must be rows or columns, got ${String(axis)}`);
    }
    if (amount === 0) return;
    const library = this.selection.requireChart().stitchLibrary;
    this.applyRegionOp(scope, affect, (cells) => shiftRegion(cells, library, axis, amount));
  }

  fillSelectionWithPattern(scope: SelectionScope, pattern: StitchPattern): void {
    const chart = this.selection.requireChart();
    if (!this.hasTarget(scope, 'raw')) return;
    const yarn = this.activeYarn();
    const widthOf = (id: string) => this.selection.widthOf(chart, id);
    const tile = (cells: Region) => tilePattern(pattern, cells[0]?.length ?? 0, cells.length, yarn, widthOf);
    this.applyRegionOp(scope, 'stitches', tile, 'overwrite');
  }

  flipSelectionRows(scope: SelectionScope, affect: Affect): void {
    if (this.selection.selectionShapingRows(scope).length > 0) return;
    this.applyRegionOp(scope, affect, (cells) => reverseRows(cells));
  }

  replaceStitch(scope: SelectionScope, fromStitchId: string, toStitchId: string): void {
    const library = this.selection.requireChart().stitchLibrary;
    this.applyRegionOp(scope, 'stitches', (cells) => replaceStitchInRegion(cells, library, fromStitchId, toStitchId));
  }

  replaceColor(scope: SelectionScope, fromYarnId: string, toColor: string): void {
    const chart = this.selection.requireChart();
    if (!chart.yarns.some((y) => y.id === fromYarnId)) throw new Error(`replaceColor: unknown yarn "${fromYarnId}"`);
    if (!yarnIdsInRegion(this.selection.regionCells(scope)).includes(fromYarnId)) return;
    const to = this.yarnForColor(toColor);
    this.applyRegionOp(scope, 'colors', (cells) => replaceYarnInRegion(cells, fromYarnId, to));
  }

  rotateSelection(scope: SelectionScope, affect: Affect): void {
    const chart = this.selection.requireChart();
    const first = chart.yarns[0]?.id;
    if (first === undefined) throw new Error('rotateSelection: the chart has no yarns');
    const library = chart.stitchLibrary;
    if (scope === 'clipboard') {
      const clipboard = this.selection.clipboard;
      if (clipboard === null) return;
      const whole = { col: 0, row: 0, width: clipboard.cols, height: clipboard.rows };
      const { source } = rotateRegion(singleWidthRegion(clipboard.region, whole, library), library);
      const region = rotateRegionWithAffect(clipboard.region, library, affect, first);
      const attachments = affect === 'colors' ? clipboard.attachments : traceAttachments(clipboard.attachments, source);
      this.selection.setClipboard(region, attachments);
      return;
    }
    const rect = this.selection.operationRect(scope);
    if (rect === null) return;
    const { cells: turned, origin } = rotateRegion(singleWidthRegion(chart.cells, rect, library), library);
    const rotated: Rect = {
      col: rect.col + origin.col,
      row: rect.row + origin.row,
      width: rect.height,
      height: rect.width,
    };
    const covered = (col: number, row: number) =>
      col >= rotated.col &&
      col < rotated.col + rotated.width &&
      row >= rotated.row &&
      row < rotated.row + rotated.height;
    const vacated = regionCellResolver('both', chart);
    const landed = regionCellResolver(affect, chart);
    const writes: CellWrite[] = [];
    for (let row = rect.row; row < rect.row + rect.height; row++) {
      for (let col = rect.col; col < rect.col + rect.width; col++) {
        if (covered(col, row)) continue;
        const cell: ChartCell | null = vacatedCellAfterRotation(chart.cells, col, row, affect, first);
        const resolved = cell === null ? null : vacated(col, row, cell);
        if (resolved !== null) writes.push(resolved);
      }
    }
    for (const write of regionToWrites(rotated, turned)) {
      const resolved = landed(write.col, write.row, write.cell);
      if (resolved !== null) writes.push(resolved);
    }
    if (scope === 'chart') {
      this.selection.commitWithViewMemo(writes);
      return;
    }
    const history = this.selection.requireHistory();
    this.selection.commitMarqueeEdit(rect, rotated, this.selection.snapshot(), (memo) =>
      history.commitWrites(writes, memo),
    );
  }
}
