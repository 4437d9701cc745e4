// How a chart is cut into printed tiles: the accepted cell sizes, the bands of columns and
// rows (whole tick intervals, anchored where knitting starts, with a two-cell overlap) and the
// page count. Pure.
import { rowLabels, type RowLabel } from '../chart-model/api.ts';
import { gaugeRowAspect } from './key-texts.ts';
import { PAGE_MARGIN_PT, orientedPage, pageSizeById, type PageOrientation } from './page-fit.ts';
import type { ExportChart, GridTicks } from './render-model-types.ts';

/** Decoration of a tile page in cells: margins and row-label gutters across; margins, header
 *  and column numbers down. */
export const TILE_DECORATION = Object.freeze({ across: 4.8, down: 4.7 });
export const TILE_OVERLAP = 2;
/** 2 mm, the smallest cell still legible in print. */
export const MIN_CELL_PT = 144 / 25.4;
export const DEFAULT_CELL_PT = 14;
export const DEFAULT_TICK_INTERVAL = 5;

export const mmFromPt = (pt: number) => (pt * 25.4) / 72;
export const ptFromMm = (mm: number) => (mm * 72) / 25.4;

export interface TileBand {
  /** The band shows overlapStart ... end - 1; overlapStart ... start - 1 repeat the neighbour. */
  readonly overlapStart: number;
  readonly start: number;
  readonly end: number;
}

export interface TilePlan {
  readonly cellPt: number;
  readonly colBands: readonly TileBand[];
  /** Rows counted from the top: index y is chart row numRows - 1 - y. */
  readonly rowBands: readonly TileBand[];
}

export interface TiledPlanSummary {
  readonly plan: TilePlan;
  readonly tilesAcross: number;
  readonly tilesDown: number;
  readonly pageCount: number;
  readonly cellMm: number;
}

export interface PrintableArea {
  readonly pageWidthPt: number;
  readonly pageHeightPt: number;
  readonly widthPt: number;
  readonly heightPt: number;
}

/** The tiled layout's page: portrait unless asked for landscape. */
export function tiledPrintableArea(pageSizeId = 'letter', orientation: PageOrientation = 'portrait'): PrintableArea {
  const page = orientedPage(pageSizeById(pageSizeId), orientation);
  return {
    pageWidthPt: page.width,
    pageHeightPt: page.height,
    widthPt: page.width - 2 * PAGE_MARGIN_PT,
    heightPt: page.height - 2 * PAGE_MARGIN_PT,
  };
}

export interface CellRangeOptions {
  readonly pageSizeId?: string;
  readonly orientation?: PageOrientation;
  readonly rowAspect?: number;
  readonly gridTicks?: GridTicks;
}

/**
 * The cell sizes (mm) at which one page still holds a full tick interval plus the overlap.
 * The range is empty (maxMm below 2) for a long interval with tall gauge rows.
 */
export function tiledCellRange(options: CellRangeOptions = {}): { minMm: number; maxMm: number } {
  const area = tiledPrintableArea(options.pageSizeId, options.orientation);
  const n = (options.gridTicks?.interval ?? DEFAULT_TICK_INTERVAL) + TILE_OVERLAP;
  const aspect = options.rowAspect ?? 1;
  const maxPt = Math.min(
    area.widthPt / (n + TILE_DECORATION.across),
    area.heightPt / (n * aspect + TILE_DECORATION.down),
  );
  return { minMm: 2, maxMm: mmFromPt(maxPt) };
}

/** The slider's stops: the range rounded inward to half millimetres; null when none is left. */
export function cellSliderRange(range: { minMm: number; maxMm: number }): { min: number; max: number } | null {
  const min = Math.ceil(range.minMm * 2) / 2;
  const max = Math.floor(range.maxMm * 2) / 2;
  return min <= max ? { min, max } : null;
}

export function tileBands(
  count: number,
  capacity: number,
  axis: 'column' | 'row',
  interval: number,
  fromEnd: boolean,
): TileBand[] {
  if (count <= capacity) return [{ overlapStart: 0, start: 0, end: count }];
  const step = Math.floor((capacity - TILE_OVERLAP) / interval) * interval;
  if (!(step >= interval)) {
    throw new Error(`chart-export-tiles: page too small for this cell size (${axis} capacity ${capacity})`);
  }
  const starts: number[] = [];
  if (fromEnd) {
    for (let start = count - step; start > 0; start -= step) starts.unshift(start);
    starts.unshift(0);
  } else {
    for (let start = 0; start < count; start += step) starts.push(start);
  }
  return starts.map((start, i) => ({
    overlapStart: i === 0 ? start : start - TILE_OVERLAP,
    start,
    end: starts[i + 1] ?? count,
  }));
}

export interface PlanTilesOptions {
  readonly cellPt: number;
  readonly printableWpt: number;
  readonly printableHpt: number;
  readonly rowAspect?: number;
  readonly tickInterval?: number;
  /** Column bands anchored at the right: row 0 is worked from the right. */
  readonly originRight?: boolean;
}

export function planTiles(columns: number, rows: number, options: PlanTilesOptions): TilePlan {
  if (!(columns > 0 && rows > 0)) throw new Error('chart-export-tiles: chart has no cells');
  const { cellPt } = options;
  const aspect = options.rowAspect ?? 1;
  const interval = options.tickInterval ?? DEFAULT_TICK_INTERVAL;
  const colCapacity = Math.floor(options.printableWpt / cellPt - TILE_DECORATION.across);
  const rowCapacity = Math.floor((options.printableHpt - TILE_DECORATION.down * cellPt) / (cellPt * aspect));
  return {
    cellPt,
    colBands: tileBands(columns, colCapacity, 'column', interval, options.originRight ?? false),
    // Rows always from the end: tiles are anchored at the bottom row, where knitting starts.
    rowBands: tileBands(rows, rowCapacity, 'row', interval, true),
  };
}

export interface TilePlanOptions {
  readonly pageSizeId?: string;
  readonly orientation?: PageOrientation;
  readonly cellPt?: number;
  readonly includeKey?: boolean;
  readonly aspect?: 'square' | 'gauge';
  readonly gridTicks?: GridTicks;
}

export function tileRowAspect(chart: Pick<ExportChart, 'gauge'>, aspect: 'square' | 'gauge' | undefined): number {
  return aspect === 'gauge' ? gaugeRowAspect(chart) : 1;
}

/** Whether row 0 is a right-side row (worked from the right), from the chart's row labels when
 *  the caller has them (reading them walks every cell). */
export function firstRowIsRightSide(chart: ExportChart, labels: readonly RowLabel[] = rowLabels(chart)): boolean {
  return chart.numRows > 0 && labels[0]?.isRS === true;
}

export function planTiledPdf(chart: ExportChart, options: TilePlanOptions): TiledPlanSummary {
  const cellPt = options.cellPt ?? DEFAULT_CELL_PT;
  if (!(cellPt >= MIN_CELL_PT - 1e-9)) {
    throw new Error(`chart-export-pdf-tiled: cell size ${cellPt.toFixed(1)}pt is below the legibility floor`);
  }
  const area = tiledPrintableArea(options.pageSizeId, options.orientation);
  const plan = planTiles(chart.numStitches, chart.numRows, {
    cellPt,
    printableWpt: area.widthPt,
    printableHpt: area.heightPt,
    rowAspect: tileRowAspect(chart, options.aspect),
    tickInterval: options.gridTicks?.interval ?? DEFAULT_TICK_INTERVAL,
    originRight: firstRowIsRightSide(chart),
  });
  const tilesAcross = plan.colBands.length;
  const tilesDown = plan.rowBands.length;
  return {
    plan,
    tilesAcross,
    tilesDown,
    pageCount: 1 + ((options.includeKey ?? true) ? 1 : 0) + tilesAcross * tilesDown,
    cellMm: mmFromPt(cellPt),
  };
}

/** "A" ... "Z", "AA", "AB" ...: the letter of the n-th row band (0 first). */
export function bandLetter(index: number): string {
  let n = index + 1;
  let letters = '';
  while (n > 0) {
    const digit = (n - 1) % 26;
    letters = String.fromCharCode(65 + digit) + letters;
    n = Math.floor((n - 1) / 26);
  }
  return letters;
}
