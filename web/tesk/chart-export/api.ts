// Chart export core: the chart render model (pure), its canvas painter and PNG encoding, SVG
// path conversion for PDF, the label font with its subsetter, and vector PDF pages painted
// from the model through the PDF writer. The symbol artwork table is a parameter.
export {
  type ChartRenderModel,
  type ChartRenderOptions,
  type ExportChart,
  type GridTicks,
  type RenderPrimitive,
  type StitchSymbol,
  type SymbolArtwork,
  type SymbolStyle,
} from './render-model-types.ts';
export { gaugeRowAspect } from './key-texts.ts';
export { type TextMeasure } from './chart-key.ts';
export {
  buildChartRenderModel,
  chartLayoutSummary,
  streamChartRenderModel,
  type ChartLayoutSummary,
} from './render-model.ts';
export { LabelFontLoader, assetFetchFrom } from './label-font.ts';
export { fitModelToPage, pageSizeById } from './page-fit.ts';
export { canvasRasterizer, rasterChartPdf } from './raster-pdf.ts';
export { labelFontMeasure, tiledChartPdf, vectorChartPdf, type PdfExportTools } from './chart-pdf.ts';
export { cellSliderRange, planTiledPdf, ptFromMm, tiledCellRange } from './tile-plan.ts';
export { buildTiledPdfDocument, missingArtworkError, type TiledOptions } from './tile-pages.ts';
export { ChartCanvasPainter, exportChartPng, maxRasterScale, rasterSize } from './canvas-painter.ts';
export { chartSvg, tiledChartSvg } from './svg-export.ts';
