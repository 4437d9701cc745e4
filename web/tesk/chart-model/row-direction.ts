// Rows as passes: the side each row is worked from, how a pass ends, how rows are numbered
// and lettered, and which column the n-th worked stitch sits in. A right-side row is worked
// from its right end, a wrong-side row from its left end.
import { isKnittingMode, type ChartCell, type ChartReader, type KnittingMode } from './chart-types.ts';
import { isTurnStitch } from './stitch-library.ts';

export type RowTransition = 'turn' | 'slide' | 'wrap';

export interface RowLabel {
  readonly isRS: boolean;
  /** Row or round number shown to the user, from 1. */
  readonly courseNum: number;
  /** "" or a lower-case letter sequence telling apart rows that share one round number. */
  readonly letter: string;
}

export function isSlideMode(mode: KnittingMode): boolean {
  return mode === 'flat-slide-rs-start' || mode === 'flat-slide-ws-start';
}

function checkSlideRow(row: number): void {
  if (!(Number.isInteger(row) && row >= 0)) {
    throw new Error(`slide mode: row must be a non-negative integer, got ${row}`);
  }
}

function checkMode(mode: KnittingMode): void {
  if (!isKnittingMode(mode)) throw new Error(`Unknown knitting mode: ${String(mode)}`);
}

/** The side of a row when no short rows intervene. */
export function isRightSideRow(mode: KnittingMode, row: number): boolean {
  checkMode(mode);
  switch (mode) {
    case 'round':
      return true;
    case 'flat-rs-start':
      return row % 2 === 0;
    case 'flat-ws-start':
      return Math.abs(row % 2) === 1;
    case 'flat-slide-rs-start':
      checkSlideRow(row);
      return Math.floor(row / 2) % 2 === 0;
    case 'flat-slide-ws-start':
      checkSlideRow(row);
      return Math.floor(row / 2) % 2 === 1;
  }
}

/** How the pass after a row ends. */
export function rowTransition(mode: KnittingMode, row: number): RowTransition {
  checkMode(mode);
  if (mode === 'round') return 'wrap';
  if (isSlideMode(mode)) {
    checkSlideRow(row);
    return row % 2 === 0 ? 'slide' : 'turn';
  }
  return 'turn';
}

/** The side of every row: the work turns after a "turn" pass end, and after a round that
 *  holds a short-row turn stitch. */
export function rowSides(mode: KnittingMode, rowHasTurn: readonly boolean[]): boolean[] {
  const sides: boolean[] = [];
  if (rowHasTurn.length === 0) return sides;
  let isRS = isRightSideRow(mode, 0);
  for (let row = 0; row < rowHasTurn.length; row++) {
    sides.push(isRS);
    const transition = rowTransition(mode, row);
    if (transition === 'turn' || (transition === 'wrap' && rowHasTurn[row] === true)) isRS = !isRS;
  }
  return sides;
}

/** Bijective base 26: 0 "a", 25 "z", 26 "aa". */
export function runLetter(index: number): string {
  let n = index + 1;
  let letters = '';
  while (n > 0) {
    const digit = (n - 1) % 26;
    letters = String.fromCharCode(97 + digit) + letters;
    n = Math.floor((n - 1) / 26);
  }
  return letters;
}

/** One label per row. In the round, the rows of a short-row block share the number of the
 *  round that completes them and are lettered a, b, c ... */
export function rowCourses(mode: KnittingMode, rowHasTurn: readonly boolean[]): RowLabel[] {
  const sides = rowSides(mode, rowHasTurn);
  const courseNums: number[] = [];
  if (mode === 'round') {
    let counter = 1;
    for (let row = 0; row < rowHasTurn.length; row++) {
      courseNums.push(counter);
      if (rowHasTurn[row] !== true) counter++;
    }
  } else {
    for (let row = 0; row < rowHasTurn.length; row++) courseNums.push(row + 1);
  }
  const letters: string[] = new Array<string>(rowHasTurn.length).fill('');
  if (mode === 'round') {
    let start = 0;
    while (start < courseNums.length) {
      let end = start + 1;
      while (end < courseNums.length && courseNums[end] === courseNums[start]) end++;
      if (end - start >= 2) for (let r = start; r < end; r++) letters[r] = runLetter(r - start);
      start = end;
    }
  }
  return sides.map((isRS, row) => ({ isRS, courseNum: courseNums[row]!, letter: letters[row]! }));
}

/** Whether a row holds a turn stitch among its content cells. */
export function rowHoldsTurn(chart: Pick<ChartReader, 'getRowWidth' | 'getCell'>, row: number): boolean {
  const width = chart.getRowWidth(row);
  for (let col = 0; col < width; col++) {
    const cell = chart.getCell(col, row);
    if (cell.type === 'stitch' && isTurnStitch(cell.stitchId)) return true;
  }
  return false;
}

export function chartRowTurns(chart: Pick<ChartReader, 'numRows' | 'getRowWidth' | 'getCell'>): boolean[] {
  const turns: boolean[] = [];
  for (let row = 0; row < chart.numRows; row++) turns.push(rowHoldsTurn(chart, row));
  return turns;
}

export function chartRowLabels(
  chart: Pick<ChartReader, 'numRows' | 'knittingMode' | 'getRowWidth' | 'getCell'>,
): RowLabel[] {
  return rowCourses(chart.knittingMode, chartRowTurns(chart));
}

type LabelledChart = Pick<ChartReader, 'numRows' | 'knittingMode' | 'getRowWidth' | 'getCell'>;

/** Row labels from a mode and the rows holding turn stitches, or straight from a chart. */
export function rowLabels(mode: KnittingMode, rowHasTurn: readonly boolean[]): RowLabel[];
export function rowLabels(chart: LabelledChart): RowLabel[];
export function rowLabels(modeOrChart: KnittingMode | LabelledChart, rowHasTurn?: readonly boolean[]): RowLabel[] {
  return typeof modeOrChart === 'string' ? rowCourses(modeOrChart, rowHasTurn ?? []) : chartRowLabels(modeOrChart);
}

/** Whether any row holds a turn stitch (a chart with short rows). */
export function chartHasTurns(chart: Pick<ChartReader, 'numRows' | 'getRowWidth' | 'getCell'>): boolean {
  for (let row = 0; row < chart.numRows; row++) if (rowHoldsTurn(chart, row)) return true;
  return false;
}

/** "3", or "3a" inside a lettered run. */
export function rowLabelText(label: RowLabel): string {
  return `${label.courseNum}${label.letter}`;
}

/** The column of the workIndex-th stitch worked in a row; the side comes from a flag, or from
 *  the knitting mode and row. */
export function workOrderToColumn(isRS: boolean, rowWidth: number, workIndex: number): number;
export function workOrderToColumn(mode: KnittingMode, row: number, rowWidth: number, workIndex: number): number;
export function workOrderToColumn(sideOrMode: boolean | KnittingMode, a: number, b: number, c?: number): number {
  return typeof sideOrMode === 'string'
    ? columnOfWorkIndex(isRightSideRow(sideOrMode, a), b, c as number)
    : columnOfWorkIndex(sideOrMode, a, b);
}

function columnOfWorkIndex(isRS: boolean, rowWidth: number, workIndex: number): number {
  if (!(Number.isInteger(rowWidth) && rowWidth > 0)) {
    throw new Error(`workOrderToColumn: rowWidth must be positive, got ${rowWidth}`);
  }
  if (!(Number.isInteger(workIndex) && workIndex >= 0 && workIndex < rowWidth)) {
    throw new Error(`workOrderToColumn: workIndex ${workIndex} out of range for rowWidth ${rowWidth}`);
  }
  return isRS ? rowWidth - 1 - workIndex : workIndex;
}

export interface ColumnSpan {
  readonly startCol: number;
  readonly endCol: number;
}

/** A half-open span of work positions as a half-open column span. */
export function workOrderSpanToColumns(isRS: boolean, rowWidth: number, start: number, end: number): ColumnSpan {
  if (!(Number.isInteger(rowWidth) && rowWidth > 0)) {
    throw new Error(`workOrderSpanToColumns: rowWidth must be positive, got ${rowWidth}`);
  }
  if (!(start >= 0 && end <= rowWidth && start <= end)) {
    throw new Error(`workOrderSpanToColumns: span [${start}, ${end}) out of range for rowWidth ${rowWidth}`);
  }
  return isRS ? { startCol: rowWidth - end, endCol: rowWidth - start } : { startCol: start, endCol: end };
}
