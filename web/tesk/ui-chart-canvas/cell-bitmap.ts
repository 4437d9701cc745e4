// The cell layer as one pixel per cell, for views where a cell is only a few device pixels:
// cell colours, the no-stitch tint, problem mark fills and the repeat ghost, composited as the
// detailed layer composites them. Built from the chart when it or the marks change, then drawn
// scaled without smoothing; a cell that covers whole device pixels comes out in exactly the
// colour the detailed layer fills it with. Pixels are packed RGBA words (ImageData's byte
// order on a little-endian machine), and rows can be rebuilt alone after a stroke.
import {
  EMPTY_CELL,
  resolvedStitchWidth,
  type ProblemSeverity,
  type RepeatAnalysis,
  type StitchCell,
  type StitchDefinition,
} from '../chart-model/api.ts';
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

export type BitmapChart = PaintChart;

export interface CellBitmap {
  readonly width: number;
  readonly height: number;
  /** RGBA rows top to bottom: image row y is chart row height - 1 - y. */
  readonly data: Uint8ClampedArray<ArrayBuffer>;
}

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
  private readonly stitches = new Map<StitchCell, { word: number; width: number }>();
  private readonly noStitch = packRgba(NO_STITCH_RGBA);
  /** One row's own colours, [0, C); reused from row to row. */
  private own: Uint32Array;

  constructor(
    private readonly inputs: BitmapInputs,
    private readonly library: ReadonlyMap<string, StitchDefinition>,
  ) {
    this.own = new Uint32Array(Math.max(inputs.width, inputs.chart.numStitches));
  }

  /** A stitch cell's colour and width; a chart shares one object among equal cells. */
  private stitch(cell: StitchCell): { word: number; width: number } {
    let known = this.stitches.get(cell);
    if (known === undefined) {
      known = { word: this.yarn(cell.yarnId), width: this.stitchWidth(cell.stitchId) };
      this.stitches.set(cell, known);
    }
    return known;
  }

  private yarn(id: string): number {
    let word = this.yarnWords.get(id);
    if (word === undefined) this.yarnWords.set(id, (word = packRgba(this.inputs.yarns.rgba(id))));
    return word;
  }

  private stitchWidth(id: string): number {
    let width = this.widths.get(id);
    if (width === undefined) this.widths.set(id, (width = resolvedStitchWidth(id, this.library)));
    return width;
  }

  private markOver(dst: number, severity: ProblemSeverity): number {
    return packRgba(over(unpackRgba(dst), markFillRgba(severity)));
  }

  /** Writes chart row `row` into image row `height - 1 - row` of `out`. */
  paintRow(row: number, out: Uint32Array): void {
    const { chart, marks, markKey, ghost } = this.inputs;
    const C = chart.numStitches;
    const width = Math.max(1, this.inputs.width);
    const own = this.own;
    own.fill(0);
    for (let col = 0; col < C; col++) {
      const cell = chart.getCell(col, row) ?? EMPTY_CELL;
      if (cell.type === 'no-stitch') own[col] = this.noStitch;
      else if (cell.type === 'stitch') {
        const { word, width: span } = this.stitch(cell);
        if (span === 1) own[col] = word;
        else own.fill(word, col, Math.min(own.length, col + span));
      }
    }
    const base = (chart.numRows - 1 - row) * width;
    const picture = out.subarray(base, base + width);
    picture.fill(0);
    picture.set(own.subarray(0, Math.min(C, width)));
    if (marks.size > 0) {
      for (let col = 0; col < C && col < width; col++) {
        const severity = marks.get(markKey(row, col));
        if (severity !== undefined) picture[col] = this.markOver(picture[col]!, severity);
      }
      for (let col = C; col < width && col < C + MARK_OVERFLOW_LIMIT; col++) {
        const severity = marks.get(markKey(row, col));
        if (severity === undefined) break;
        picture[col] = this.markOver(picture[col]!, severity);
      }
    }
    const span = ghost?.spans[row];
    if (ghost === null || span === undefined) return;
    const m = span.endCol - span.startCol;
    if (m <= 0) return;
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

export function buildCellBitmap(inputs: BitmapInputs): CellBitmap {
  const R = inputs.chart.numRows;
  const width = Math.max(1, inputs.width);
  const data = new Uint8ClampedArray(width * R * 4);
  const words = new Uint32Array(data.buffer);
  const painter = new RowPainter(inputs, inputs.chart.stitchLibrary);
  for (let row = 0; row < R; row++) painter.paintRow(row, words);
  return { width, height: R, data };
}

/** Repaints the given chart rows of a bitmap built from the same inputs' shape (width and rows). */
export function repaintBitmapRows(bitmap: CellBitmap, inputs: BitmapInputs, rows: readonly number[]): void {
  if (bitmap.width !== Math.max(1, inputs.width) || bitmap.height !== inputs.chart.numRows) {
    throw new Error('cell bitmap: repainted rows need a bitmap of the same size');
  }
  const words = new Uint32Array(bitmap.data.buffer);
  const painter = new RowPainter(inputs, inputs.chart.stitchLibrary);
  for (const row of rows) if (row >= 0 && row < bitmap.height) painter.paintRow(row, words);
}
