// Builds the exported files from the dialog's settings: the layout of one page, the PNG, the
// SVG and the PDF (vector, raster or tiled), exactly as the preview shows them.
import {
  buildChartRenderModel,
  buildTiledPdfDocument,
  fitModelToPage,
  pageSizeById,
  streamChartRenderModel,
  chartLayoutSummary,
  chartSvg,
  exportChartPng,
  missingArtworkError,
  ptFromMm,
  rasterChartPdf,
  tiledChartPdf,
  tiledChartSvg,
  vectorChartPdf,
  type ChartCanvasPainter,
  type ChartLayoutSummary,
  type ChartRenderModel,
  type ChartRenderOptions,
  type ExportChart,
  type GridTicks,
  type PdfExportTools,
  type SymbolArtwork,
  type SymbolStyle,
  type TextMeasure,
  type TiledOptions,
} from '../chart-export/api.ts';
import { effectiveScale, gaugeIsSet, type ExportSettings } from './export-settings.ts';
import type { PreviewPage } from './page-preview.ts';

export interface ExportInputs {
  readonly chart: ExportChart;
  readonly artwork: SymbolArtwork;
  readonly symbolStyle: SymbolStyle;
  readonly gridTicks: GridTicks;
  /** Present once the label font is loaded: key texts are then measured. */
  readonly measureText?: TextMeasure;
}

export type LayoutSettings = Pick<ExportSettings, 'includeKey' | 'symbolsOnly' | 'aspect'>;

/** The one-page document: its summary, always at hand, and its model, built only when a
 *  one-page file or the PNG preview needs it (a full chart's model is gigabytes). */
export interface OnePageLayout {
  readonly summary: ChartLayoutSummary;
  model(): ChartRenderModel;
}

export function buildLayout(inputs: ExportInputs, settings: LayoutSettings): ChartRenderModel {
  return buildChartRenderModel(inputs.chart, layoutOptions(inputs, settings));
}

export function layoutSummary(inputs: ExportInputs, settings: LayoutSettings): ChartLayoutSummary {
  return chartLayoutSummary(inputs.chart, layoutOptions(inputs, settings));
}

function layoutOptions(inputs: ExportInputs, settings: LayoutSettings): ChartRenderOptions {
  return {
    artwork: inputs.artwork,
    includeKey: settings.includeKey,
    symbolsOnly: settings.symbolsOnly,
    symbolStyle: inputs.symbolStyle,
    // "To gauge" without a set gauge cannot be chosen; a stale choice draws square cells.
    aspect: settings.aspect === 'gauge' && gaugeIsSet(inputs.chart) ? 'gauge' : 'square',
    gridTicks: inputs.gridTicks,
    ...(inputs.measureText ? { measureText: inputs.measureText } : {}),
  };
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

export function buildSvgBlob(inputs: ExportInputs, settings: ExportSettings, layout: OnePageLayout): Blob {
  if (settings.pageLayout === 'tiled') {
    const { missingArtwork } = layout.summary;
    if (missingArtwork.length > 0) throw missingArtworkError(missingArtwork);
    return tiledChartSvg(inputs.chart, tiledOptions(inputs, settings));
  }
  return chartSvg(layout.model(), { pageSizeId: settings.pageSizeId, orientation: settings.orientation });
}

export async function buildPdfBytes(
  inputs: ExportInputs,
  settings: ExportSettings,
  layout: OnePageLayout,
  tools: PdfExportTools,
): Promise<Uint8Array> {
  const page = { pageSizeId: settings.pageSizeId, orientation: settings.orientation };
  const { missingArtwork } = layout.summary;
  if (settings.pageLayout === 'tiled') {
    if (missingArtwork.length > 0) throw missingArtworkError(missingArtwork);
    return tiledChartPdf(inputs.chart, tiledOptions(inputs, settings), tools);
  }
  const model = layout.model();
  if (missingArtwork.length > 0) {
    return rasterChartPdf(
      model,
      { ...page, rasterScale: effectiveScale(model, settings.resolution) },
      tools.rasterize,
      tools.now,
    );
  }
  return vectorChartPdf(model, page, tools);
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

/** The pages of the document the settings make, as the preview paints them: the tiled
 *  document's own pages, or the one-page model fitted to its page. For PNG, the image alone. */
export function previewPages(inputs: ExportInputs, settings: ExportSettings, layout: OnePageLayout): PreviewPage[] {
  if (settings.format !== 'png' && settings.pageLayout === 'tiled') {
    const { missingArtwork } = layout.summary;
    if (missingArtwork.length > 0) throw missingArtworkError(missingArtwork);
    const document = buildTiledPdfDocument(inputs.chart, tiledOptions(inputs, settings));
    return document.pages.map((page) => ({
      widthPt: document.pageWidthPt,
      heightPt: document.pageHeightPt,
      x: page.x,
      y: page.y,
      scalePt: page.scalePt,
      primitives: () => page.build().primitives,
      estimate: 1,
    }));
  }
  // The model's size is the summary's; its primitives are made only when painted (a full
  // chart's frame walks every cell, so that waits for the painting's own task).
  const { width, height } = layout.summary;
  const primitives = () => streamChartRenderModel(inputs.chart, layoutOptions(inputs, settings)).primitives;
  // Primitives of a cell: its fill and a symbol or two; then the lines, labels and key.
  const estimate = inputs.chart.numStitches * inputs.chart.numRows * 2;
  if (settings.format === 'png')
    return [{ widthPt: width, heightPt: height, x: 0, y: 0, scalePt: 1, primitives, estimate }];
  const fit = fitModelToPage(layout.summary, pageSizeById(settings.pageSizeId), settings.orientation);
  return [
    {
      widthPt: fit.pageWidthPt,
      heightPt: fit.pageHeightPt,
      x: fit.x,
      y: fit.y,
      scalePt: fit.scale,
      primitives,
      estimate,
    },
  ];
}
