// Paper sizes and the fit of a render model onto a page inside half-inch margins. Pure.
import type { ChartRenderModel } from './render-model-types.ts';

export type PageSizeId = 'letter' | 'a4';
export type PageOrientation = 'portrait' | 'landscape';

export interface PageSize {
  readonly id: PageSizeId;
  /** Points, portrait. */
  readonly width: number;
  readonly height: number;
}

const PAGE_SIZES: readonly PageSize[] = Object.freeze([
  { id: 'letter', width: 612, height: 792 },
  { id: 'a4', width: 595.28, height: 841.89 },
]);

/** Points on every side of a page. */
export const PAGE_MARGIN_PT = 36;

export function pageSizeById(id: string): PageSize {
  const size = PAGE_SIZES.find((candidate) => candidate.id === id);
  if (size === undefined) throw new Error(`chart-export-pdf: unknown page size ${JSON.stringify(id)}`);
  return size;
}

/** The page size turned to the orientation. */
export function orientedPage(size: PageSize, orientation: PageOrientation): { width: number; height: number } {
  return orientation === 'landscape'
    ? { width: size.height, height: size.width }
    : { width: size.width, height: size.height };
}

export interface PageFit {
  readonly pageWidthPt: number;
  readonly pageHeightPt: number;
  /** Top-left of the content, points from the page's top-left. */
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
  /** Points per layout unit. */
  readonly scale: number;
  readonly orientation: PageOrientation;
}

function fitOn(model: Pick<ChartRenderModel, 'width' | 'height'>, size: PageSize, orientation: PageOrientation) {
  const page = orientedPage(size, orientation);
  const availableW = page.width - 2 * PAGE_MARGIN_PT;
  const availableH = page.height - 2 * PAGE_MARGIN_PT;
  const scale = Math.min(availableW / model.width, availableH / model.height);
  const width = model.width * scale;
  const height = model.height * scale;
  return {
    pageWidthPt: page.width,
    pageHeightPt: page.height,
    x: PAGE_MARGIN_PT + (availableW - width) / 2,
    y: PAGE_MARGIN_PT + (availableH - height) / 2,
    width,
    height,
    scale,
    orientation,
  };
}

/** "auto" takes portrait unless landscape gives the model a larger scale. No upper bound. */
export function fitModelToPage(
  model: Pick<ChartRenderModel, 'width' | 'height'>,
  size: PageSize,
  orientation: PageOrientation | 'auto' = 'auto',
): PageFit {
  if (!(model.width > 0 && model.height > 0 && Number.isFinite(model.width) && Number.isFinite(model.height))) {
    throw new Error(`chart-export-pdf: a model of ${model.width}×${model.height} units cannot be fitted`);
  }
  if (orientation !== 'auto') return fitOn(model, size, orientation);
  const portrait = fitOn(model, size, 'portrait');
  const landscape = fitOn(model, size, 'landscape');
  return portrait.scale >= landscape.scale ? portrait : landscape;
}
