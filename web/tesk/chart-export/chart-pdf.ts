// One-page chart PDFs: vector when the label font can draw every text, else the raster page.
import type { TextMeasure } from './chart-key.ts';
import { labelTextWidth } from './label-layout.ts';
import type { LabelFontKit } from './label-font.ts';
import { fitModelToPage, pageSizeById, type PageOrientation } from './page-fit.ts';
import { rasterChartPdf, type ModelRasterizer } from './raster-pdf.ts';
import type { ChartRenderModel, ExportChart } from './render-model-types.ts';
import type { LabelFont } from './sfnt-font.ts';
import { buildTiledPdfDocument, type TiledOptions } from './tile-pages.ts';
import { pageLacksGlyphs, renderPdfDocument } from './vector-pdf.ts';

/** What building a chart PDF needs from the page: the label font kit and a rasterizer. */
export interface PdfExportTools {
  loadLabelFontAndSubsetter(): Promise<LabelFontKit>;
  readonly rasterize: ModelRasterizer;
  readonly now?: () => Date;
}

export interface PagePdfOptions {
  readonly pageSizeId?: string;
  readonly orientation?: PageOrientation | 'auto';
}

export async function vectorChartPdf(
  model: ChartRenderModel,
  options: PagePdfOptions,
  tools: PdfExportTools,
): Promise<Uint8Array> {
  const fit = fitModelToPage(model, pageSizeById(options.pageSizeId ?? 'letter'), options.orientation ?? 'auto');
  const kit = await tools.loadLabelFontAndSubsetter();
  const page = { layout: model, scalePt: fit.scale, x: fit.x, y: fit.y };
  // A text the font cannot draw would print as empty boxes: the whole page goes raster.
  if (pageLacksGlyphs(kit, page)) return rasterChartPdf(model, options, tools.rasterize, tools.now);
  return renderPdfDocument({ pageWidthPt: fit.pageWidthPt, pageHeightPt: fit.pageHeightPt, pages: [page] }, kit, {
    ...(tools.now ? { now: tools.now } : {}),
  });
}

// Texts in PNG and SVG are drawn by the viewer's own sans-serif, which runs wider than the
// label font; the key is measured with this much room so one layout serves every format.
const OTHER_FONT_ROOM = 1.25;

/** The key's text measure from the label font. */
export function labelFontMeasure(font: LabelFont): TextMeasure {
  return (text, size) => labelTextWidth(font, text, size) * OTHER_FONT_ROOM;
}

/** The tiled document: cover, key page, tiles. Needs vector artwork for every stitch. */
export async function tiledChartPdf(
  chart: ExportChart,
  options: TiledOptions,
  tools: PdfExportTools,
): Promise<Uint8Array> {
  const document = buildTiledPdfDocument(chart, options);
  const kit = await tools.loadLabelFontAndSubsetter();
  return renderPdfDocument(document, kit, {
    rasterize: tools.rasterize,
    ...(tools.now ? { now: tools.now } : {}),
  });
}
