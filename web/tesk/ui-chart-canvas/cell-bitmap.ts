// The cell layer as one pixel per cell, for views where a cell is only a few device pixels:
// cell colours, the no-stitch tint, problem mark fills and the repeat ghost, composited as the
// detailed layer composites them. Built from the chart when it or the marks change, then drawn
// scaled without smoothing; a cell that covers whole device pixels comes out in exactly the
// colour the detailed layer fills it with. Pixels are packed RGBA words (ImageData's byte
// order on a little-endian machine), and rows can be rebuilt alone after a stroke.
// Each pixel also keeps which yarn coloured it, so a yarn's new colour is written into its
// pixels (and over them its marks) without reading the chart again; rows with repeat ghost
// copies, which blend other cells in, are painted again whole.
import {
  EMPTY_CELL,
  resolvedStitchWidth,
  type ProblemSeverity,
  type ChartCell,
  type RepeatAnalysis,
  type StitchCell,
  type StitchDefinition,
} from '../chart-model/api.ts';
import { CellMarks, MARK_SEVERITIES, cellMarkKey, markedColumnsOf } from '../chart-problems/api.ts';
import type { PaintChart } from './cell-painter.ts';
import {
  GHOST_ALPHA,
  markFillRgba,
  NO_STITCH_RGBA,
  over,
  packRgba,
  unpackRgba,
  type YarnColors,
} from './cell-colors.ts';

/** A chart that offers its rows' lists is read through them: a whole chart's rows are painted
 *  again after a fill or an import. */
export type BitmapChart = PaintChart & { readonly cells?: readonly (readonly ChartCell[])[] };

export interface CellBitmap {
  readonly width: number;
  readonly height: number;
  /** RGBA rows top to bottom: image row y is chart row height - 1 - y. */
  readonly data: Uint8ClampedArray<ArrayBuffer>;
  /** Per pixel: 1 + the slot of the yarn of its own cell, 0 where no yarn colours it. */
  readonly yarnSlots: Uint16Array;
  /** Per pixel: the mark drawn over it (MARK_CODES), 0 for none. */
  readonly markCodes: Uint8Array;
  /** Per chart row: 1 where the repeat ghost draws copies into it. */
  readonly ghostRows: Uint8Array;
  /** Yarn ids by slot, and each yarn's colour as painted. */
  readonly slots: YarnSlots;
}

/** The yarns a bitmap's pixels name, and the colour each was painted in. */
export class YarnSlots {
  private readonly ids: string[] = [];
  private readonly slotOf = new Map<string, number>();
  readonly painted = new Map<string, number>();

  slot(id: string): number {
    let slot = this.slotOf.get(id);
    if (slot === undefined) {
      if (this.ids.length >= 0xfffe) return -1;
      slot = this.ids.length;
      this.ids.push(id);
      this.slotOf.set(id, slot);
    }
    return slot;
  }

  idOf(slot: number): string | undefined {
    return this.ids[slot];
  }

  get count(): number {
    return this.ids.length;
  }
}

/** A pixel's mark code is the problem marks' own: 1 + the index of its severity here. */
const MARK_CODES = MARK_SEVERITIES;

/** Marks past a row's end are drawn this far at most. */
const MARK_OVERFLOW_LIMIT = 1000;

export interface BitmapInputs {
  readonly chart: BitmapChart;
  readonly yarns: YarnColors;
  readonly marks: ReadonlyMap<number, ProblemSeverity>;
  readonly markKey: (row: number, col: number) => number;
  /** The repeat analysis when the ghost is drawn, else null. */
  readonly ghost: RepeatAnalysis | null;
  /** Columns of the picture (the content's columns). */
  readonly width: number;
}

/** Packed colours of one build: a yarn's and a stitch width's lookups happen once per id. */
class RowPainter {
  private readonly yarnWords = new Map<string, number>();
  private readonly widths = new Map<string, number>();
  private readonly stitches = new Map<StitchCell, { word: number; width: number; slot: number }>();
  private readonly noStitch = packRgba(NO_STITCH_RGBA);
  /** One row's own colours and yarn slots, [0, C); reused from row to row. */
  private own: Uint32Array;
  private ownSlots: Uint16Array;
  private columns: ReadonlyMap<number, readonly number[]> | undefined;
  /** Mixed words by mark code, then by the word under the mark. */
  private readonly marked = Array.from({ length: MARK_SEVERITIES.length + 1 }, () => new Map<number, number>());

  constructor(
    private readonly inputs: BitmapInputs,
    private readonly library: ReadonlyMap<string, StitchDefinition>,
    private readonly slots: YarnSlots,
  ) {
    this.own = new Uint32Array(Math.max(inputs.width, inputs.chart.numStitches));
    this.ownSlots = new Uint16Array(this.own.length);
  }

  /** The marked columns of each row that has marks, taken from the marks once per build. */
  private markedColumns(): ReadonlyMap<number, readonly number[]> {
    return (this.columns ??= markedColumnsOf(this.inputs.marks).rows);
  }

  /** A stitch cell's colour, width and yarn slot; a chart shares one object among equal cells. */
  private stitch(cell: StitchCell): { word: number; width: number; slot: number } {
    let known = this.stitches.get(cell);
    if (known === undefined) {
      const slot = this.slots.slot(cell.yarnId) + 1;
      known = { word: this.yarn(cell.yarnId), width: this.stitchWidth(cell.stitchId), slot };
      this.stitches.set(cell, known);
    }
    return known;
  }

  yarn(id: string): number {
    let word = this.yarnWords.get(id);
    if (word === undefined) {
      this.yarnWords.set(id, (word = packRgba(this.inputs.yarns.rgba(id))));
      this.slots.painted.set(id, word);
    }
    return word;
  }

  private stitchWidth(id: string): number {
    let width = this.widths.get(id);
    if (width === undefined) this.widths.set(id, (width = resolvedStitchWidth(id, this.library)));
    return width;
  }

  /** A row's codes when the marks are problem marks keyed as they key them (undefined for a
   *  row without marks), else null: the marks are then read key by key. */
  private codesOf(row: number): Uint8Array | undefined | null {
    const { marks, markKey } = this.inputs;
    return marks instanceof CellMarks && markKey === cellMarkKey ? marks.rowCodes(row) : null;
  }

  /** The marks of a row from its codes: each marked cell's colour with the mark over it, and
   *  past the row's cells the run of marks that starts at its end. */
  private paintCodes(codes: Uint8Array, C: number, width: number, picture: Uint32Array, markCodes: Uint8Array): void {
    const end = Math.min(codes.length, C, width);
    for (let col = 0; col < end; col++) {
      const code = codes[col]!;
      if (code === 0) continue;
      picture[col] = this.markedWord(picture[col]!, code);
      markCodes[col] = code;
    }
    for (let col = C; col < width && col < C + MARK_OVERFLOW_LIMIT && col < codes.length; col++) {
      const code = codes[col]!;
      if (code === 0) break;
      picture[col] = this.markedWord(picture[col]!, code);
    }
  }

  /** The same from marks of any other kind, read column by column. */
  private paintMarks(row: number, C: number, width: number, picture: Uint32Array, markCodes: Uint8Array): void {
    const { marks, markKey } = this.inputs;
    const marked = this.markedColumns().get(row);
    if (marked === undefined) return;
    for (const col of marked) {
      if (col >= C || col >= width) continue;
      const severity = marks.get(markKey(row, col))!;
      picture[col] = markOver(picture[col]!, severity);
      markCodes[col] = MARK_CODES.indexOf(severity) + 1;
    }
    for (let col = C; col < width && col < C + MARK_OVERFLOW_LIMIT; col++) {
      const severity = marks.get(markKey(row, col));
      if (severity === undefined) break;
      picture[col] = markOver(picture[col]!, severity);
    }
  }

  /** A pixel with a problem mark's fill over it, by mark code; a build meets few colours. */
  private markedWord(word: number, code: number): number {
    const known = this.marked[code]!;
    let mixed = known.get(word);
    if (mixed === undefined) known.set(word, (mixed = markOver(word, MARK_SEVERITIES[code - 1]!)));
    return mixed;
  }

  /** Writes chart row `row` into image row `height - 1 - row` of the bitmap. */
  paintRow(row: number, bitmap: CellBitmap): void {
    const { chart, ghost } = this.inputs;
    const C = chart.numStitches;
    const width = Math.max(1, this.inputs.width);
    const own = this.own;
    const ownSlots = this.ownSlots;
    own.fill(0);
    ownSlots.fill(0);
    const list = chart.cells?.[row];
    // Rows repeat a few shared cells: a cell like the one before it is looked at once.
    let last: ChartCell | undefined;
    let stitch: { word: number; width: number; slot: number } | null = null;
    let noStitch = false;
    for (let col = 0; col < C; col++) {
      const cell = (list !== undefined ? list[col] : chart.getCell(col, row)) ?? EMPTY_CELL;
      if (cell !== last) {
        last = cell;
        noStitch = cell.type === 'no-stitch';
        stitch = cell.type === 'stitch' ? this.stitch(cell) : null;
      }
      if (noStitch) own[col] = this.noStitch;
      else if (stitch !== null) {
        const { word, width: span, slot } = stitch;
        if (span === 1) {
          own[col] = word;
          ownSlots[col] = slot;
        } else {
          own.fill(word, col, Math.min(own.length, col + span));
          ownSlots.fill(slot, col, Math.min(own.length, col + span));
        }
      }
    }
    const base = (chart.numRows - 1 - row) * width;
    const picture = new Uint32Array(bitmap.data.buffer, base * 4, width);
    const slots = bitmap.yarnSlots.subarray(base, base + width);
    const markCodes = bitmap.markCodes.subarray(base, base + width);
    picture.fill(0);
    picture.set(own.subarray(0, Math.min(C, width)));
    slots.fill(0);
    slots.set(ownSlots.subarray(0, Math.min(C, width)));
    markCodes.fill(0);
    const codes = this.codesOf(row);
    if (codes !== null) {
      if (codes !== undefined) this.paintCodes(codes, C, width, picture, markCodes);
    } else this.paintMarks(row, C, width, picture, markCodes);
    const span = ghost?.spans[row];
    bitmap.ghostRows[row] = 0;
    if (ghost === null || span === undefined) return;
    const m = span.endCol - span.startCol;
    if (m <= 0) return;
    bitmap.ghostRows[row] = 1;
    const M = ghost.multiplier;
    const copy = (from: number, to: number, shift: number) => {
      for (let col = from; col < to; col++) {
        const target = col + shift;
        if (target >= 0 && target < width && own[col] !== 0) {
          picture[target] = packRgba(over(unpackRgba(picture[target]!), unpackRgba(own[col]!), GHOST_ALPHA));
        }
      }
    };
    for (let f = 1; f < M; f++) copy(span.startCol, span.endCol, m * f);
    copy(span.endCol, chart.getRowWidth(row), m * (M - 1));
  }
}

function markOver(dst: number, severity: ProblemSeverity): number {
  return packRgba(over(unpackRgba(dst), markFillRgba(severity)));
}

/** A bitmap of the inputs' shape with no row painted yet: every pixel transparent. */
export function emptyCellBitmap(inputs: BitmapInputs): CellBitmap {
  const R = inputs.chart.numRows;
  const width = Math.max(1, inputs.width);
  return {
    width,
    height: R,
    data: new Uint8ClampedArray(width * R * 4),
    yarnSlots: new Uint16Array(width * R),
    markCodes: new Uint8Array(width * R),
    ghostRows: new Uint8Array(R),
    slots: new YarnSlots(),
  };
}

export function buildCellBitmap(inputs: BitmapInputs): CellBitmap {
  const bitmap = emptyCellBitmap(inputs);
  const painter = new RowPainter(inputs, inputs.chart.stitchLibrary, bitmap.slots);
  for (let row = 0; row < bitmap.height; row++) painter.paintRow(row, bitmap);
  return bitmap;
}

function checkShape(bitmap: CellBitmap, inputs: BitmapInputs): void {
  if (bitmap.width !== Math.max(1, inputs.width) || bitmap.height !== inputs.chart.numRows) {
    throw new Error('cell bitmap: repainted rows need a bitmap of the same size');
  }
}

/**
 * Brings a bitmap built from the same inputs' shape (width and rows) up to date: yarns whose
 * colour changed are recoloured everywhere, then the given chart rows are painted again.
 * Answers whether every row may have changed (a recolour).
 */
export function repaintBitmapRows(bitmap: CellBitmap, inputs: BitmapInputs, rows: Iterable<number>): boolean {
  return repaintBitmapRowsUntil(bitmap, inputs, [...rows], Number.POSITIVE_INFINITY).recolored;
}

/** Rows painted between two looks at the clock. */
const ROWS_PER_CLOCK_READ = 8;

/**
 * repaintBitmapRows within a time: the rows are painted in the order given until the clock
 * (performance.now()) passes `deadline`, at least ROWS_PER_CLOCK_READ of them. Answers whether every row may
 * have changed (a recolour) and how many of the rows, from the first, it painted.
 */
export function repaintBitmapRowsUntil(
  bitmap: CellBitmap,
  inputs: BitmapInputs,
  rows: readonly number[],
  deadline: number,
): { recolored: boolean; painted: number } {
  checkShape(bitmap, inputs);
  const recolored = recolorBitmap(bitmap, inputs, recoloredYarns(bitmap, inputs.yarns));
  const painter = new RowPainter(inputs, inputs.chart.stitchLibrary, bitmap.slots);
  let painted = 0;
  while (painted < rows.length) {
    const row = rows[painted++]!;
    if (row >= 0 && row < bitmap.height) painter.paintRow(row, bitmap);
    if (painted % ROWS_PER_CLOCK_READ === 0 && performance.now() > deadline) break;
  }
  return { recolored, painted };
}

function paintRows(bitmap: CellBitmap, inputs: BitmapInputs, rows: Iterable<number>): void {
  const painter = new RowPainter(inputs, inputs.chart.stitchLibrary, bitmap.slots);
  for (const row of rows) if (row >= 0 && row < bitmap.height) painter.paintRow(row, bitmap);
}

/** The yarns whose colour now differs from the colour the bitmap painted them in. */
function recoloredYarns(bitmap: CellBitmap, yarns: YarnColors): string[] {
  const changed: string[] = [];
  for (const [id, word] of bitmap.slots.painted) if (packRgba(yarns.rgba(id)) !== word) changed.push(id);
  return changed;
}

/**
 * Writes the yarns' current colours into the pixels they coloured, with each pixel's mark
 * over it; rows the ghost draws into are painted again. Answers false when there was nothing
 * to change.
 */
function recolorBitmap(bitmap: CellBitmap, inputs: BitmapInputs, yarnIds: readonly string[]): boolean {
  if (yarnIds.length === 0) return false;
  const { slots } = bitmap;
  // The new word by (slot + 1) * 4 + mark code; 0 where the pixel keeps its colour (no yarn
  // is painted as word 0, which is transparent). One lookup a pixel.
  const count = slots.count;
  const words = new Uint32Array((count + 1) * 4);
  for (const id of yarnIds) {
    const slot = slots.slot(id);
    if (slot < 0 || slot >= count) continue;
    const word = packRgba(inputs.yarns.rgba(id));
    words[(slot + 1) * 4] = word;
    MARK_CODES.forEach((severity, i) => (words[(slot + 1) * 4 + i + 1] = markOver(word, severity)));
    slots.painted.set(id, word);
  }
  const pixels = new Uint32Array(bitmap.data.buffer);
  const { yarnSlots, markCodes } = bitmap;
  for (let i = 0; i < pixels.length; i++) {
    const word = words[(yarnSlots[i]! << 2) | markCodes[i]!]!;
    if (word !== 0) pixels[i] = word;
  }
  const ghostRows: number[] = [];
  for (let row = 0; row < bitmap.height; row++) if (bitmap.ghostRows[row] === 1) ghostRows.push(row);
  paintRows(bitmap, inputs, ghostRows);
  return true;
}
