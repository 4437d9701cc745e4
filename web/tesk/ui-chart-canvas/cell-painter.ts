// The detailed cell layer: the cells in view filled by colour, their symbols (or texts) in
// ink, problem marks and the repeat ghost. Where cells are small and many, each cell is one
// copy of a sprite (the stitch drawn once per stitch, colour and cell size) into a pixel
// layer the size of the backing store, which is then drawn in one call: a frame's cost
// follows the pixels, not the canvas calls. Larger cells are few, and each is drawn by its
// own calls. Both give a cell covering whole device pixels the same picture, except that the
// ghost's copies are one layer at 0.3 on the fast path (a symbol is not blended twice).
import {
  EMPTY_CELL,
  resolveStitch,
  type ChartCell,
  type ProblemSeverity,
  type RepeatAnalysis,
  type StitchDefinition,
} from '../chart-model/api.ts';
import type { SymbolCache, SymbolPath, SymbolStyle } from '../stitch-symbols/api.ts';
import {
  GHOST_ALPHA,
  inkFor,
  markFill,
  markStroke,
  NO_STITCH_FILL,
  NO_STITCH_RGBA,
  packRgba,
  type YarnColors,
} from './cell-colors.ts';
import { PixelLayer, SpriteCache, type Sprite } from './cell-sprites.ts';
import { CELL, MARGIN, type CellRange } from './view-math.ts';

/** Cable ids are at most 8 + 8 wide: a stitch starting this far left of the view can reach it. */
const WIDEST_STITCH = 16;
const SYMBOL_SCALE = CELL / 100;
const SYMBOL_LINE = 8 * SYMBOL_SCALE;
/** From this many device pixels per cell, cells are few: drawn as paths, they need no sprites
 *  as large as themselves. */
export const PATH_CELL_PX = 128;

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

/** The backing store's pixels and the world's place on them, for the pixel path. */
export interface PixelTarget {
  /** Device pixels per world unit, and the world origin's device position (whole pixels). */
  readonly scale: number;
  readonly tx: number;
  readonly ty: number;
  /** The backing store's pixels being drawn (all of them, or a box drawn again). */
  readonly area: { readonly x0: number; readonly y0: number; readonly x1: number; readonly y1: number };
  /** Where the context keeps view pixel (x, y): at (x + dx, y + dy). */
  readonly shift: { readonly dx: number; readonly dy: number };
  /** From this many device pixels per cell, cells are drawn as paths. */
  readonly pathsFromPx: number;
  readonly cells: PixelLayer;
  readonly ghost: PixelLayer;
  readonly sprites: SpriteCache;
}

/** How one stitch is drawn: its fill over its width, then its symbol paths or a text in ink. */
interface StitchLook {
  readonly width: number;
  readonly fill: string;
  readonly ink: string;
  readonly paths: readonly SymbolPath[];
  readonly text: { readonly text: string; readonly font: string } | null;
}

function textModeFont(length: number): string {
  const size = length <= 2 ? 10.8 : length <= 4 ? 8.4 : 6.72;
  return `600 ${size}px system-ui, sans-serif`;
}
const SYMBOL_TEXT_FONT = '14.4px monospace';
const WIDE_ABBREVIATION_FONT = '9.6px monospace';
const NO_STITCH_WORD = packRgba(NO_STITCH_RGBA);

/** Draws one stitch's symbol or text with its corner at world (0, 0) of the context's
 *  transform: scaled by 0.24, each path stroked (or filled) in ink, as the stitch's own call. */
function drawLook(ctx: CanvasRenderingContext2D, look: StitchLook, compiled: (d: string) => Path2D): void {
  if (look.paths.length > 0) {
    ctx.save();
    ctx.scale(SYMBOL_SCALE, SYMBOL_SCALE);
    ctx.lineWidth = SYMBOL_LINE / SYMBOL_SCALE;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    ctx.strokeStyle = look.ink;
    ctx.fillStyle = look.ink;
    for (const path of look.paths) {
      if (path.fill === true) ctx.fill(compiled(path.d));
      else ctx.stroke(compiled(path.d));
    }
    ctx.restore();
  }
  if (look.text !== null) {
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.font = look.text.font;
    ctx.fillStyle = look.ink;
    ctx.fillText(look.text.text, (look.width * CELL) / 2, CELL / 2);
  }
}

export class CellPainter {
  /** This paint's sprites by cell: a chart shares one cell object among equal cells. */
  private readonly spriteOf = new Map<ChartCell, Sprite>();

  constructor(private readonly inputs: PaintInputs) {}

  private definition(id: string): StitchDefinition | null {
    const known = this.inputs.definitions.get(id);
    if (known !== undefined) return known;
    const found = resolveStitch(id, this.inputs.chart.stitchLibrary) ?? null;
    this.inputs.definitions.set(id, found);
    return found;
  }

  /** The look of a stitch cell; an unknown stitch is its colour one cell wide. */
  private look(cell: { stitchId: string; yarnId: string }): StitchLook {
    const { yarns, textMode, style } = this.inputs;
    const definition = this.definition(cell.stitchId);
    const color = yarns.color(cell.yarnId);
    const fill = color ?? '#ff00ff';
    const ink = inkFor(color);
    const width = definition?.width ?? 1;
    const plain = { width, fill, ink, paths: [], text: null };
    if (definition === null) return plain;
    if (textMode) {
      const text = definition.abbreviation || definition.id;
      return { ...plain, text: { text, font: textModeFont(text.length) } };
    }
    const symbol = this.inputs.symbols.lookup(cell.stitchId, style);
    if (symbol !== undefined) return { ...plain, paths: symbol.paths };
    if (definition.symbol) return { ...plain, text: { text: definition.symbol, font: SYMBOL_TEXT_FONT } };
    if (width > 1 && definition.abbreviation) {
      return { ...plain, text: { text: definition.abbreviation, font: WIDE_ABBREVIATION_FONT } };
    }
    return plain;
  }

  /** A stitch's sprite at this frame's cell size. */
  private sprite(target: PixelTarget, cell: ChartCell & { stitchId: string; yarnId: string }): Sprite {
    const known = this.spriteOf.get(cell);
    if (known !== undefined) return known;
    const key = `${cell.stitchId}\n${this.inputs.yarns.fill(cell.yarnId)}`;
    const sprite = target.sprites.get(key, () => {
      const look = this.look(cell);
      const solid =
        look.paths.length === 0 && look.text === null ? packRgba(this.inputs.yarns.rgba(cell.yarnId)) : null;
      return {
        width: look.width,
        fill: look.fill,
        solid,
        // The symbol is one ink over the yarn's colour: read back once per ink.
        inkKey: `${cell.stitchId}\n${look.ink}`,
        draw: (ctx) => drawLook(ctx, look, this.inputs.compiled),
      };
    });
    this.spriteOf.set(cell, sprite);
    return sprite;
  }

  /** Cells [from, to) of a row, shifted right by `shift` cells, where they meet [c0, c1). */
  private run(
    visit: (cell: ChartCell, col: number) => void,
    row: number,
    from: number,
    to: number,
    shift: number,
    c0: number,
    c1: number,
  ): void {
    const { chart } = this.inputs;
    const start = Math.max(from, c0 - shift - WIDEST_STITCH);
    const end = Math.min(to, c1 - shift);
    for (let col = start; col < end; col++) visit(chart.getCell(col, row) ?? EMPTY_CELL, col + shift);
  }

  /** Every cell of the rows in view. */
  private eachCell(visible: CellRange, visit: (row: number, cell: ChartCell, col: number) => void): void {
    const { row0, row1, col0: c0, col1: c1 } = visible;
    for (let row = row0; row < row1; row++) {
      this.run((cell, col) => visit(row, cell, col), row, 0, this.inputs.chart.numStitches, 0, c0, c1);
    }
  }

  /** The ghost's copies of the repeated rows in view, at the columns they are drawn in. */
  private eachCopy(visible: CellRange, visit: (row: number, cell: ChartCell, col: number) => void): void {
    const { chart, ghost } = this.inputs;
    if (ghost === null) return;
    const { row0, row1, col0: c0, col1: c1 } = visible;
    for (let row = row0; row < row1; row++) {
      const span = ghost.spans[row];
      if (span === undefined) continue;
      const m = span.endCol - span.startCol;
      if (m <= 0) continue;
      const M = ghost.multiplier;
      const copy = (cell: ChartCell, col: number) => visit(row, cell, col);
      for (let f = 1; f < M; f++) this.run(copy, row, span.startCol, span.endCol, m * f, c0, c1);
      this.run(copy, row, span.endCol, chart.getRowWidth(row), m * (M - 1), c0, c1);
    }
  }

  /** The marked cells in view: the chart's columns, then on past its edge while marks hold. */
  private eachMark(visible: CellRange, mark: (row: number, col: number, severity: ProblemSeverity) => void): void {
    const { chart, marks, markKey } = this.inputs;
    if (marks.size === 0) return;
    const C = chart.numStitches;
    const { row0, row1, col0: c0, col1: c1 } = visible;
    for (let row = row0; row < row1; row++) {
      for (let col = c0; col < Math.min(C, c1); col++) {
        const severity = marks.get(markKey(row, col));
        if (severity !== undefined) mark(row, col, severity);
      }
      for (let col = C; col < c1; col++) {
        const severity = marks.get(markKey(row, col));
        if (severity === undefined) break;
        if (col >= c0) mark(row, col, severity);
      }
    }
  }

  paint(ctx: CanvasRenderingContext2D, visible: CellRange, pixels: PixelTarget | null): void {
    if (pixels !== null && CELL * pixels.scale < pixels.pathsFromPx) this.paintPixels(ctx, visible, pixels);
    else this.paintPaths(ctx, visible);
  }

  /** Each cell by its own calls: few cells, drawn as the stitch's own artwork is drawn. */
  private paintPaths(ctx: CanvasRenderingContext2D, visible: CellRange): void {
    const { chart, compiled } = this.inputs;
    const rowY = (row: number) => MARGIN + CELL * (chart.numRows - 1 - row);
    const draw = (row: number, cell: ChartCell, col: number) => {
      const x = MARGIN + CELL * col;
      const y = rowY(row);
      if (cell.type === 'no-stitch') {
        ctx.fillStyle = NO_STITCH_FILL;
        ctx.fillRect(x, y, CELL, CELL);
        return;
      }
      if (cell.type !== 'stitch') return;
      const look = this.look(cell);
      ctx.fillStyle = look.fill;
      ctx.fillRect(x, y, look.width * CELL, CELL);
      ctx.save();
      ctx.translate(x, y);
      drawLook(ctx, look, compiled);
      ctx.restore();
    };
    this.eachCell(visible, draw);
    ctx.lineWidth = 2;
    ctx.lineCap = 'butt';
    this.eachMark(visible, (row, col, severity) => {
      const x = MARGIN + CELL * col;
      const y = rowY(row);
      ctx.fillStyle = markFill(severity);
      ctx.fillRect(x, y, CELL, CELL);
      ctx.strokeStyle = markStroke(severity);
      ctx.beginPath();
      ctx.moveTo(x + 4, y + 4);
      ctx.lineTo(x + CELL - 4, y + CELL - 4);
      ctx.moveTo(x + CELL - 4, y + 4);
      ctx.lineTo(x + 4, y + CELL - 4);
      ctx.stroke();
    });
    ctx.save();
    ctx.globalAlpha = GHOST_ALPHA;
    this.eachCopy(visible, draw);
    ctx.restore();
  }

  private paintPixels(ctx: CanvasRenderingContext2D, visible: CellRange, target: PixelTarget): void {
    const { chart } = this.inputs;
    const { scale, tx, ty } = target;
    const R = chart.numRows;
    // Cell edges on whole device pixels: neighbours meet without seams or overlaps.
    const x = (col: number) => tx + Math.round(scale * (MARGIN + CELL * col));
    const y = (row: number) => ty + Math.round(scale * (MARGIN + CELL * (R - 1 - row)));
    const place = (layer: PixelLayer) => (row: number, cell: ChartCell, col: number) => {
      if (cell.type === 'no-stitch') {
        layer.fill(NO_STITCH_WORD, x(col), y(row), x(col + 1), y(row - 1));
        return;
      }
      if (cell.type !== 'stitch') return;
      const sprite = this.sprite(target, cell);
      layer.put(sprite, x(col), y(row), x(col + sprite.cells), y(row - 1));
    };
    target.sprites.begin(scale, this.inputs.textMode ? 'text' : this.inputs.style);
    target.cells.begin(target.area);
    this.eachCell(visible, place(target.cells));
    if (this.inputs.ghost !== null) this.eachCopy(visible, place(target.ghost.begin(target.area)));
    this.eachMark(visible, (row, col, severity) => {
      const mark = target.sprites.get(`\n${severity}`, () => ({
        width: 1,
        fill: markFill(severity),
        solid: null,
        draw: (sprite) => {
          sprite.lineWidth = 2;
          sprite.lineCap = 'butt';
          sprite.strokeStyle = markStroke(severity);
          sprite.beginPath();
          sprite.moveTo(4, 4);
          sprite.lineTo(CELL - 4, CELL - 4);
          sprite.moveTo(CELL - 4, 4);
          sprite.lineTo(4, CELL - 4);
          sprite.stroke();
        },
      }));
      target.cells.blend(mark, x(col), y(row), x(col + 1), y(row - 1));
    });
    target.cells.drawTo(ctx, 1, target.shift);
    if (this.inputs.ghost !== null) target.ghost.drawTo(ctx, GHOST_ALPHA, target.shift);
  }
}
