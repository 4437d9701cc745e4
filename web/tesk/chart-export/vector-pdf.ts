// Render models painted as vector PDF pages: rectangles and lines as paths, symbols through
// the SVG path conversion, labels as glyphs of the embedded, subset label font. Each page's
// content streams into the deflater chunk by chunk, so a chart of millions of cells never
// becomes one giant text.
import {
  IDENTITY_MATRIX,
  formatPdfNumber as fmt,
  PdfContentStream,
  PdfDocumentBuilder,
  PdfObjectWriter,
  ZlibChunkDeflater,
  yDownFromTopLeft,
  type GlyphUsage,
  type PathSegment,
  type PdfColor,
  type StrokeStyle,
} from '../pdf-writer/api.ts';
import { parseHexColor } from './colors.ts';
import { maxRasterScale } from './canvas-painter.ts';
import { lacksGlyphs, layoutLabelText, type GlyphPlacement } from './label-layout.ts';
import type { LabelFontKit } from './label-font.ts';
import type { ChartRenderModel, RenderPrimitive, TextPrimitive } from './render-model-types.ts';
import type { ModelRasterizer } from './raster-pdf.ts';
import { PDF_PRODUCER } from './pdf-producer.ts';
import { svgPathToPdfSegments } from './svg-path-to-pdf.ts';

const AREA = 'chart-export-pdf-vector';

export interface PdfChartPage {
  readonly layout: ChartRenderModel;
  /** Points per layout unit. */
  readonly scalePt: number;
  /** Where the layout's top-left lands, in points from the page's top-left. */
  readonly x: number;
  readonly y: number;
}

/** A page whose render model is built when it is painted (and again, it must be the same). */
export interface PdfPageSource {
  readonly width: number;
  readonly height: number;
  readonly scalePt: number;
  readonly x: number;
  readonly y: number;
  build(): ChartRenderModel;
}

export interface PdfChartDocument {
  readonly pageWidthPt: number;
  readonly pageHeightPt: number;
  readonly pages: readonly (PdfChartPage | PdfPageSource)[];
}

function pageSource(page: PdfChartPage | PdfPageSource): PdfPageSource {
  if (!('layout' in page)) return page;
  const { layout, scalePt, x, y } = page;
  return { width: layout.width, height: layout.height, scalePt, x, y, build: () => layout };
}

/** Each text primitive's glyph placements, and every glyph used (first usage of an id wins). */
export interface TextPlan {
  readonly placements: ReadonlyMap<TextPrimitive, readonly GlyphPlacement[]>;
  readonly glyphs: readonly GlyphUsage[];
}

export function planTexts(kit: Pick<LabelFontKit, 'font'>, pages: readonly PdfChartPage[]): TextPlan {
  const placements = new Map<TextPrimitive, readonly GlyphPlacement[]>();
  const glyphs = new Map<number, GlyphUsage>();
  for (const page of pages) {
    for (const primitive of page.layout.primitives) {
      if (primitive.kind !== 'text') continue;
      const layout = layoutLabelText(kit.font, primitive);
      placements.set(primitive, layout.placements);
      for (const usage of layout.usages) if (!glyphs.has(usage.glyphId)) glyphs.set(usage.glyphId, usage);
    }
  }
  return { placements, glyphs: [...glyphs.values()] };
}

const lineStyle = (width: number): StrokeStyle => ({
  width,
  cap: 'butt',
  join: 'miter',
  miterLimit: 10,
  dashArray: [],
  dashOffset: 0,
});
const SYMBOL_STROKE: StrokeStyle = {
  width: 8,
  cap: 'round',
  join: 'round',
  miterLimit: 10,
  dashArray: [],
  dashOffset: 0,
};

/** Paints primitives onto one content stream; caches colours and converted symbol paths. */
export class PdfPrimitivePainter {
  private readonly colors = new Map<string, PdfColor>();
  private readonly paths = new Map<string, PathSegment[]>();

  constructor(
    private readonly stream: PdfContentStream,
    private readonly fontName: string | undefined,
    private readonly plan: TextPlan,
  ) {}

  paint(primitive: RenderPrimitive): void {
    const stream = this.stream;
    switch (primitive.kind) {
      case 'rect':
        stream.paintPath([{ type: 'rect', x: primitive.x, y: primitive.y, width: primitive.w, height: primitive.h }], {
          extGStateName: null,
          fill: { color: this.color(primitive.fill), rule: 'nonZero' },
          stroke: null,
        });
        break;
      case 'line':
        stream.paintPath(
          [
            { type: 'moveTo', x: primitive.x1, y: primitive.y1 },
            { type: 'lineTo', x: primitive.x2, y: primitive.y2 },
          ],
          {
            extGStateName: null,
            fill: null,
            stroke: { color: this.color(primitive.color), style: lineStyle(primitive.width) },
          },
        );
        break;
      case 'symbol': {
        const segments = this.symbolPath(primitive.d);
        const color = this.color(primitive.color);
        // Colour and style set before the save stay in force after it (line widths apply in
        // the space current when the path is stroked), so a run of symbols sets them once.
        if (primitive.filled) stream.setFillColor(color);
        else {
          stream.setStrokeColor(color);
          stream.setStrokeStyle(SYMBOL_STROKE);
        }
        stream.save();
        stream.transform({ a: primitive.scale, b: 0, c: 0, d: primitive.scaleY, tx: primitive.x, ty: primitive.y });
        stream.paintPath(segments, {
          extGStateName: null,
          fill: primitive.filled ? { color, rule: 'nonZero' } : null,
          stroke: primitive.filled ? null : { color, style: SYMBOL_STROKE },
        });
        stream.restore();
        break;
      }
      case 'text': {
        if (this.fontName === undefined) throw new Error(`${AREA}: text primitive with no registered font`);
        const placements = this.plan.placements.get(primitive);
        if (placements === undefined) throw new Error(`${AREA}: text primitive was not planned`);
        stream.setFillColor(this.color(primitive.color));
        for (const p of placements) {
          stream.drawGlyph(this.fontName, {
            cid: p.glyphId,
            fontSize: p.fontSize,
            scaleX: 1,
            origin: { x: p.originX, y: p.originY },
            transform: IDENTITY_MATRIX,
          });
        }
        break;
      }
      case 'pushClip':
        stream.save();
        stream.clip(
          [{ type: 'rect', x: primitive.x, y: primitive.y, width: primitive.w, height: primitive.h }],
          'nonZero',
        );
        break;
      case 'popClip':
        stream.restore();
        break;
    }
  }

  private color(text: string): PdfColor {
    let color = this.colors.get(text);
    if (color === undefined) {
      const [r, g, b] = parseHexColor(text, AREA);
      color = { space: 'rgb', components: [r / 255, g / 255, b / 255], alpha: 1 };
      this.colors.set(text, color);
    }
    return color;
  }

  private symbolPath(d: string): PathSegment[] {
    let segments = this.paths.get(d);
    if (segments === undefined) {
      segments = svgPathToPdfSegments(d);
      this.paths.set(d, segments);
    }
    return segments;
  }
}

const one = (n: number) => n.toFixed(1);

export interface RenderPdfOptions {
  readonly now?: () => Date;
  /**
   * Paints a page whose texts hold characters the label font lacks as an image instead, so no
   * glyph prints as an empty box. Without it such characters keep the font's box.
   */
  readonly rasterize?: ModelRasterizer;
  /** Pixels per layout unit of such a page (lowered to the raster cap); default 3. */
  readonly rasterScale?: number;
}

/** Whether some text of the page has a character the label font cannot draw. */
export function pageLacksGlyphs(kit: Pick<LabelFontKit, 'font'>, page: Pick<PdfChartPage, 'layout'>): boolean {
  return page.layout.primitives.some((p) => p.kind === 'text' && lacksGlyphs(kit.font, p.text));
}

function checkPagePlacement(document: PdfChartDocument, pages: readonly PdfPageSource[]): void {
  for (const page of pages) {
    const w = page.width * page.scalePt;
    const h = page.height * page.scalePt;
    const inside =
      page.x >= 0 &&
      page.y >= 0 &&
      page.x + w <= document.pageWidthPt + 0.01 &&
      page.y + h <= document.pageHeightPt + 0.01;
    if (!inside) {
      throw new Error(
        `${AREA}: page content overflows the page (${one(w)}×${one(h)}pt at ${one(page.x)},${one(page.y)})`,
      );
    }
  }
}

// What the first pass keeps of a page: its texts' placements in primitive order, or that it
// goes raster. The second pass builds the page again and paints it.
interface PagePlan {
  readonly raster: boolean;
  readonly placements: (readonly GlyphPlacement[])[];
}

/**
 * The vector PDF of the pages; the label font is embedded (subset) only when a text is drawn.
 * Each page's model is built, planned and let go, then built again and painted straight into
 * its deflater: one page's primitives are in memory at a time.
 */
export function renderPdfDocument(
  document: PdfChartDocument,
  kit: LabelFontKit,
  options: RenderPdfOptions = {},
): Uint8Array {
  if (document.pages.length === 0) throw new Error(`${AREA}: document has no pages`);
  const pages = document.pages.map(pageSource);
  checkPagePlacement(document, pages);
  const rasterize = options.rasterize;
  const glyphs = new Map<number, GlyphUsage>();
  const writer = new PdfObjectWriter();
  const builder = new PdfDocumentBuilder(writer, kit.subsetter);
  const rasterImages = new Map<number, string>();
  const plans: PagePlan[] = pages.map((page, index) => {
    const layout = page.build();
    if (rasterize !== undefined && pageLacksGlyphs(kit, { layout })) {
      // Rasterized now, while the model is at hand; the image waits compressed in the writer.
      const scale = Math.min(options.rasterScale ?? 3, maxRasterScale(layout));
      const raster = rasterize(layout, scale);
      const image = builder.registerRgbImage(`page${index}`, {
        width: raster.width,
        height: raster.height,
        rgbPixels: raster.rgb,
      });
      rasterImages.set(index, image.name);
      return { raster: true, placements: [] };
    }
    const placements: (readonly GlyphPlacement[])[] = [];
    for (const primitive of layout.primitives) {
      if (primitive.kind !== 'text') continue;
      const laid = layoutLabelText(kit.font, primitive);
      placements.push(laid.placements);
      for (const usage of laid.usages) if (!glyphs.has(usage.glyphId)) glyphs.set(usage.glyphId, usage);
    }
    return { raster: false, placements };
  });
  const fontName =
    glyphs.size > 0
      ? builder.registerEmbeddedFont('chartLabels', {
          font: kit.font,
          fontBytes: kit.fontBytes,
          glyphs: [...glyphs.values()],
        }).name
      : undefined;
  const space = yDownFromTopLeft(document.pageHeightPt);
  const pagesRef = writer.reserveRef();
  const resources = builder.buildResourcesDictionary();
  const pageRefs = pages.map((page, index) => {
    const deflater = new ZlibChunkDeflater();
    const stream = PdfContentStream.page(space, (text) => deflater.pushText(text));
    const image = rasterImages.get(index);
    if (image !== undefined) {
      const rect = { x: page.x, y: page.y, width: page.width * page.scalePt, height: page.height * page.scalePt };
      stream.drawImage(image, rect);
    } else {
      stream.transform({ a: page.scalePt, b: 0, c: 0, d: page.scalePt, tx: page.x, ty: page.y });
      const layout = page.build();
      const placements = new Map<TextPrimitive, readonly GlyphPlacement[]>();
      const planned = plans[index]!.placements;
      let next = 0;
      for (const primitive of layout.primitives) {
        if (primitive.kind === 'text') placements.set(primitive, planned[next++] ?? []);
      }
      const painter = new PdfPrimitivePainter(stream, fontName, { placements, glyphs: [] });
      for (const primitive of layout.primitives) painter.paint(primitive);
    }
    stream.build();
    const contentRef = writer.reserveRef();
    writer.setDeflatedStreamObject(contentRef, '', deflater.finish());
    const pageRef = writer.reserveRef();
    writer.setObject(
      pageRef,
      `<< /Type /Page /Parent ${pagesRef} /MediaBox [0 0 ${fmt(document.pageWidthPt)} ${fmt(document.pageHeightPt)}]` +
        ` /Resources ${resources} /Contents ${contentRef} >>`,
    );
    return pageRef;
  });
  writer.setObject(pagesRef, `<< /Type /Pages /Kids [${pageRefs.join(' ')}] /Count ${pageRefs.length} >>`);
  const catalog = writer.addObject(`<< /Type /Catalog /Pages ${pagesRef} >>`);
  const now = options.now ?? (() => new Date());
  return writer.serialize(catalog, { producer: PDF_PRODUCER, creationDate: now() });
}
