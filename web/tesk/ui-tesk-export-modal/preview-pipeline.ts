// The export dialog's previews, from options to what the dialog shows: the PNG image at most
// 900 px on its longer side with its bytes per pixel, and the document as its first pages
// painted on canvases, or a small SVG page as the file itself (an <img> of its blob URL runs
// no script). Each build runs as one call of the dialog's latest-call controller: it stops at
// the next slice once a newer build supersedes it, and what it would show is dropped.
import { rasterSize, type ChartCanvasPainter } from '../chart-export/api.ts';
import type { Call } from '../kernel/latest-call.ts';
import { buildSvgBlob, previewPages, type ExportInputs, type OnePageLayout } from './export-files.ts';
import type { ExportSettings } from './export-settings.ts';
import { paintPreviewPages, type PreviewProgress, type SliceClock } from './page-preview.ts';

export type DocPreview =
  | { kind: 'svg'; url: string }
  | { kind: 'pages'; canvases: HTMLCanvasElement[]; pageCount: number };

const PNG_PREVIEW_MAX = 900;
/** Pages painted at most: a tiled full chart has hundreds, each a canvas of a megabyte or two. */
export const PREVIEW_MAX_PAGES = 12;
/** An SVG page of up to this many cells is previewed as the file itself (an image of it). */
const SVG_FILE_PREVIEW_CELLS = 40_000;

/** What one preview build reads, and where it reports how far it has come. */
export interface PreviewJob {
  readonly inputs: ExportInputs;
  readonly settings: ExportSettings;
  readonly layout: OnePageLayout;
  readonly painter: ChartCanvasPainter;
  readonly doc: Document;
  readonly clock: SliceClock;
  onProgress(progress: PreviewProgress): void;
}

/** The PNG preview painted in slices; null when a newer build replaced it on the way. */
export async function paintPngPreview(job: PreviewJob, current: () => boolean): Promise<HTMLCanvasElement | null> {
  const { summary } = job.layout;
  const scale = Math.min(1, PNG_PREVIEW_MAX / Math.max(summary.width, summary.height));
  let canvas: HTMLCanvasElement | null = null;
  const finished = await paintPreviewPages(previewPages(job.inputs, job.settings, job.layout), {
    cssWidth: rasterSize(summary, scale).width,
    pixelRatio: 1,
    className: 'png',
    doc: job.doc,
    painter: job.painter,
    clock: job.clock,
    current,
    onPage: (page) => (canvas = page),
    onProgress: (progress) => {
      if (current()) job.onProgress(progress);
    },
  });
  return finished && current() ? canvas : null;
}

/** The encoded PNG's bytes per pixel of a painted preview, for the size estimate. */
export function pngBytesPerPixel(canvas: HTMLCanvasElement): Promise<number | null> {
  return new Promise((resolve) =>
    canvas.toBlob((blob) => resolve(blob === null ? null : blob.size / (canvas.width * canvas.height)), 'image/png'),
  );
}

export interface DocPreviewJob extends PreviewJob {
  /** The width pages are painted at, in CSS pixels. */
  readonly cssWidth: number;
  /** Shows the preview as it grows: first when the file is built or its first page painted
   *  (`built` is when the file's pages were made), then with each further page. */
  show(preview: DocPreview, built: number, first: boolean): void;
}

/** Builds and paints a document preview under `call`; true once every shown page is done. */
export async function buildDocPreview(job: DocPreviewJob, call: Call): Promise<boolean> {
  const { inputs, settings, layout } = job;
  const chart = inputs.chart;
  if (
    settings.format === 'svg' &&
    settings.pageLayout === 'single' &&
    chart.numStitches * chart.numRows <= SVG_FILE_PREVIEW_CELLS
  ) {
    // A page this small is shown as the file itself.
    const blob = buildSvgBlob(inputs, settings, layout);
    const built = performance.now();
    if (!call.current()) return false;
    job.show({ kind: 'svg', url: URL.createObjectURL(blob) }, built, true);
    return true;
  }
  const pages = previewPages(inputs, settings, layout);
  const built = performance.now();
  const shown = pages.slice(0, PREVIEW_MAX_PAGES);
  const canvases: HTMLCanvasElement[] = [];
  job.onProgress({ pagesDone: 0, pageFraction: 0, pageCount: shown.length });
  return paintPreviewPages(shown, {
    cssWidth: job.cssWidth,
    doc: job.doc,
    painter: job.painter,
    clock: job.clock,
    current: call.current,
    onPage: (canvas) => {
      canvases.push(canvas);
      // The first page replaces the previous preview; later ones join it.
      const first = canvases.length === 1;
      job.show({ kind: 'pages', canvases: first ? canvases : [...canvases], pageCount: pages.length }, built, first);
    },
    onProgress: (progress) => {
      if (call.current()) job.onProgress(progress);
    },
  });
}
