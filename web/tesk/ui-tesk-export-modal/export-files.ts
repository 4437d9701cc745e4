// Builds the exported files from the dialog's settings: the layout of one page, the PNG, the
// SVG and the PDF (vector, raster or tiled), exactly as the preview shows them.
import {
  buildChartRenderModel,
  chartSvg,
  exportChartPng,
  missingArtworkError,
  ptFromMm,
  rasterChartPdf,
  tiledChartPdf,
  tiledChartSvg,
  vectorChartPdf,
  type ChartCanvasPainter,
  type ChartRenderModel,
  type ExportChart,
  type GridTicks,
  type PdfExportTools,
  type SymbolArtwork,
  type SymbolStyle,
  type TextMeasure,
  type TiledOptions,
} from '../chart-export/api.ts';
import { effectiveScale, gaugeIsSet, type ExportSettings } from './export-settings.ts';

export interface ExportInputs {
  readonly chart: ExportChart;
  readonly artwork: SymbolArtwork;
  readonly symbolStyle: SymbolStyle;
  readonly gridTicks: GridTicks;
  /** Present once the label font is loaded: key texts are then measured. */
  readonly measureText?: TextMeasure;
}

export type LayoutSettings = Pick<ExportSettings, 'includeKey' | 'symbolsOnly' | 'aspect'>;

export function buildLayout(inputs: ExportInputs, settings: LayoutSettings): ChartRenderModel {
  return buildChartRenderModel(inputs.chart, {
    artwork: inputs.artwork,
    includeKey: settings.includeKey,
    symbolsOnly: settings.symbolsOnly,
    symbolStyle: inputs.symbolStyle,
    // "To gauge" without a set gauge cannot be chosen; a stale choice draws square cells.
    aspect: settings.aspect === 'gauge' && gaugeIsSet(inputs.chart) ? 'gauge' : 'square',
    gridTicks: inputs.gridTicks,
    ...(inputs.measureText ? { measureText: inputs.measureText } : {}),
  });
}

function tiledOptions(inputs: ExportInputs, settings: ExportSettings): TiledOptions {
  return {
    artwork: inputs.artwork,
    pageSizeId: settings.pageSizeId,
    orientation: settings.orientation,
    cellPt: ptFromMm(settings.cellMm),
    includeKey: settings.includeKey,
    symbolsOnly: settings.symbolsOnly,
    symbolStyle: inputs.symbolStyle,
    aspect: settings.aspect,
    gridTicks: inputs.gridTicks,
    ...(inputs.measureText ? { measureText: inputs.measureText } : {}),
  };
}

export function buildSvgBlob(inputs: ExportInputs, settings: ExportSettings, layout: ChartRenderModel): Blob {
  if (settings.pageLayout === 'tiled') {
    if (layout.missingArtwork.length > 0) throw missingArtworkError(layout.missingArtwork);
    return tiledChartSvg(inputs.chart, tiledOptions(inputs, settings));
  }
  return chartSvg(layout, { pageSizeId: settings.pageSizeId, orientation: settings.orientation });
}

export async function buildPdfBytes(
  inputs: ExportInputs,
  settings: ExportSettings,
  layout: ChartRenderModel,
  tools: PdfExportTools,
): Promise<Uint8Array> {
  const page = { pageSizeId: settings.pageSizeId, orientation: settings.orientation };
  if (settings.pageLayout === 'tiled') {
    if (layout.missingArtwork.length > 0) throw missingArtworkError(layout.missingArtwork);
    return tiledChartPdf(inputs.chart, tiledOptions(inputs, settings), tools);
  }
  if (layout.missingArtwork.length > 0) {
    return rasterChartPdf(
      layout,
      { ...page, rasterScale: effectiveScale(layout, settings.resolution) },
      tools.rasterize,
      tools.now,
    );
  }
  return vectorChartPdf(layout, page, tools);
}

export function buildPngBlob(
  painter: ChartCanvasPainter,
  layout: ChartRenderModel,
  settings: ExportSettings,
): Promise<Blob> {
  return exportChartPng(painter, layout, effectiveScale(layout, settings.resolution));
}

export const EXPORT_FILES = Object.freeze({
  png: { name: 'chart.png', type: 'image/png' },
  svg: { name: 'chart.svg', type: 'image/svg+xml' },
  pdf: { name: 'chart.pdf', type: 'application/pdf' },
});
