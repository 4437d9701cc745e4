// Chart export core: the chart render model (pure), its canvas painter and PNG encoding, SVG
// path conversion for PDF, the label font with its subsetter, and vector PDF pages painted
// from the model through the PDF writer. The symbol artwork table is a parameter.
export {
  DEFAULT_PALETTE,
  DEFAULT_TITLE,
  GEOMETRY,
  REPEAT_BRACKET_COLOR,
  type ChartRenderModel,
  type ChartRenderOptions,
  type ExportChart,
  type GridTicks,
  type LinePrimitive,
  type PopClipPrimitive,
  type PushClipPrimitive,
  type RectPrimitive,
  type RenderPalette,
  type RenderPrimitive,
  type StitchSymbol,
  type SymbolArtwork,
  type SymbolPath,
  type SymbolPrimitive,
  type SymbolStyle,
  type TextAlign,
  type TextBaseline,
  type TextPrimitive,
} from './render-model-types.ts';
export { mixColor, parseHexColor, type Rgb } from './colors.ts';
export { constructionText, formatGaugeNumber, gaugeRowAspect, gaugeText, summaryText } from './key-texts.ts';
export {
  cellPrimitives,
  repeatBracketPrimitives,
  stitchesInUse,
  symbolPrimitives,
  type CellContext,
} from './cell-primitives.ts';
export {
  KEY_MAX_WIDTH,
  buildKeyPrimitives,
  buildKeyRenderModel,
  fitText,
  keyContent,
  type KeyContent,
  type KeyRenderOptions,
  type KeyTexts,
  type TextMeasure,
} from './chart-key.ts';
export {
  buildChartRenderModel,
  chartLayoutSummary,
  streamChartRenderModel,
  type ChartLayoutSummary,
  type ChartRenderStream,
} from './render-model.ts';
export { arcToCubics, svgPathToPdfSegments, type CubicPiece } from './svg-path-to-pdf.ts';
export { parseSfnt, type LabelFont } from './sfnt-font.ts';
export { hbSubsetterFromExports, instantiateSubsetter } from './hb-subsetter.ts';
export {
  LABEL_FONT_ASSET,
  LabelFontLoader,
  SUBSETTER_ASSET,
  assetFetchFrom,
  type AssetFetch,
  type LabelFontKit,
  type LoadedLabelFont,
} from './label-font.ts';
export {
  drawnCharacters,
  labelTextWidth,
  lacksGlyphs,
  layoutLabelText,
  type GlyphPlacement,
  type LabelLayout,
} from './label-layout.ts';
export { PDF_PRODUCER } from './pdf-producer.ts';
export {
  PdfPrimitivePainter,
  pageLacksGlyphs,
  planTexts,
  renderPdfDocument,
  type PdfChartDocument,
  type PdfChartPage,
  type PdfPageSource,
  type RenderPdfOptions,
  type TextPlan,
} from './vector-pdf.ts';
export {
  PAGE_MARGIN_PT,
  fitModelToPage,
  orientedPage,
  pageSizeById,
  type PageFit,
  type PageOrientation,
  type PageSize,
  type PageSizeId,
} from './page-fit.ts';
export {
  canvasRasterizer,
  rasterChartPdf,
  rasterPageScale,
  rgbFromRgba,
  type ModelRasterizer,
  type RasterPdfOptions,
  type RgbRaster,
} from './raster-pdf.ts';
export {
  labelFontMeasure,
  tiledChartPdf,
  vectorChartPdf,
  type PagePdfOptions,
  type PdfExportTools,
} from './chart-pdf.ts';
export {
  DEFAULT_CELL_PT,
  MIN_CELL_PT,
  TILE_DECORATION,
  TILE_OVERLAP,
  bandLetter,
  cellSliderRange,
  mmFromPt,
  planTiledPdf,
  planTiles,
  ptFromMm,
  tileBands,
  tileRowAspect,
  tiledCellRange,
  tiledPrintableArea,
  type CellRangeOptions,
  type TileBand,
  type TilePlan,
  type TilePlanOptions,
  type TiledPlanSummary,
} from './tile-plan.ts';
export {
  COVER_SENTENCE,
  buildTileMapRenderModel,
  buildTileRenderModel,
  buildTiledPdfDocument,
  missingArtworkError,
  wrapText,
  type TileMapOptions,
  type TileModelOptions,
  type TiledDocument,
  type TiledOptions,
} from './tile-pages.ts';
export {
  ChartCanvasPainter,
  RASTER_CAP_PIXELS,
  exportChartPng,
  maxRasterScale,
  pngExportScale,
  rasterSize,
  type RasterSize,
} from './canvas-painter.ts';
export {
  SVG_MIME,
  chartSvg,
  escapeXml,
  svgColor,
  svgNumber,
  tiledChartSvg,
  type SvgPageOptions,
} from './svg-export.ts';
