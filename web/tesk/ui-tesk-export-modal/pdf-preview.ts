// The PDF preview: the exported file's first pages drawn on canvases by npm pdfjs-dist, which
// this dialog alone loads (its own chunk, imported on first use). Its worker is served from the
// webroot beside the main script. This version of the library has no eval path; the scripting
// sandbox is never loaded, so a PDF's scripts cannot run; XFA forms stay off.

/** Pages drawn at most; a tiled document's later pages are left out of the preview. */
export const PREVIEW_MAX_PAGES = 3;

export interface DrawnPages {
  readonly canvases: HTMLCanvasElement[];
  readonly pageCount: number;
}

type PdfJs = typeof import('pdfjs-dist');

export class PdfPreviewRenderer {
  private library: Promise<PdfJs> | undefined;
  // One worker for the page's life: starting one per preview costs more than drawing.
  private worker: InstanceType<PdfJs['PDFWorker']> | undefined;

  constructor(private readonly workerUrl: URL) {}

  private load(): Promise<PdfJs> {
    this.library ??= import('pdfjs-dist').then((pdfjs) => {
      pdfjs.GlobalWorkerOptions.workerSrc = this.workerUrl.href;
      return pdfjs;
    });
    // A failed load is forgotten, so the next preview tries again.
    this.library.catch(() => (this.library = undefined));
    return this.library;
  }

  /** Draws the first pages at a width in CSS pixels; device pixels follow the screen. */
  async draw(bytes: Uint8Array, cssWidth: number, doc: Document = document): Promise<DrawnPages> {
    const pdfjs = await this.load();
    // The library hands the buffer to its worker; the caller keeps its own bytes.
    this.worker ??= new pdfjs.PDFWorker();
    // Glyphs are drawn as paths (no font faces added to the page).
    const task = pdfjs.getDocument({
      data: bytes.slice(),
      worker: this.worker,
      enableXfa: false,
      useWorkerFetch: false,
      disableFontFace: true,
    });
    const pdf = await task.promise;
    try {
      const ratio = doc.defaultView?.devicePixelRatio ?? 1;
      const canvases: HTMLCanvasElement[] = [];
      const count = Math.min(pdf.numPages, PREVIEW_MAX_PAGES);
      for (let n = 1; n <= count; n++) {
        const page = await pdf.getPage(n);
        const unit = page.getViewport({ scale: 1 });
        const viewport = page.getViewport({ scale: (cssWidth / unit.width) * ratio });
        const canvas = doc.createElement('canvas');
        canvas.width = Math.max(1, Math.floor(viewport.width));
        canvas.height = Math.max(1, Math.floor(viewport.height));
        // Shown at most at its CSS width; the sheet shrinks it to fit the preview area.
        canvas.style.maxWidth = `${cssWidth}px`;
        canvas.className = 'pdf-page';
        await page.render({ canvas, viewport }).promise;
        canvases.push(canvas);
      }
      return { canvases, pageCount: pdf.numPages };
    } finally {
      void task.destroy();
    }
  }
}
