// The whole chart as a ChartRenderModel: cells, grid lines, row labels, column numbers,
// repeat brackets and the key. Pure: no drawing surface and no I/O.
import { rowLabels, workOrderToColumn } from '../chart-model/api.ts';
import {
  cellPrimitives,
  repeatBracketPrimitives,
  requireStitch,
  rowLabelPrimitive,
  stitchesInUse,
} from './cell-primitives.ts';
import { buildKeyPrimitives, keyContent } from './chart-key.ts';
import { gaugeRowAspect } from './key-texts.ts';
import {
  DEFAULT_PALETTE,
  DEFAULT_TITLE,
  GEOMETRY as G,
  type ChartRenderModel,
  type ChartRenderOptions,
  type ExportChart,
  type RenderPrimitive,
} from './render-model-types.ts';

// The one-page model's frame: its options with their defaults, the grid's and the key's
// sizes and where the key goes.
function chartFrame(chart: ExportChart, options: ChartRenderOptions) {
  const palette = options.palette ?? DEFAULT_PALETTE;
  const includeKey = options.includeKey ?? true;
  const symbolsOnly = options.symbolsOnly ?? false;
  const ticks = options.gridTicks ?? { interval: 5, majorLines: true };
  const symbolStyle = options.symbolStyle ?? 'classic';
  const title = options.title ?? DEFAULT_TITLE;

  if (options.aspect === 'gauge' && !(chart.gauge.stitchesPerUnit > 0 && chart.gauge.rowsPerUnit > 0)) {
    throw new Error('chart-export: gauge-true aspect needs a set gauge');
  }
  const cellH = options.aspect === 'gauge' ? G.cell * gaugeRowAspect(chart) : G.cell;
  const cols = chart.numStitches;
  const rows = chart.numRows;

  // One walk over the cells serves the key and the missing artwork alike.
  const inUse = stitchesInUse(chart);
  const key = includeKey
    ? keyContent(chart, inUse, symbolsOnly ? [] : chart.yarnsInUse(), title, options.measureText)
    : undefined;
  const gridW = cols * G.cell;
  const gridH = rows * cellH;
  const blockW = G.gutter + gridW + G.gutter;
  const blockH = gridH + G.numberBand;
  const placement = options.keyPlacement ?? (key !== undefined && blockH > blockW ? 'right' : 'below');
  const keyRight = key !== undefined && placement === 'right';
  const keyBelow = key !== undefined && placement === 'below';
  const width = keyRight
    ? 2 * G.margin + blockW + G.keyGap + key.width
    : 2 * G.margin + Math.max(blockW, key?.width ?? 0);
  const height = keyBelow
    ? 2 * G.margin + blockH + G.keyGap + key.height
    : 2 * G.margin + Math.max(blockH, key?.height ?? 0);
  return {
    inUse,
    palette,
    symbolsOnly,
    ticks,
    symbolStyle,
    cellH,
    cols,
    rows,
    key,
    gridW,
    gridH,
    blockW,
    blockH,
    keyRight,
    width,
    height,
  };
}

/** What the one-page model's readouts need, without building its primitives: a full chart's
 *  model holds millions of them. */
export type ChartLayoutSummary = Pick<ChartRenderModel, 'width' | 'height' | 'missingArtwork'>;

export function chartLayoutSummary(chart: ExportChart, options: ChartRenderOptions): ChartLayoutSummary {
  const { width, height, inUse, symbolStyle } = chartFrame(chart, options);
  // The stitches in the order the cells' primitives first meet them.
  const missingArtwork = inUse
    .map((stitch) => stitch.id)
    .filter((id) => options.artwork(id, symbolStyle) === undefined);
  return { width, height, missingArtwork };
}

/** The one-page model with its primitives made one at a time, in painting order: a caller may
 *  paint them as they come (a preview in slices) without holding millions at once.
 *  `missingArtwork` fills while the primitives are taken. */
export interface ChartRenderStream {
  readonly width: number;
  readonly height: number;
  readonly missingArtwork: string[];
  /** Cells of the chart: a measure of the work ahead, for progress. */
  readonly cellCount: number;
  readonly primitives: Iterable<RenderPrimitive>;
}

export function buildChartRenderModel(chart: ExportChart, options: ChartRenderOptions): ChartRenderModel {
  const stream = streamChartRenderModel(chart, options);
  const primitives = [...stream.primitives];
  return { width: stream.width, height: stream.height, primitives, missingArtwork: stream.missingArtwork };
}

export function streamChartRenderModel(chart: ExportChart, options: ChartRenderOptions): ChartRenderStream {
  const frame = chartFrame(chart, options);
  const missingArtwork: string[] = [];
  return {
    width: frame.width,
    height: frame.height,
    missingArtwork,
    cellCount: frame.cols * frame.rows,
    primitives: { [Symbol.iterator]: () => chartPrimitives(chart, options, frame, missingArtwork) },
  };
}

function* chartPrimitives(
  chart: ExportChart,
  options: ChartRenderOptions,
  frame: ReturnType<typeof chartFrame>,
  missingArtwork: string[],
): Generator<RenderPrimitive> {
  const { palette, symbolsOnly, ticks, symbolStyle, cellH, cols, rows, key, gridW, gridH, blockW, blockH } = frame;
  const { keyRight, width, height } = frame;

  const left = G.margin + G.gutter;
  const top = G.margin;
  const rowTop = (row: number) => top + (rows - 1 - row) * cellH;
  const labels = rowLabels(chart);
  const labelOf = (row: number) => {
    const label = labels[row];
    if (label === undefined) throw new Error(`export row ${row} outside chart of ${labels.length} rows`);
    return label;
  };
  const firstRowRS = rows > 0 && labelOf(0).isRS;

  yield { kind: 'rect', x: 0, y: 0, w: width, h: height, fill: palette.background };
  const context = { palette, grayed: false, symbolsOnly, symbolStyle, cellH, artwork: options.artwork, missingArtwork };
  for (let row = 0; row < rows; row++) {
    const y = rowTop(row);
    for (let col = 0; col < cols; col++) {
      const cell = chart.getCell(col, row);
      const x = left + col * G.cell;
      if (cell.type === 'no-stitch') yield { kind: 'rect', x, y, w: G.cell, h: cellH, fill: palette.noStitch };
      else if (cell.type === 'stitch') {
        yield* cellPrimitives(chart, cell.stitchId, cell.yarnId, x, y, context);
      }
    }
  }

  const isMajor = (count: number) => ticks.majorLines && count % ticks.interval === 0;
  const gridLine = (x1: number, y1: number, x2: number, y2: number, major: boolean): RenderPrimitive => ({
    kind: 'line',
    x1,
    y1,
    x2,
    y2,
    color: palette.grid,
    width: major ? G.majorLine : G.minorLine,
  });
  for (let k = 0; k <= cols; k++) {
    const x = left + k * G.cell;
    yield gridLine(x, top, x, top + gridH, isMajor(firstRowRS ? cols - k : k));
  }
  for (let k = 0; k <= rows; k++) {
    const y = top + k * cellH;
    yield gridLine(left, y, left + gridW, y, isMajor(rows - k));
  }

  for (let row = 0; row < rows; row++) {
    yield rowLabelPrimitive(labelOf(row), left, gridW, rowTop(row) + cellH / 2, palette);
  }

  for (let n = 1; n <= cols; n++) {
    if (n !== 1 && n % ticks.interval !== 0) continue;
    const col = workOrderToColumn(firstRowRS, cols, n - 1);
    yield {
      kind: 'text',
      x: left + col * G.cell + G.cell / 2,
      y: top + gridH + G.labelOffset,
      text: String(n),
      size: G.labelSize,
      align: 'center',
      baseline: 'top',
      color: palette.muted,
    };
  }

  if (options.includeRepeats ?? true) {
    const brackets = repeatBracketPrimitives(
      chart,
      (col) => left + col * G.cell,
      rowTop,
      () => true,
      cellH,
    );
    yield* brackets;
  }

  if (key !== undefined) {
    const keyX = keyRight ? G.margin + blockW + G.keyGap : G.margin;
    const keyY = keyRight ? G.margin : G.margin + blockH + G.keyGap;
    const keyPrimitives = buildKeyPrimitives(chart, key, keyX, keyY, palette, symbolStyle, options.artwork);
    yield* keyPrimitives;
  }
}
