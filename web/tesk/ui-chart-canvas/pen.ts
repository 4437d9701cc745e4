// The canvas's pens without the page: the active stitch and yarn, and what the Stitch Pen, the
// Repeat Pen, the Color Pen and the Eraser do at one cell. Every write goes through the edit
// history, so the cells of a stroke collect into its gesture and undo as one entry.
import { NO_STITCH, resolveStitch, type ChartEditor } from '../chart-model/api.ts';
import type { TeskUserPrefs } from '../store-user-prefs/api.ts';
import type { TeskEditHistory } from '../system-edit-history/api.ts';
import type { ToolModesApi } from '../system-tesk-infrastructure/api.ts';

/** A cell of the chart's grid. */
export interface Cell {
  col: number;
  row: number;
}

/** What the pens read of their surroundings, looked up at each use. */
export interface PenContext {
  readonly chartState: ChartEditor | null;
  readonly history: TeskEditHistory | null;
  readonly toolModes: Pick<ToolModesApi, 'eraseTarget' | 'repeatX' | 'repeatY'> | null;
  readonly userPrefs: Pick<TeskUserPrefs, 'activeColor'> | null;
}

/** The stitch and yarn a pen paints with (a stroke pins them at its start). */
export interface PenInk {
  stitchId: string;
  yarnId: string;
}

export type EraseTarget = 'both' | 'stitches' | 'colors';

/** Every (c0 + iX, r0 + jY) inside cols x rows with c0 = col mod X, r0 = row mod Y. */
export function latticeCells(col: number, row: number, x: number, y: number, cols: number, rows: number): Cell[] {
  const stepX = Math.max(1, Math.floor(x));
  const stepY = Math.max(1, Math.floor(y));
  const c0 = ((col % stepX) + stepX) % stepX;
  const r0 = ((row % stepY) + stepY) % stepY;
  const cells: Cell[] = [];
  for (let r = r0; r < rows; r += stepY) for (let c = c0; c < cols; c += stepX) cells.push({ col: c, row: r });
  return cells;
}

export class Pen {
  activeStitchId = 'knit';
  activeYarnId = '';

  constructor(private readonly context: PenContext) {}

  ink(): PenInk {
    return { stitchId: this.activeStitchId, yarnId: this.activeYarnId };
  }

  /** Cells a stitch covers; an unknown stitch or no stitch covers one. */
  stitchWidth(stitchId: string): number {
    if (stitchId === NO_STITCH) return 1;
    return resolveStitch(stitchId, this.requireChart().stitchLibrary)?.width ?? 1;
  }

  /** The tool's effect at one cell; tools that paint nothing there do nothing. */
  applyAt(tool: string, col: number, row: number, ink: PenInk = this.ink()): void {
    const chart = this.requireChart();
    switch (tool) {
      case 'stitch-pen':
        this.placeStitchAt(col, row, ink);
        return;
      case 'repeat-pen': {
        const width = this.stitchWidth(ink.stitchId);
        for (const c of this.lattice({ col, row })) {
          if (c.col + width <= chart.numStitches) this.placeStitchAt(c.col, c.row, ink);
        }
        return;
      }
      case 'color-pen': {
        const anchor = this.anchorOf(col, row);
        if (anchor === null) return;
        this.write(anchor.col, row, anchor.cell.stitchId, ink.yarnId);
        return;
      }
      case 'erase':
        this.eraseAt(col, row, (this.context.toolModes?.eraseTarget as EraseTarget | undefined) ?? 'both');
        return;
      default:
        return;
    }
  }

  /** A stitch keeps the yarn of the stitch it replaces; no stitch erases the cell. */
  placeStitchAt(col: number, row: number, ink: PenInk = this.ink()): void {
    const chart = this.requireChart();
    if (ink.stitchId === NO_STITCH) {
      this.eraseAt(col, row, 'both');
      return;
    }
    if (resolveStitch(ink.stitchId, chart.stitchLibrary) === undefined)
      throw new Error(`Unknown stitch: ${ink.stitchId}`);
    const cell = chart.getCell(col, row);
    this.write(col, row, ink.stitchId, cell.type === 'stitch' ? cell.yarnId : ink.yarnId);
  }

  /** Erases the whole stitch a cell belongs to: its colour back to the first yarn, its stitch
   *  back to knit, or both (the cells become no stitch). */
  eraseAt(col: number, row: number, target: EraseTarget): void {
    const history = this.requireHistory();
    const chart = this.requireChart();
    const anchor = this.anchorOf(col, row);
    if (anchor === null) return;
    const { stitchId, yarnId } = anchor.cell;
    if (target === 'colors') {
      this.write(anchor.col, row, stitchId, chart.yarns[0]?.id ?? yarnId);
      return;
    }
    const width = this.stitchWidth(stitchId);
    for (let c = anchor.col; c < anchor.col + width; c++) {
      if (target === 'stitches') history.editCell(c, row, 'knit', yarnId);
      else history.eraseCell(c, row);
    }
  }

  /** The Repeat Pen's cells for a cell under the pointer. */
  lattice(cell: Cell): Cell[] {
    const chart = this.requireChart();
    const modes = this.context.toolModes;
    return latticeCells(cell.col, cell.row, modes?.repeatX ?? 8, modes?.repeatY ?? 8, chart.numStitches, chart.numRows);
  }

  /** Makes the palette yarn of the preferred colour the active yarn, adding it when missing
   *  (its own undo entry, before the stroke's). */
  ensureActiveYarnResolved(): void {
    const chart = this.context.chartState;
    const color = this.context.userPrefs?.activeColor;
    if (chart === null || color === undefined) return;
    const match = chart.yarns.find((yarn) => yarn.color === color);
    if (match !== undefined) {
      this.activeYarnId = match.id;
      return;
    }
    const history = this.context.history;
    if (history === null) {
      this.activeYarnId = chart.ensureYarnForColor(color);
      return;
    }
    history.beginSnapshot();
    try {
      this.activeYarnId = chart.ensureYarnForColor(color);
    } finally {
      history.endSnapshot();
    }
  }

  /** The stitch a cell belongs to (its anchor for a continuation), or null for no stitch. */
  private anchorOf(col: number, row: number): { col: number; cell: PenInk } | null {
    const chart = this.requireChart();
    const cell = chart.getCell(col, row);
    if (cell.type === 'stitch') return { col, cell };
    if (cell.type === 'continuation') {
      const anchor = chart.getCell(cell.anchorCol, row);
      if (anchor.type === 'stitch') return { col: cell.anchorCol, cell: anchor };
    }
    return null;
  }

  private write(col: number, row: number, stitchId: string, yarnId: string): void {
    const history = this.requireHistory();
    if (this.stitchWidth(stitchId) > 1) history.editCable(col, row, stitchId, yarnId);
    else history.editCell(col, row, stitchId, yarnId);
  }

  private requireHistory(): TeskEditHistory {
    if (this.context.history === null) throw new Error('History service not initialized');
    return this.context.history;
  }

  private requireChart(): ChartEditor {
    if (this.context.chartState === null) throw new Error('Chart state not initialized');
    return this.context.chartState;
  }
}
