// The export dialog's document preview: each page of the document painted on a canvas at the
// size it is shown (not at the export's resolution), in slices of a few milliseconds, so the
// page answers throughout even for the full 1000 x 2000 chart. Pages appear one by one as they
// are done; a build that a newer one replaced stops at its next slice.
//
// The pages are the exported file's own models, placed as the file places them; details too
// small to see at the preview's size (symbol strokes and texts under a device pixel or two)
// are left out, which changes nothing a person can see there.
import type { ChartCanvasPainter, RenderPrimitive } from '../chart-export/api.ts';

/** One page: its size in points, and where and how large its model sits on it. */
export interface PreviewPage {
  readonly widthPt: number;
  readonly heightPt: number;
  readonly x: number;
  readonly y: number;
  /** Points per layout unit of the model. */
  readonly scalePt: number;
  /** The model's primitives in painting order, made as they are taken. */
  primitives(): Iterable<RenderPrimitive>;
  /** About how many primitives `primitives` gives, for the progress shown. */
  readonly estimate: number;
}

export interface SliceClock {
  now(): number;
  /** Gives the page thread back until the next task. */
  yieldToPage(): Promise<void>;
}

export interface PreviewProgress {
  /** Pages finished, and the fraction of the page being painted. */
  readonly pagesDone: number;
  readonly pageFraction: number;
  readonly pageCount: number;
}

export interface PaintPreviewOptions {
  readonly cssWidth: number;
  readonly doc: Document;
  readonly painter: ChartCanvasPainter;
  readonly clock: SliceClock;
  /** False once a newer build has started: this one stops at its next slice. */
  current(): boolean;
  onPage(canvas: HTMLCanvasElement, index: number): void;
  onProgress(progress: PreviewProgress): void;
  /** Milliseconds of work before the page thread is given back. */
  readonly sliceMs?: number;
  /** Device pixels per CSS pixel; the screen's unless given. */
  readonly pixelRatio?: number;
  readonly className?: string;
}

/** The smallest size, in device pixels, at which a stroke or text is worth drawing. */
const SMALLEST_VISIBLE_PX = 1.5;
const FIRST_SLICE_OPS = 1024;
const MIN_SLICE_OPS = 64;
const MAX_SLICE_OPS = 65_536;

/** Paints the pages in order; false when a newer build replaced this one on the way. */
export async function paintPreviewPages(pages: readonly PreviewPage[], options: PaintPreviewOptions): Promise<boolean> {
  const { clock, painter } = options;
  const sliceMs = options.sliceMs ?? 8;
  const ratio = options.pixelRatio ?? options.doc.defaultView?.devicePixelRatio ?? 1;
  // Primitives a slice paints, fitted to the time each slice takes.
  let budget = FIRST_SLICE_OPS;
  let sliceStart = clock.now();
  const pause = async (): Promise<boolean> => {
    await clock.yieldToPage();
    sliceStart = clock.now();
    return options.current();
  };
  const endSlice = async (ctx: CanvasRenderingContext2D, ops: number): Promise<boolean> => {
    // A canvas keeps its drawing as a recording and rasterizes it when read: reading one
    // pixel makes it do so now, within this slice, instead of all at once when shown.
    ctx.getImageData(0, 0, 1, 1);
    const spent = Math.max(0.1, clock.now() - sliceStart);
    budget = Math.round(Math.min(MAX_SLICE_OPS, Math.max(MIN_SLICE_OPS, (ops * sliceMs) / spent)));
    return pause();
  };
  // The build starts in a task of its own, not in the one that asked for it.
  if (!(await pause())) return false;
  for (const [index, page] of pages.entries()) {
    const pxPerPt = (options.cssWidth / page.widthPt) * ratio;
    const canvas = options.doc.createElement('canvas');
    canvas.width = Math.max(1, Math.round(page.widthPt * pxPerPt));
    canvas.height = Math.max(1, Math.round(page.heightPt * pxPerPt));
    canvas.className = options.className ?? 'pdf-page';
    // Shown at its CSS width at most (the sheet reads it); the sheet shrinks it to the pane.
    canvas.style.setProperty('--preview-width', `${options.cssWidth}px`);
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    if (ctx === null) throw new Error('tesk-export-modal: could not acquire a 2D context');
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.save();
    ctx.scale(pxPerPt, pxPerPt);
    ctx.translate(page.x, page.y);
    ctx.scale(page.scalePt, page.scalePt);
    const pxPerUnit = pxPerPt * page.scalePt;
    const cells = new SubPixelCells(canvas.width, canvas.height, pxPerPt * page.x, pxPerPt * page.y, pxPerUnit);
    let painted = 0;
    let inSlice = 0;
    for (const primitive of page.primitives()) {
      painted++;
      if (primitive.kind === 'rect' && cells.take(primitive)) {
        if (++inSlice < budget) continue;
      } else {
        if (!visible(primitive, pxPerUnit)) continue;
        // What comes after the cells paints over them, as in the file.
        cells.flush(ctx);
        painter.paintPrimitive(ctx, primitive);
        if (++inSlice < budget) continue;
      }
      if (++inSlice < budget) continue;
      options.onProgress({
        pagesDone: index,
        pageFraction: Math.min(1, painted / Math.max(1, page.estimate)),
        pageCount: pages.length,
      });
      if (!(await endSlice(ctx, inSlice))) return false;
      inSlice = 0;
    }
    cells.flush(ctx);
    ctx.restore();
    if (!(await endSlice(ctx, Math.max(1, inSlice)))) return false;
    options.onPage(canvas, index);
    options.onProgress({ pagesDone: index + 1, pageFraction: 0, pageCount: pages.length });
  }
  return true;
}

/**
 * Rectangles smaller than a device pixel each way (the cells of a large chart seen whole): a
 * canvas draws millions of them slowly and to no visible end, so each adds its colour, by its
 * area, to the device pixel under its centre; the pixels are then drawn at once, their colour
 * the cells' mean and their opacity the share of the pixel the cells cover.
 */
class SubPixelCells {
  private sums: Float32Array | null = null;
  private pending = false;
  private minX = Infinity;
  private minY = Infinity;
  private maxX = -1;
  private maxY = -1;
  private readonly colors = new Map<string, readonly [number, number, number] | null>();

  constructor(
    private readonly width: number,
    private readonly height: number,
    private readonly offsetX: number,
    private readonly offsetY: number,
    private readonly scale: number,
  ) {}

  /** True when the rectangle was taken in (small, of a plain colour, on the canvas). */
  take(rect: Extract<RenderPrimitive, { kind: 'rect' }>): boolean {
    const w = rect.w * this.scale;
    const h = rect.h * this.scale;
    if (!(w < 1 && h < 1) || w <= 0 || h <= 0) return false;
    const rgb = this.rgb(rect.fill);
    if (rgb === null) return false;
    const px = Math.floor(this.offsetX + rect.x * this.scale + w / 2);
    const py = Math.floor(this.offsetY + rect.y * this.scale + h / 2);
    if (px < 0 || py < 0 || px >= this.width || py >= this.height) return true;
    this.sums ??= new Float32Array(this.width * this.height * 4);
    const i = (py * this.width + px) * 4;
    const area = w * h;
    this.sums[i] = this.sums[i]! + rgb[0] * area;
    this.sums[i + 1] = this.sums[i + 1]! + rgb[1] * area;
    this.sums[i + 2] = this.sums[i + 2]! + rgb[2] * area;
    this.sums[i + 3] = this.sums[i + 3]! + area;
    this.pending = true;
    if (px < this.minX) this.minX = px;
    if (py < this.minY) this.minY = py;
    if (px > this.maxX) this.maxX = px;
    if (py > this.maxY) this.maxY = py;
    return true;
  }

  /** Draws the pixels taken in so far over what the canvas holds, and starts afresh. */
  flush(ctx: CanvasRenderingContext2D): void {
    const sums = this.sums;
    if (!this.pending || sums === null) return;
    const w = this.maxX - this.minX + 1;
    const h = this.maxY - this.minY + 1;
    const image = ctx.createImageData(w, h);
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const i = ((this.minY + y) * this.width + this.minX + x) * 4;
        const area = sums[i + 3]!;
        if (area <= 0) continue;
        const o = (y * w + x) * 4;
        image.data[o] = sums[i]! / area;
        image.data[o + 1] = sums[i + 1]! / area;
        image.data[o + 2] = sums[i + 2]! / area;
        image.data[o + 3] = Math.min(1, area) * 255;
        sums.fill(0, i, i + 4);
      }
    }
    // putImageData replaces pixels; the cells are to cover what is beneath them by their share.
    const layer = new OffscreenCanvas(w, h);
    layer.getContext('2d')!.putImageData(image, 0, 0);
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(layer, this.minX, this.minY);
    ctx.restore();
    this.pending = false;
    this.minX = this.minY = Infinity;
    this.maxX = this.maxY = -1;
  }

  private rgb(fill: string): readonly [number, number, number] | null {
    let rgb = this.colors.get(fill);
    if (rgb === undefined) {
      const hex = /^#([0-9a-f]{6})$/i.exec(fill)?.[1];
      rgb =
        hex === undefined
          ? null
          : ([0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16)) as unknown as readonly [
              number,
              number,
              number,
            ]);
      this.colors.set(fill, rgb);
    }
    return rgb;
  }
}

function visible(primitive: RenderPrimitive, pxPerUnit: number): boolean {
  switch (primitive.kind) {
    case 'symbol':
      // A symbol fills its cell's 100-unit box at its own scale.
      return 100 * Math.abs(primitive.scale) * pxPerUnit >= SMALLEST_VISIBLE_PX;
    case 'text':
      return primitive.size * pxPerUnit >= SMALLEST_VISIBLE_PX;
    default:
      return true;
  }
}

/** The page thread's clock: a message-channel task between slices (no timer clamping). */
export function pageSliceClock(win: Window): SliceClock {
  return {
    now: () => win.performance.now(),
    yieldToPage: () =>
      new Promise<void>((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          channel.port1.close();
          resolve();
        };
        channel.port2.postMessage(null);
      }),
  };
}
