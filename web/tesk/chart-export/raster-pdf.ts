// The raster fallback of chart PDFs: a render model painted on a canvas, read back as RGB and
// stored as one image. Used for a chart whose stitches lack vector artwork and for a page whose
// texts hold characters the label font cannot draw (which would print as empty boxes).
import {
  PdfContentStream,
  PdfDocumentBuilder,
  PdfObjectWriter,
  formatPdfNumber as fmt,
  yDownFromTopLeft,
} from '../pdf-writer/api.ts';
import { maxRasterScale, rasterSize, type ChartCanvasPainter } from './canvas-painter.ts';
import { fitModelToPage, pageSizeById, type PageOrientation } from './page-fit.ts';
import type { ChartRenderModel } from './render-model-types.ts';
import { PDF_PRODUCER } from './pdf-producer.ts';

/** Opaque pixels, three bytes each, rows from the top. */
export interface RgbRaster {
  readonly width: number;
  readonly height: number;
  readonly rgb: Uint8Array;
}

/** Paints a model at a scale (pixels per layout unit) and hands back its pixels. */
export type ModelRasterizer = (model: ChartRenderModel, scale: number) => RgbRaster;

/** The browser's rasterizer: the canvas painter on a fresh canvas, alpha dropped. */
export function canvasRasterizer(painter: ChartCanvasPainter, doc: Document = document): ModelRasterizer {
  return (model, scale) => {
    const size = rasterSize(model, scale);
    const canvas = painter.rasterizeRenderModel(model, scale, doc, 'chart-export-pdf');
    // The painter has just drawn through this context, so the canvas has one.
    const rgba = canvas.getContext('2d')!.getImageData(0, 0, size.width, size.height).data;
    // The canvas is let go before the copy so that both never sit at full size with the RGBA.
    canvas.width = 0;
    canvas.height = 0;
    return { width: size.width, height: size.height, rgb: rgbFromRgba(rgba) };
  };
}

export function rgbFromRgba(rgba: Uint8ClampedArray | Uint8Array): Uint8Array {
  const pixels = rgba.length >> 2;
  const rgb = new Uint8Array(pixels * 3);
  for (let i = 0, o = 0; i < pixels * 4; i += 4, o += 3) {
    rgb[o] = rgba[i]!;
    rgb[o + 1] = rgba[i + 1]!;
    rgb[o + 2] = rgba[i + 2]!;
  }
  return rgb;
}

/** The scale a raster page uses: the asked one, lowered to the raster cap when needed. */
export function rasterPageScale(model: ChartRenderModel, rasterScale: number): number {
  return Math.min(rasterScale, maxRasterScale(model));
}

export interface RasterPdfOptions {
  readonly pageSizeId?: string;
  readonly orientation?: PageOrientation | 'auto';
  readonly rasterScale?: number;
}

/** One page holding the chart as an image: image 1, content 2, page 3, tree 4, catalogue 5. */
export function rasterChartPdf(
  model: ChartRenderModel,
  options: RasterPdfOptions,
  rasterize: ModelRasterizer,
  now: () => Date = () => new Date(),
): Uint8Array {
  const fit = fitModelToPage(model, pageSizeById(options.pageSizeId ?? 'letter'), options.orientation ?? 'auto');
  const raster = rasterize(model, rasterPageScale(model, options.rasterScale ?? 3));
  const writer = new PdfObjectWriter();
  const builder = new PdfDocumentBuilder(writer);
  const image = builder.registerRgbImage('chart', {
    width: raster.width,
    height: raster.height,
    rgbPixels: raster.rgb,
  });
  const stream = PdfContentStream.page(yDownFromTopLeft(fit.pageHeightPt));
  stream.drawImage(image.name, { x: fit.x, y: fit.y, width: fit.width, height: fit.height });
  const content = writer.addStreamObject('', new TextEncoder().encode(stream.build()));
  const pageRef = writer.reserveRef();
  const treeRef = writer.reserveRef();
  writer.setObject(
    pageRef,
    `<< /Type /Page /Parent ${treeRef} /MediaBox [0 0 ${fmt(fit.pageWidthPt)} ${fmt(fit.pageHeightPt)}]` +
      ` /Resources << /ProcSet [/PDF /ImageC] /XObject << /${image.name} ${image.ref} >> >> /Contents ${content} >>`,
  );
  writer.setObject(treeRef, `<< /Type /Pages /Kids [${pageRef}] /Count 1 >>`);
  const catalog = writer.addObject(`<< /Type /Catalog /Pages ${treeRef} >>`);
  return writer.serialize(catalog, { producer: PDF_PRODUCER, creationDate: now() });
}
