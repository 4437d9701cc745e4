// The export dialog's options and every value derived from them: defaults, the checks of
// values a select reports, the resolution's scale, the tiled cell range and the document note.
// Pure: the element reads these and renders.
import {
  cellSliderRange,
  fitModelToPage,
  maxRasterScale,
  pageSizeById,
  planTiledPdf,
  ptFromMm,
  tiledCellRange,
  type ChartRenderModel,
  type ExportChart,
  type GridTicks,
} from '../chart-export/api.ts';
import { gaugeRowAspect } from '../chart-export/api.ts';

export type ExportFormat = 'png' | 'svg' | 'pdf';
export type Resolution = 'low' | 'standard' | 'high';
export type Aspect = 'square' | 'gauge';
export type Orientation = 'portrait' | 'landscape';
export type PageLayout = 'single' | 'tiled';

export const EXPORT_FORMATS: readonly ExportFormat[] = ['png', 'svg', 'pdf'];
export const RESOLUTION_SCALES: Readonly<Record<Resolution, number>> = { low: 1, standard: 2, high: 3 };
export const DEFAULT_CELL_MM = 5;
export const RASTER_CAP_MEGAPIXELS = 16.7;

export interface ExportSettings {
  readonly format: ExportFormat;
  readonly includeKey: boolean;
  readonly symbolsOnly: boolean;
  readonly aspect: Aspect;
  readonly pageSizeId: 'letter' | 'a4';
  readonly orientation: Orientation;
  readonly pageLayout: PageLayout;
  readonly cellMm: number;
  readonly resolution: Resolution;
}

/** An attribute naming no format opens on PNG. */
export function exportFormat(value: string | null | undefined): ExportFormat {
  return EXPORT_FORMATS.includes(value as ExportFormat) ? (value as ExportFormat) : 'png';
}

export function defaultSettings(format: ExportFormat): ExportSettings {
  return {
    format,
    includeKey: true,
    symbolsOnly: false,
    aspect: 'square',
    pageSizeId: 'letter',
    orientation: 'portrait',
    pageLayout: 'single',
    cellMm: DEFAULT_CELL_MM,
    resolution: 'standard',
  };
}

function oneOf<T extends string>(what: string, allowed: readonly T[]) {
  return (value: unknown): T => {
    if (typeof value === 'string' && (allowed as readonly string[]).includes(value)) return value as T;
    throw new Error(`tesk-export-modal: unexpected ${what} '${String(value)}'`);
  };
}
export const checkAspect = oneOf<Aspect>('aspect', ['square', 'gauge']);
export const checkOrientation = oneOf<Orientation>('orientation', ['portrait', 'landscape']);
export const checkLayout = oneOf<PageLayout>('layout', ['single', 'tiled']);
export const checkResolution = oneOf<Resolution>('resolution', ['low', 'standard', 'high']);
export const checkPageSize = oneOf<'letter' | 'a4'>('page size', ['letter', 'a4']);

export function resolutionScale(id: string): number {
  return RESOLUTION_SCALES[id as Resolution] ?? 2;
}

/** The one-page document's size, from its model or its summary. */
type PageSizeOf = Pick<ChartRenderModel, 'width' | 'height'>;

export function effectiveScale(layout: PageSizeOf, resolution: string): number {
  return Math.min(resolutionScale(resolution), maxRasterScale(layout));
}

export function isCapped(layout: PageSizeOf, resolution: string): boolean {
  return resolutionScale(resolution) - effectiveScale(layout, resolution) > 0.001;
}

export function gaugeIsSet(chart: Pick<ExportChart, 'gauge'>): boolean {
  return chart.gauge.stitchesPerUnit > 0 && chart.gauge.rowsPerUnit > 0;
}

export function hasCells(chart: Pick<ExportChart, 'numStitches' | 'numRows'>): boolean {
  return chart.numStitches > 0 && chart.numRows > 0;
}

export function rowAspectOf(chart: Pick<ExportChart, 'gauge'>, aspect: Aspect): number {
  return aspect === 'gauge' && gaugeIsSet(chart) ? gaugeRowAspect(chart) : 1;
}

/** The cell slider's stops for the settings, or null when no size fits a page. */
export function cellRange(chart: Pick<ExportChart, 'gauge'>, settings: ExportSettings, ticks: GridTicks) {
  return cellSliderRange(
    tiledCellRange({
      pageSizeId: settings.pageSizeId,
      orientation: settings.orientation,
      rowAspect: rowAspectOf(chart, settings.aspect),
      gridTicks: ticks,
    }),
  );
}

/** The cell size brought into the slider's range. */
export function clampCellMm(cellMm: number, range: { min: number; max: number } | null): number {
  if (range === null) return cellMm;
  return Math.min(range.max, Math.max(range.min, cellMm));
}

/** Tiling needs cells, vector artwork for every stitch and a cell size that fits a page. */
export function tiledAvailable(
  chart: Pick<ExportChart, 'numStitches' | 'numRows'>,
  missingArtwork: readonly string[],
  range: { min: number; max: number } | null,
): boolean {
  return hasCells(chart) && missingArtwork.length === 0 && range !== null;
}

export interface TranslatedText {
  readonly key: string;
  readonly params: Record<string, string | number>;
}

/** The note under the page settings: pages of the tiled plan, or the one page's size. */
export function documentNote(
  chart: ExportChart,
  layout: PageSizeOf,
  settings: ExportSettings,
  ticks: GridTicks,
  oneDecimal: (value: number) => string,
): TranslatedText {
  if (settings.pageLayout === 'tiled' && hasCells(chart)) {
    const summary = planTiledPdf(chart, {
      pageSizeId: settings.pageSizeId,
      orientation: settings.orientation,
      cellPt: ptFromMm(settings.cellMm),
      includeKey: settings.includeKey,
      gridTicks: ticks,
      aspect: settings.aspect,
    });
    return {
      key: settings.includeKey ? 'tesk_export.doc_note.tiled_with_key' : 'tesk_export.doc_note.tiled',
      params: {
        pages: summary.pageCount,
        down: summary.tilesDown,
        across: summary.tilesAcross,
        mm: oneDecimal(settings.cellMm),
      },
    };
  }
  const fit = fitModelToPage(layout, pageSizeById(settings.pageSizeId), settings.orientation);
  const cellMm = (24 * fit.scale * 25.4) / 72;
  const cm = chart.gauge.unit === 'cm';
  const size = (pt: number) => oneDecimal(cm ? (pt * 25.4) / 72 / 10 : pt / 72);
  return {
    key: `tesk_export.doc_note.single_${settings.orientation}${cellMm < 2 ? '_small' : ''}${cm ? '_cm' : '_in'}`,
    params: { width: size(fit.width), height: size(fit.height), mm: oneDecimal(cellMm) },
  };
}

/** The PNG's size from the preview's bytes per pixel. */
export function estimatedSize(
  bytesPerPixel: number,
  pixels: number,
  oneDecimal: (value: number) => string,
): TranslatedText {
  const bytes = bytesPerPixel * pixels;
  if (bytes < 1_000_000) return { key: 'tesk_export.size_kb', params: { kb: Math.max(1, Math.round(bytes / 1000)) } };
  return { key: 'tesk_export.size_mb', params: { mb: oneDecimal(bytes / 1_000_000) } };
}
