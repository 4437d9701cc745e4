// The detailed cell layer: the cells in view filled by colour, their symbols (or texts) in
// ink, problem marks and the repeat ghost. Draw calls are batched: one fill per colour, one
// stroke or fill per symbol path and ink (each cell's copy placed into one combined path), so
// the cost follows the number of colours and symbols in use, not the cells.
import {
  EMPTY_CELL,
  resolveStitch,
  type ChartCell,
  type ProblemSeverity,
  type RepeatAnalysis,
  type StitchDefinition,
} from '../chart-model/api.ts';
import type { SymbolCache, SymbolStyle } from '../stitch-symbols/api.ts';
import { inkFor, markFill, markStroke, NO_STITCH_FILL, type YarnColors } from './cell-colors.ts';
import { GHOST_ALPHA } from './cell-bitmap.ts';
import { CELL, MARGIN, type CellRange } from './view-math.ts';

/** Cable ids are at most 8 + 8 wide: a stitch starting this far left of the view can reach it. */
const WIDEST_STITCH = 16;
const SYMBOL_SCALE = CELL / 100;
const SYMBOL_LINE = 8 * SYMBOL_SCALE;

export interface PaintChart {
  readonly numRows: number;
  readonly numStitches: number;
  readonly stitchLibrary: ReadonlyMap<string, StitchDefinition>;
  getCell(col: number, row: number): ChartCell;
  getRowWidth(row: number): number;
}

export interface PaintInputs {
  readonly chart: PaintChart;
  readonly yarns: YarnColors;
  readonly marks: ReadonlyMap<number, ProblemSeverity>;
  readonly markKey: (row: number, col: number) => number;
  readonly ghost: RepeatAnalysis | null;
  readonly textMode: boolean;
  readonly style: SymbolStyle;
  readonly symbols: SymbolCache;
  readonly compiled: (d: string) => Path2D;
  /** Stitch definitions by id for this chart revision (unknown ids map to null). */
  readonly definitions: Map<string, StitchDefinition | null>;
}

interface TextItem {
  text: string;
  font: string;
  color: string;
  x: number;
  y: number;
}

/** Fills by colour, symbol paths by ink, and texts, collected then drawn together. */
class CellBatch {
  readonly fills = new Map<string, Path2D>();
  /** Ink to every stroked (or filled) symbol path of that ink, placed. */
  readonly strokes = new Map<string, Path2D>();
  readonly shapes = new Map<string, Path2D>();
  readonly texts: TextItem[] = [];
  private readonly place = { a: SYMBOL_SCALE, b: 0, c: 0, d: SYMBOL_SCALE, e: 0, f: 0 };

  rect(color: string, x: number, y: number, w: number, h: number): void {
    let path = this.fills.get(color);
    if (path === undefined) this.fills.set(color, (path = new Path2D()));
    path.rect(x, y, w, h);
  }

  symbolPath(ink: string, fill: boolean, path: Path2D, x: number, y: number): void {
    const table = fill ? this.shapes : this.strokes;
    let combined = table.get(ink);
    if (combined === undefined) table.set(ink, (combined = new Path2D()));
    this.place.e = x;
    this.place.f = y;
    combined.addPath(path, this.place);
  }

  draw(ctx: CanvasRenderingContext2D): void {
    for (const [color, path] of this.fills) {
      ctx.fillStyle = color;
      ctx.fill(path);
    }
    ctx.lineWidth = SYMBOL_LINE;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    for (const [ink, path] of this.strokes) {
      ctx.strokeStyle = ink;
      ctx.stroke(path);
    }
    for (const [ink, path] of this.shapes) {
      ctx.fillStyle = ink;
      ctx.fill(path);
    }
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    for (const item of this.texts) {
      ctx.font = item.font;
      ctx.fillStyle = item.color;
      ctx.fillText(item.text, item.x, item.y);
    }
  }
}

function textModeFont(length: number): string {
  const size = length <= 2 ? 10.8 : length <= 4 ? 8.4 : 6.72;
  return `600 ${size}px system-ui, sans-serif`;
}
const SYMBOL_TEXT_FONT = '14.4px monospace';
const WIDE_ABBREVIATION_FONT = '9.6px monospace';

export class CellPainter {
  constructor(private readonly inputs: PaintInputs) {}

  private definition(id: string): StitchDefinition | null {
    const known = this.inputs.definitions.get(id);
    if (known !== undefined) return known;
    const found = resolveStitch(id, this.inputs.chart.stitchLibrary) ?? null;
    this.inputs.definitions.set(id, found);
    return found;
  }

  /** One cell (the stitch's head) at world (x, y); continuation cells draw nothing. */
  private cell(batch: CellBatch, cell: ChartCell, x: number, y: number): void {
    if (cell.type === 'no-stitch') {
      batch.rect(NO_STITCH_FILL, x, y, CELL, CELL);
      return;
    }
    if (cell.type !== 'stitch') return;
    const { yarns, textMode, style } = this.inputs;
    const definition = this.definition(cell.stitchId);
    const width = definition?.width ?? 1;
    const color = yarns.color(cell.yarnId);
    batch.rect(color ?? '#ff00ff', x, y, width * CELL, CELL);
    if (definition === null) return;
    const ink = inkFor(color);
    const centreX = x + (width * CELL) / 2;
    const centreY = y + CELL / 2;
    if (textMode) {
      const text = definition.abbreviation || definition.id;
      batch.texts.push({ text, font: textModeFont(text.length), color: ink, x: centreX, y: centreY });
      return;
    }
    const symbol = this.inputs.symbols.lookup(cell.stitchId, style);
    if (symbol !== undefined) {
      for (const path of symbol.paths) batch.symbolPath(ink, path.fill === true, this.inputs.compiled(path.d), x, y);
    } else if (definition.symbol) {
      batch.texts.push({ text: definition.symbol, font: SYMBOL_TEXT_FONT, color: ink, x: centreX, y: centreY });
    } else if (width > 1 && definition.abbreviation) {
      batch.texts.push({
        text: definition.abbreviation,
        font: WIDE_ABBREVIATION_FONT,
        color: ink,
        x: centreX,
        y: centreY,
      });
    }
  }

  /** Cells [from, to) of a row, shifted right by `shift` cells, where they meet [c0, c1). */
  private run(batch: CellBatch, row: number, from: number, to: number, shift: number, c0: number, c1: number): void {
    const { chart } = this.inputs;
    const y = MARGIN + CELL * (chart.numRows - 1 - row);
    const start = Math.max(from, c0 - shift - WIDEST_STITCH);
    const end = Math.min(to, c1 - shift);
    for (let col = start; col < end; col++) {
      const cell = chart.getCell(col, row) ?? EMPTY_CELL;
      this.cell(batch, cell, MARGIN + CELL * (col + shift), y);
    }
  }

  paint(ctx: CanvasRenderingContext2D, visible: CellRange): void {
    const { chart, marks, markKey, ghost } = this.inputs;
    const C = chart.numStitches;
    const { row0, row1 } = visible;
    // The visible columns of the content, which marks and the ghost extend past the chart.
    const c0 = visible.col0;
    const c1 = visible.col1;
    const cells = new CellBatch();
    for (let row = row0; row < row1; row++) this.run(cells, row, 0, C, 0, c0, c1);
    cells.draw(ctx);

    if (marks.size > 0) {
      const fills = new Map<ProblemSeverity, Path2D>();
      const crosses = new Map<ProblemSeverity, Path2D>();
      const mark = (row: number, col: number) => {
        const severity = marks.get(markKey(row, col));
        if (severity === undefined) return false;
        const x = MARGIN + CELL * col;
        const y = MARGIN + CELL * (chart.numRows - 1 - row);
        if (!fills.has(severity)) fills.set(severity, new Path2D());
        if (!crosses.has(severity)) crosses.set(severity, new Path2D());
        fills.get(severity)!.rect(x, y, CELL, CELL);
        const cross = crosses.get(severity)!;
        cross.moveTo(x + 4, y + 4);
        cross.lineTo(x + CELL - 4, y + CELL - 4);
        cross.moveTo(x + CELL - 4, y + 4);
        cross.lineTo(x + 4, y + CELL - 4);
        return true;
      };
      for (let row = row0; row < row1; row++) {
        for (let col = c0; col < Math.min(C, c1); col++) mark(row, col);
        // Past the chart's edge, marks run on from column C while they hold.
        for (let col = C; col < c1 && marks.has(markKey(row, col)); col++) if (col >= c0) mark(row, col);
      }
      ctx.lineWidth = 2;
      ctx.lineCap = 'butt';
      for (const [severity, path] of fills) {
        ctx.fillStyle = markFill(severity);
        ctx.fill(path);
        ctx.strokeStyle = markStroke(severity);
        ctx.stroke(crosses.get(severity)!);
      }
    }

    if (ghost !== null) {
      const copies = new CellBatch();
      for (let row = row0; row < row1; row++) {
        const span = ghost.spans[row];
        if (span === undefined) continue;
        const m = span.endCol - span.startCol;
        if (m <= 0) continue;
        const M = ghost.multiplier;
        for (let f = 1; f < M; f++) this.run(copies, row, span.startCol, span.endCol, m * f, c0, c1);
        this.run(copies, row, span.endCol, chart.getRowWidth(row), m * (M - 1), c0, c1);
      }
      ctx.save();
      ctx.globalAlpha = GHOST_ALPHA;
      copies.draw(ctx);
      ctx.restore();
    }
  }
}
