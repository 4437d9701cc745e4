// The pages of a tiled chart document as render models: one per tile (greyed overlap, headers,
// clipped grid), the cover with its map of the tiles, and the key page. Pages are built one at
// a time when painted, so a chart of millions of cells never has every page's primitives in
// memory at once.
import { rowLabels, type RowLabel } from '../chart-model/api.ts';
import {
  cellPrimitives,
  repeatBracketPrimitives,
  requireStitch,
  rowLabelPrimitive,
  stitchesInUse,
} from './cell-primitives.ts';
import { BOLD_WIDENING, buildKeyRenderModel, fitText, type TextMeasure } from './chart-key.ts';
import { gaugeRowAspect } from './key-texts.ts';
import { PAGE_MARGIN_PT, type PageOrientation } from './page-fit.ts';
import {
  DEFAULT_PALETTE,
  DEFAULT_TITLE,
  GEOMETRY as G,
  type ChartRenderModel,
  type ExportChart,
  type GridTicks,
  type RenderPalette,
  type RenderPrimitive,
  type SymbolArtwork,
  type SymbolStyle,
} from './render-model-types.ts';
import {
  DEFAULT_TICK_INTERVAL,
  bandLetter,
  firstRowIsRightSide,
  planTiledPdf,
  tiledPrintableArea,
  tileRowAspect,
  type TileBand,
  type TilePlan,
} from './tile-plan.ts';
import type { PdfPageSource } from './vector-pdf.ts';

const HEADER_Y = 39.6;
// When the title and the range do not fit side by side they stack inside the header band
// (24 to 55.2), a line each, both from the left edge.
const STACKED_HEADER_Y = [30, 47.4] as const;
const HEADER_GAP = 12;
const GRID_LEFT = G.margin + G.gutter;
const GRID_TOP = G.margin + G.keyLine;
const CLIP_OUTSET = 1.6;

export interface TileModelOptions {
  readonly artwork: SymbolArtwork;
  readonly palette?: RenderPalette;
  readonly symbolsOnly?: boolean;
  readonly symbolStyle?: SymbolStyle;
  readonly aspect?: 'square' | 'gauge';
  readonly gridTicks?: GridTicks;
  readonly headerLeft?: string;
  readonly headerRight?: string;
  readonly includeRepeats?: boolean;
  readonly measureText?: TextMeasure;
  /** The widest the page may grow for its header, in model units. */
  readonly maxWidth?: number;
  /** The chart's row labels, read once for a document of many tiles: reading them walks every
   *  cell of the chart, which per tile made a full chart's export quadratic. */
  readonly rowLabels?: readonly RowLabel[];
}

interface HeaderText {
  readonly text: string;
  readonly x: number;
  readonly y: number;
  readonly align: 'left' | 'right';
}

/** Where the tile's title and range line go, and the page width they need: side by side on one
 *  line as long as both fit beside each other with a gap, else stacked, the page widened (up
 *  to `maxWidth`) so that a narrow band still shows its whole range; past that a text is cut. */
export function tileHeaderLayout(
  left: string | undefined,
  right: string | undefined,
  gridPageWidth: number,
  measure: TextMeasure = roughMeasure,
  maxWidth = Infinity,
): { width: number; left?: HeaderText; right?: HeaderText } {
  const bold: TextMeasure = (text, size) => measure(text, size) * BOLD_WIDENING;
  const leftWidth = left ? bold(left, G.labelSize) : 0;
  const rightWidth = right ? measure(right, G.labelSize) : 0;
  const gap = left && right ? HEADER_GAP : 0;
  const width = gridPageWidth;
  if (leftWidth + gap + rightWidth <= width - 2 * G.margin) {
    return {
      width,
      ...(left ? { left: { text: left, x: G.margin, y: HEADER_Y, align: 'left' } } : {}),
      ...(right ? { right: { text: right, x: width - G.margin, y: HEADER_Y, align: 'right' } } : {}),
    };
  }
  const wide = Math.max(width, Math.min(maxWidth, Math.ceil(2 * G.margin + Math.max(leftWidth, rightWidth))));
  const room = wide - 2 * G.margin;
  if (!left || !right) {
    const text = fitText(left ? bold : measure, (left ?? right)!, G.labelSize, room);
    const placed: HeaderText = { text, x: G.margin, y: HEADER_Y, align: 'left' };
    return { width: wide, ...(left ? { left: placed } : { right: placed }) };
  }
  return {
    width: wide,
    left: { text: fitText(bold, left, G.labelSize, room), x: G.margin, y: STACKED_HEADER_Y[0], align: 'left' },
    right: { text: fitText(measure, right, G.labelSize, room), x: G.margin, y: STACKED_HEADER_Y[1], align: 'left' },
  };
}

/** The tile of column band C and row band R. */
export function buildTileRenderModel(
  chart: ExportChart,
  C: TileBand,
  R: TileBand,
  options: TileModelOptions,
): ChartRenderModel {
  const palette = options.palette ?? DEFAULT_PALETTE;
  const ticks = options.gridTicks ?? { interval: DEFAULT_TICK_INTERVAL, majorLines: true };
  const cellH = options.aspect === 'gauge' ? G.cell * gaugeRowAspect(chart) : G.cell;
  const { numStitches, numRows } = chart;
  const labels = options.rowLabels ?? rowLabels(chart);
  const originRight = firstRowIsRightSide(chart, labels);
  const gridW = (C.end - C.overlapStart) * G.cell;
  const gridH = (R.end - R.overlapStart) * cellH;
  const headers = tileHeaderLayout(
    options.headerLeft,
    options.headerRight,
    2 * G.margin + 2 * G.gutter + gridW,
    options.measureText,
    options.maxWidth,
  );
  const { width } = headers;
  const height = 2 * G.margin + G.keyLine + gridH + G.numberBand;
  const columnX = (col: number) => GRID_LEFT + (col - C.overlapStart) * G.cell;
  const rowTopOfY = (y: number) => GRID_TOP + (y - R.overlapStart) * cellH;
  const yOfRow = (row: number) => numRows - 1 - row;

  const out: RenderPrimitive[] = [{ kind: 'rect', x: 0, y: 0, w: width, h: height, fill: palette.background }];
  const header = ({ x, y, text, align }: HeaderText, color: string, bold: boolean) =>
    out.push({
      kind: 'text',
      x,
      y,
      text,
      size: G.labelSize,
      align,
      baseline: 'middle',
      color,
      ...(bold ? { bold } : {}),
    });
  if (headers.left) header(headers.left, palette.ink, true);
  if (headers.right) header(headers.right, palette.muted, false);
  out.push({
    kind: 'pushClip',
    x: GRID_LEFT - CLIP_OUTSET,
    y: GRID_TOP - CLIP_OUTSET,
    w: gridW + 2 * CLIP_OUTSET,
    h: gridH + 2 * CLIP_OUTSET,
  });

  const missingArtwork: string[] = [];
  const lastCol = Math.min(numStitches, C.end);
  for (let y = R.overlapStart; y < R.end; y++) {
    const row = yOfRow(y);
    if (row < 0 || row >= numRows) throw new Error(`tile row ${row} outside chart of ${numRows} rows`);
    const top = rowTopOfY(y);
    const overlapRow = y < R.start;
    let first = C.overlapStart;
    const head = first < lastCol ? chart.getCell(first, row) : undefined;
    if (head?.type === 'continuation') first = Math.min(first, head.anchorCol);
    for (let col = first; col < lastCol; col++) {
      const cell = chart.getCell(col, row);
      if (cell.type === 'no-stitch') {
        if (col >= C.overlapStart)
          out.push({ kind: 'rect', x: columnX(col), y: top, w: G.cell, h: cellH, fill: palette.noStitch });
        continue;
      }
      if (cell.type !== 'stitch') continue;
      const stitchWidth = requireStitch(chart, cell.stitchId).width;
      if (col + stitchWidth <= C.overlapStart) continue;
      const grayed = overlapRow || col + stitchWidth <= C.start;
      const context = {
        palette,
        grayed,
        symbolsOnly: options.symbolsOnly ?? false,
        symbolStyle: options.symbolStyle ?? 'classic',
        cellH,
        artwork: options.artwork,
        missingArtwork,
      };
      for (const p of cellPrimitives(chart, cell.stitchId, cell.yarnId, columnX(col), top, context)) out.push(p);
    }
  }
  if (missingArtwork.length > 0) throw missingArtworkError(missingArtwork);

  const isMajor = (count: number) => ticks.majorLines && count % ticks.interval === 0;
  const line = (x1: number, y1: number, x2: number, y2: number, major: boolean) =>
    out.push({ kind: 'line', x1, y1, x2, y2, color: palette.grid, width: major ? G.majorLine : G.minorLine });
  for (let k = C.overlapStart; k <= C.end; k++) {
    const x = columnX(k);
    line(x, GRID_TOP, x, GRID_TOP + gridH, isMajor(originRight ? numStitches - k : k));
  }
  for (let y = R.overlapStart; y <= R.end; y++) {
    const top = rowTopOfY(y);
    line(GRID_LEFT, top, GRID_LEFT + gridW, top, isMajor(numRows - y));
  }
  if (options.includeRepeats ?? true) {
    const visible = (row: number) => yOfRow(row) >= R.overlapStart && yOfRow(row) < R.end;
    const brackets = repeatBracketPrimitives(chart, columnX, (row) => rowTopOfY(yOfRow(row)), visible, cellH);
    for (const p of brackets) out.push(p);
  }
  out.push({ kind: 'popClip' });

  for (let y = R.overlapStart; y < R.end; y++) {
    const label = labels[yOfRow(y)];
    if (label === undefined) throw new Error(`tile row ${yOfRow(y)} outside chart of ${numRows} rows`);
    out.push(rowLabelPrimitive(label, GRID_LEFT, gridW, rowTopOfY(y) + cellH / 2, palette));
  }
  for (let col = C.overlapStart; col < C.end; col++) {
    const number = originRight ? numStitches - col : col + 1;
    if (col !== C.overlapStart && number !== 1 && number % ticks.interval !== 0) continue;
    out.push({
      kind: 'text',
      x: columnX(col) + G.cell / 2,
      y: GRID_TOP + gridH + G.labelOffset,
      text: String(number),
      size: G.labelSize,
      align: 'center',
      baseline: 'top',
      color: palette.muted,
    });
  }
  return { width, height, primitives: out, missingArtwork: [] };
}

export function missingArtworkError(stitchIds: readonly string[]): Error {
  return new Error(`chart-export-pdf-tiled: stitches without vector artwork cannot tile: ${stitchIds.join(', ')}`);
}

export const COVER_SENTENCE =
  'Pages are labelled by row letter and column number — A1 is the top-left. Grey cells repeat from the neighbouring page; overlap them when assembling.';

/** A rough width where no measure is given: sans-serif averages about 0.55 em a character. */
const roughMeasure: TextMeasure = (text, size) => [...text].length * size * 0.55;

/** Words joined into lines no wider than the width; a word longer than a line stands alone. */
export function wrapText(text: string, size: number, width: number, measure: TextMeasure = roughMeasure): string[] {
  const lines: string[] = [];
  let line = '';
  for (const word of text.split(/\s+/).filter((w) => w.length > 0)) {
    const candidate = line === '' ? word : `${line} ${word}`;
    if (line !== '' && measure(candidate, size) > width) {
      lines.push(line);
      line = word;
    } else line = candidate;
  }
  if (line !== '') lines.push(line);
  return lines;
}

export interface TileMapOptions {
  readonly palette?: RenderPalette;
  readonly title?: string;
  readonly symbolsOnly?: boolean;
  readonly rowAspect?: number;
  readonly widthUnits: number;
  readonly heightUnits: number;
  readonly measureText?: TextMeasure;
}

/** The cover: title, summary, how to assemble, and a map of the tiles. In points. */
export function buildTileMapRenderModel(chart: ExportChart, plan: TilePlan, options: TileMapOptions): ChartRenderModel {
  const palette = options.palette ?? DEFAULT_PALETTE;
  const { widthUnits: width, heightUnits: height } = options;
  const aspect = options.rowAspect ?? 1;
  const { numStitches, numRows } = chart;
  const across = plan.colBands.length;
  const down = plan.rowBands.length;
  const out: RenderPrimitive[] = [{ kind: 'rect', x: 0, y: 0, w: width, h: height, fill: palette.background }];
  let cursor = 24;
  const textLine = (text: string, size: number, color: string, bold = false) => {
    out.push({
      kind: 'text',
      x: 24,
      y: cursor,
      text,
      size,
      align: 'left',
      baseline: 'top',
      color,
      ...(bold ? { bold } : {}),
    });
    cursor += 1.6 * size;
  };
  textLine(options.title ?? DEFAULT_TITLE, G.titleSize, palette.ink, true);
  const mm = ((plan.cellPt * 25.4) / 72).toFixed(1);
  textLine(
    `${numStitches} sts × ${numRows} rows · ${across * down} chart pages (${down} down × ${across} across) · cells ≈ ${mm} mm`,
    G.labelSize,
    palette.muted,
  );
  for (const line of wrapText(COVER_SENTENCE, G.labelSize, width - 48, options.measureText)) {
    textLine(line, G.labelSize, palette.muted);
  }
  cursor += 12;

  const areaW = width - 48;
  const areaH = height - cursor - 24;
  if (!(areaW > 0 && areaH > 0)) throw new Error('chart-export-tiles: overview page too small for its map');
  const k = Math.min(areaW / numStitches, areaH / (numRows * aspect));
  const kh = k * aspect;
  const left = 24 + (areaW - k * numStitches) / 2;
  const top = cursor;
  const mapW = k * numStitches;
  const mapH = kh * numRows;

  if (!options.symbolsOnly) {
    const colors = new Map(chart.yarns.map((yarn) => [yarn.id, yarn.color]));
    const widths = new Map(stitchesInUse(chart).map((stitch) => [stitch.id, stitch.width]));
    for (let row = 0; row < numRows; row++) {
      const y = top + (numRows - 1 - row) * kh;
      let runStart = 0;
      let runEnd = 0;
      let runColor: string | undefined;
      const flush = () => {
        if (runColor !== undefined && runEnd > runStart)
          out.push({ kind: 'rect', x: left + runStart * k, y, w: (runEnd - runStart) * k, h: kh, fill: runColor });
        runColor = undefined;
      };
      for (let col = 0; col < numStitches; ) {
        const cell = chart.getCell(col, row);
        const color = cell.type === 'stitch' ? colors.get(cell.yarnId) : undefined;
        if (cell.type !== 'stitch' || color === undefined) {
          flush();
          col++;
          continue;
        }
        const advance = Math.max(1, widths.get(cell.stitchId) ?? 1);
        if (color !== runColor) {
          flush();
          runColor = color;
          runStart = col;
        }
        runEnd = Math.min(numStitches, col + advance);
        col += advance;
      }
      flush();
    }
  }

  const line = (x1: number, y1: number, x2: number, y2: number, color: string, w: number) =>
    out.push({ kind: 'line', x1, y1, x2, y2, color, width: w });
  line(left, top, left + mapW, top, palette.ink, 1);
  line(left, top + mapH, left + mapW, top + mapH, palette.ink, 1);
  line(left, top, left, top + mapH, palette.ink, 1);
  line(left + mapW, top, left + mapW, top + mapH, palette.ink, 1);
  plan.colBands
    .slice(1)
    .forEach((band) => line(left + band.start * k, top, left + band.start * k, top + mapH, palette.muted, 1.2));
  plan.rowBands
    .slice(1)
    .forEach((band) => line(left, top + band.start * kh, left + mapW, top + band.start * kh, palette.muted, 1.2));

  plan.rowBands.forEach((R, r) =>
    plan.colBands.forEach((C, c) => {
      const tileW = (C.end - C.start) * k;
      const tileH = (R.end - R.start) * kh;
      out.push({
        kind: 'text',
        x: left + (C.start + (C.end - C.start) / 2) * k,
        y: top + (R.start + (R.end - R.start) / 2) * kh,
        text: `${bandLetter(r)}${c + 1}`,
        size: Math.min(16.8, tileW / 2, tileH / 2),
        align: 'center',
        baseline: 'middle',
        color: palette.ink,
        bold: true,
      });
    }),
  );
  return { width, height, primitives: out, missingArtwork: [] };
}

export interface TiledDocument {
  readonly pageWidthPt: number;
  readonly pageHeightPt: number;
  readonly pages: readonly PdfPageSource[];
}

export interface TiledOptions {
  readonly artwork: SymbolArtwork;
  readonly pageSizeId?: string;
  readonly orientation?: PageOrientation;
  readonly cellPt?: number;
  readonly includeKey?: boolean;
  readonly symbolsOnly?: boolean;
  readonly symbolStyle?: SymbolStyle;
  readonly aspect?: 'square' | 'gauge';
  readonly gridTicks?: GridTicks;
  readonly palette?: RenderPalette;
  readonly title?: string;
  readonly measureText?: TextMeasure;
}

const eager = (model: ChartRenderModel, scalePt: number, x: number, y: number): PdfPageSource => ({
  width: model.width,
  height: model.height,
  scalePt,
  x,
  y,
  build: () => model,
});

/** Cover, key (when included), then the tiles row band by row band from the top. */
export function buildTiledPdfDocument(chart: ExportChart, options: TiledOptions): TiledDocument {
  const style = options.symbolStyle ?? 'classic';
  const lacking = stitchesInUse(chart)
    .map((stitch) => stitch.id)
    .filter((id) => options.artwork(id, style) === undefined);
  if (lacking.length > 0) throw missingArtworkError(lacking);
  const summary = planTiledPdf(chart, options);
  const { plan } = summary;
  const area = tiledPrintableArea(options.pageSizeId, options.orientation);
  const title = options.title ?? DEFAULT_TITLE;
  const rowAspect = tileRowAspect(chart, options.aspect);
  const pages: PdfPageSource[] = [];
  const cover = buildTileMapRenderModel(chart, plan, {
    ...(options.palette ? { palette: options.palette } : {}),
    ...(options.measureText ? { measureText: options.measureText } : {}),
    title,
    symbolsOnly: options.symbolsOnly ?? false,
    rowAspect,
    widthUnits: area.widthPt,
    heightUnits: area.heightPt,
  });
  pages.push(eager(cover, 1, PAGE_MARGIN_PT, PAGE_MARGIN_PT));
  if (options.includeKey ?? true) {
    const key = buildKeyRenderModel(chart, {
      artwork: options.artwork,
      ...(options.palette ? { palette: options.palette } : {}),
      ...(options.measureText ? { measureText: options.measureText } : {}),
      title,
      symbolsOnly: options.symbolsOnly ?? false,
      symbolStyle: style,
    });
    const scale = Math.min(area.widthPt / key.width, area.heightPt / key.height, 1);
    pages.push(
      eager(
        key,
        scale,
        PAGE_MARGIN_PT + (area.widthPt - key.width * scale) / 2,
        PAGE_MARGIN_PT + (area.heightPt - key.height * scale) / 2,
      ),
    );
  }
  const labels = rowLabels(chart);
  const originRight = firstRowIsRightSide(chart, labels);
  const number = (col: number) => (originRight ? chart.numStitches - col : col + 1);
  const scalePt = plan.cellPt / G.cell;
  const cellH = options.aspect === 'gauge' ? G.cell * rowAspect : G.cell;
  plan.rowBands.forEach((R, r) =>
    plan.colBands.forEach((C, c) => {
      const [a, b] = [number(C.start), number(C.end - 1)].sort((p, q) => p - q);
      const headerRight = `sts ${a}–${b} · rows ${chart.numRows - R.end + 1}–${chart.numRows - R.start}`;
      const tileOptions: TileModelOptions = {
        ...options,
        symbolStyle: style,
        headerLeft: `${bandLetter(r)}${c + 1} — ${title}`,
        headerRight,
        maxWidth: area.widthPt / scalePt,
        rowLabels: labels,
      };
      const { width } = tileHeaderLayout(
        tileOptions.headerLeft,
        headerRight,
        2 * G.margin + 2 * G.gutter + (C.end - C.overlapStart) * G.cell,
        options.measureText,
        tileOptions.maxWidth,
      );
      pages.push({
        width,
        height: 2 * G.margin + G.keyLine + (R.end - R.overlapStart) * cellH + G.numberBand,
        scalePt,
        x: PAGE_MARGIN_PT,
        y: PAGE_MARGIN_PT,
        build: () => buildTileRenderModel(chart, C, R, tileOptions),
      });
    }),
  );
  return { pageWidthPt: area.pageWidthPt, pageHeightPt: area.pageHeightPt, pages };
}
