// Render models painted on a browser 2-D canvas: the PNG export, the live PNG preview and the
// raster page of a PDF. Symbol paths are parsed once per distinct path text and kept by the
// painter (the artwork set is small and fixed), so the page keeps one painter for its life.
import type { ChartRenderModel, RenderPrimitive } from './render-model-types.ts';

/** Past this many pixels some browsers hand back a blank image instead of failing. */
export const RASTER_CAP_PIXELS = 16_700_000;
const FONT_FAMILY = 'system-ui, sans-serif';
const SYMBOL_STROKE_WIDTH = 8;

export interface RasterSize {
  readonly width: number;
  readonly height: number;
  readonly megapixels: number;
}

export function rasterSize(model: Pick<ChartRenderModel, 'width' | 'height'>, scale: number): RasterSize {
  const width = Math.round(model.width * scale);
  const height = Math.round(model.height * scale);
  return { width, height, megapixels: (width * height) / 1_000_000 };
}

/**
 * The largest scale that keeps the image within the raster cap; 1 for a model of no area.
 * Each side is rounded after the scale, which can add up to a pixel to each, so the square
 * root alone can land a few thousand pixels over: lower it until the rounded sides hold.
 */
export function maxRasterScale(model: Pick<ChartRenderModel, 'width' | 'height'>): number {
  const area = model.width * model.height;
  if (!(area > 0)) return 1;
  let scale = Math.sqrt(RASTER_CAP_PIXELS / area);
  const pixels = (s: number) => Math.round(model.width * s) * Math.round(model.height * s);
  // Each pass drops the side nearest to its rounding edge by one pixel; a few passes suffice.
  for (let pass = 0; pass < 64 && pixels(scale) > RASTER_CAP_PIXELS; pass++) {
    const widthEdge = (Math.round(model.width * scale) - 0.5) / model.width;
    const heightEdge = (Math.round(model.height * scale) - 0.5) / model.height;
    scale = Math.max(widthEdge, heightEdge) * (1 - 1e-12);
  }
  return scale;
}

type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export class ChartCanvasPainter {
  private readonly paths = new Map<string, Path2D>();

  paintPrimitive(ctx: Context2D, primitive: RenderPrimitive): void {
    switch (primitive.kind) {
      case 'rect':
        ctx.fillStyle = primitive.fill;
        ctx.fillRect(primitive.x, primitive.y, primitive.w, primitive.h);
        break;
      case 'line':
        ctx.strokeStyle = primitive.color;
        ctx.lineWidth = primitive.width;
        ctx.beginPath();
        ctx.moveTo(primitive.x1, primitive.y1);
        ctx.lineTo(primitive.x2, primitive.y2);
        ctx.stroke();
        break;
      case 'text':
        ctx.fillStyle = primitive.color;
        ctx.font = `${primitive.bold ? '600 ' : ''}${primitive.size}px ${FONT_FAMILY}`;
        ctx.textAlign = primitive.align;
        ctx.textBaseline = primitive.baseline;
        ctx.fillText(primitive.text, primitive.x, primitive.y);
        break;
      case 'symbol': {
        ctx.save();
        ctx.translate(primitive.x, primitive.y);
        ctx.scale(primitive.scale, primitive.scaleY);
        ctx.lineCap = 'round';
        ctx.lineJoin = 'round';
        const path = this.path(primitive.d);
        if (primitive.filled) {
          ctx.fillStyle = primitive.color;
          ctx.fill(path, 'nonzero');
        } else {
          ctx.strokeStyle = primitive.color;
          ctx.lineWidth = SYMBOL_STROKE_WIDTH;
          ctx.stroke(path);
        }
        ctx.restore();
        break;
      }
      case 'pushClip':
        ctx.save();
        ctx.beginPath();
        ctx.rect(primitive.x, primitive.y, primitive.w, primitive.h);
        ctx.clip();
        break;
      case 'popClip':
        ctx.restore();
        break;
    }
  }

  paintRenderModel(ctx: Context2D, model: ChartRenderModel, scale: number): void {
    ctx.save();
    ctx.scale(scale, scale);
    for (const primitive of model.primitives) this.paintPrimitive(ctx, primitive);
    ctx.restore();
  }

  /** A new canvas of the model's raster size with the model painted on it; the area names
   *  who asked, in the error of a canvas without a 2-D context. */
  rasterizeRenderModel(
    model: ChartRenderModel,
    scale: number,
    doc: Document = document,
    area = 'chart-export',
  ): HTMLCanvasElement {
    const size = rasterSize(model, scale);
    const canvas = doc.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const ctx = canvas.getContext('2d');
    if (ctx === null) throw new Error(`${area}: could not acquire a 2D context`);
    this.paintRenderModel(ctx, model, scale);
    return canvas;
  }

  private path(d: string): Path2D {
    let path = this.paths.get(d);
    if (path === undefined) {
      path = new Path2D(d);
      this.paths.set(d, path);
    }
    return path;
  }
}

/** The scale a PNG export uses: the resolution's own, lowered to the raster cap when needed. */
export function pngExportScale(model: ChartRenderModel, resolutionScale: number): number {
  return Math.min(resolutionScale, maxRasterScale(model));
}

/** The chart as PNG bytes, encoded by the browser. */
export async function exportChartPng(
  painter: ChartCanvasPainter,
  model: ChartRenderModel,
  resolutionScale: number,
  doc: Document = document,
): Promise<Blob> {
  const scale = pngExportScale(model, resolutionScale);
  const canvas = painter.rasterizeRenderModel(model, scale, doc, 'tesk-export-modal');
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (blob === null) throw new Error('tesk-export-modal: the browser produced no PNG data');
  return blob;
}
