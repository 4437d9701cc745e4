// The cell layer as one pixel per cell, for views where a cell is only a few device pixels:
// cell colours, the no-stitch tint, problem mark fills and the repeat ghost, composited as the
// detailed layer composites them. Built from the chart when it or the marks change, then drawn
// scaled without smoothing; a cell that covers whole device pixels comes out in exactly the
// colour the detailed layer fills it with.
import {
  EMPTY_CELL,
  resolvedStitchWidth,
  type ChartCell,
  type ProblemSeverity,
  type RepeatAnalysis,
  type StitchDefinition,
} from '../chart-model/api.ts';
import { markFillRgba, NO_STITCH_RGBA, over, type Rgba, type YarnColors } from './cell-colors.ts';

export interface BitmapChart {
  readonly numRows: number;
  readonly numStitches: number;
  readonly stitchLibrary: ReadonlyMap<string, StitchDefinition>;
  getCell(col: number, row: number): ChartCell;
  getRowWidth(row: number): number;
}

export interface CellBitmap {
  readonly width: number;
  readonly height: number;
  /** RGBA rows top to bottom: image row y is chart row height - 1 - y. */
  readonly data: Uint8ClampedArray<ArrayBuffer>;
}

export const GHOST_ALPHA = 0.3;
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

/** The colours of one row's cells [0, C), before marks: transparent where nothing is drawn. */
function rowColors(inputs: BitmapInputs, row: number, out: Rgba[]): void {
  const { chart, yarns } = inputs;
  const C = chart.numStitches;
  for (let col = 0; col < C; col++) {
    const cell = chart.getCell(col, row) ?? EMPTY_CELL;
    if (cell.type === 'no-stitch') out[col] = NO_STITCH_RGBA;
    else if (cell.type === 'stitch') {
      const rgba = yarns.rgba(cell.yarnId);
      const width = resolvedStitchWidth(cell.stitchId, chart.stitchLibrary);
      for (let c = col; c < col + width && c < out.length; c++) out[c] = rgba;
    }
  }
}

export function buildCellBitmap(inputs: BitmapInputs): CellBitmap {
  const { chart, marks, markKey } = inputs;
  const R = chart.numRows;
  const C = chart.numStitches;
  const width = Math.max(1, inputs.width);
  const data = new Uint8ClampedArray(width * R * 4);
  const clear: Rgba = [0, 0, 0, 0];
  const own: Rgba[] = new Array<Rgba>(Math.max(width, C)).fill(clear);
  const picture: Rgba[] = new Array<Rgba>(width).fill(clear);
  for (let row = 0; row < R; row++) {
    own.fill(clear);
    rowColors(inputs, row, own);
    for (let col = 0; col < width; col++) picture[col] = col < C ? own[col]! : clear;
    if (marks.size > 0) {
      for (let col = 0; col < C && col < width; col++) {
        const severity = marks.get(markKey(row, col));
        if (severity !== undefined) picture[col] = over(picture[col]!, markFillRgba(severity));
      }
      for (let col = C; col < width && col < C + MARK_OVERFLOW_LIMIT; col++) {
        const severity = marks.get(markKey(row, col));
        if (severity === undefined) break;
        picture[col] = over(picture[col]!, markFillRgba(severity));
      }
    }
    const span = inputs.ghost?.spans[row];
    if (inputs.ghost !== null && span !== undefined) {
      const m = span.endCol - span.startCol;
      const M = inputs.ghost.multiplier;
      const rowWidth = chart.getRowWidth(row);
      const copy = (from: number, to: number, shift: number) => {
        for (let col = from; col < to; col++) {
          const target = col + shift;
          if (target >= 0 && target < width) picture[target] = over(picture[target]!, own[col]!, GHOST_ALPHA);
        }
      };
      if (m > 0) {
        for (let f = 1; f < M; f++) copy(span.startCol, span.endCol, m * f);
        copy(span.endCol, rowWidth, m * (M - 1));
      }
    }
    const base = (R - 1 - row) * width * 4;
    for (let col = 0; col < width; col++) data.set(picture[col]!, base + col * 4);
  }
  return { width, height: R, data };
}
