// Rows and columns as the knitter reads them on the chart's rulers: a row by its label ("3",
// or "2b" inside a short-row block), a column by its stitch number, counted from the right
// when row 0 is a right-side row. Gaps are asked for as "after row n" (0: before the first).
// Each reading turns the typed text into the chart's 0-based index.
import { chartRowLabels, rowLabelText, type ChartEditor, type Rect } from '../chart-model/api.ts';
import type { ArgumentPreset, NumberReading } from '../system-command-registry/api.ts';

type NumberedChart = Pick<ChartEditor, 'numRows' | 'numStitches' | 'knittingMode' | 'getRowWidth' | 'getCell'>;

/** "07" is "7"; letters are read in lower case. */
const normal = (text: string) => (/^\d+$/.test(text) ? String(Number(text)) : text.trim().toLowerCase());

export const rowTexts = (chart: NumberedChart) => chartRowLabels(chart).map(rowLabelText);

/** The index of each text, first to last; empty when the chart has none. */
function readingOf(texts: readonly string[]): NumberReading {
  const index = new Map(texts.map((text, i) => [text, i]));
  return {
    read: (text) => index.get(normal(text)) ?? null,
    first: texts[0] ?? '',
    last: texts[texts.length - 1] ?? '',
  };
}

/** Columns count from the right when row 0 is worked from the right side. */
const fromRight = (chart: NumberedChart) => chartRowLabels(chart)[0]?.isRS ?? false;

/** The stitch number of each column, left to right. */
export function stitchNumbers(chart: NumberedChart): number[] {
  const cols = chart.numStitches;
  const right = fromRight(chart);
  return Array.from({ length: cols }, (_, col) => (right ? cols - col : col + 1));
}

/** A row, typed as its label. */
export const rowReading = (chart: NumberedChart): NumberReading => readingOf(rowTexts(chart));

/** A row gap, typed as the row it follows: gap g lies after row g − 1. */
export const rowGapReading = (chart: NumberedChart): NumberReading => readingOf(['0', ...rowTexts(chart)]);

/** A column, typed as its stitch number. */
export function columnReading(chart: NumberedChart): NumberReading {
  const numbers = stitchNumbers(chart);
  const reading = readingOf([...numbers].sort((a, b) => a - b).map(String));
  const columnOf = new Map(numbers.map((n, col) => [n, col]));
  return { ...reading, read: (text) => columnOf.get(Number(normal(text))) ?? null };
}

/** A column gap, typed as the stitch it follows in stitch order; 0 is before stitch 1. */
export function columnGapReading(chart: NumberedChart): NumberReading {
  const cols = chart.numStitches;
  const right = fromRight(chart);
  return {
    read: (text) => {
      const n = /^\d+$/.test(text.trim()) ? Number(text) : NaN;
      if (!(n >= 0 && n <= cols)) return null;
      return right ? cols - n : n;
    },
    first: '0',
    last: String(cols),
  };
}

export const span = (a: string | number, b: string | number) => ({ first: a, last: b });

/** Deleting the selected rows: {startIndex, endIndex} of the selection, labelled by its rows. */
export function selectedRowsPreset(chart: NumberedChart, rect: Rect | null): ArgumentPreset | null {
  if (rect === null || rect.height < 1) return null;
  const texts = rowTexts(chart);
  const last = rect.row + rect.height - 1;
  const first = texts[rect.row];
  const lastText = texts[last];
  if (first === undefined || lastText === undefined) return null;
  return {
    labelKey: rect.height === 1 ? 'action_tesk_chart.preset.selected_row' : 'action_tesk_chart.preset.selected_rows',
    values: span(first, lastText),
    arg: { startIndex: rect.row, endIndex: last },
  };
}

/** Deleting the selected columns, labelled by their stitch numbers, lower first. */
export function selectedColumnsPreset(chart: NumberedChart, rect: Rect | null): ArgumentPreset | null {
  if (rect === null || rect.width < 1) return null;
  const numbers = stitchNumbers(chart);
  const last = rect.col + rect.width - 1;
  const a = numbers[rect.col];
  const b = numbers[last];
  if (a === undefined || b === undefined) return null;
  return {
    labelKey:
      rect.width === 1 ? 'action_tesk_chart.preset.selected_column' : 'action_tesk_chart.preset.selected_columns',
    values: span(Math.min(a, b), Math.max(a, b)),
    arg: { startIndex: rect.col, endIndex: last },
  };
}
