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
  const endSlice = async (ctx: CanvasRenderingContext2D, ops: number): Promise<boolean> => {
    // A canvas keeps its drawing as a recording and rasterizes it when read: reading one
    // pixel makes it do so now, within this slice, instead of all at once when shown.
    ctx.getImageData(0, 0, 1, 1);
    const spent = Math.max(0.1, clock.now() - sliceStart);
    budget = Math.round(Math.min(MAX_SLICE_OPS, Math.max(MIN_SLICE_OPS, (ops * sliceMs) / spent)));
    await clock.yieldToPage();
    sliceStart = clock.now();
    return options.current();
  };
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
    let painted = 0;
    let inSlice = 0;
    for (const primitive of page.primitives()) {
      painted++;
      if (!visible(primitive, pxPerUnit)) continue;
      painter.paintPrimitive(ctx, primitive);
      if (++inSlice < budget) continue;
      options.onProgress({
        pagesDone: index,
        pageFraction: Math.min(1, painted / Math.max(1, page.estimate)),
        pageCount: pages.length,
      });
      if (!(await endSlice(ctx, inSlice))) return false;
      inSlice = 0;
    }
    ctx.restore();
    if (!(await endSlice(ctx, Math.max(1, inSlice)))) return false;
    options.onPage(canvas, index);
    options.onProgress({ pagesDone: index + 1, pageFraction: 0, pageCount: pages.length });
  }
  return true;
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
