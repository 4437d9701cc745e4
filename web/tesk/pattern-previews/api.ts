// Drawing stitches and stitch patterns outside the chart canvas: a stitch's glyph, a tiled
// pattern preview and a paged grid of pattern tiles with its styles. The pattern library modal
// and the properties panel both use them. Stateless; no store is read. Import from this file
// only.
export {
  renderPatternGrid,
  renderPatternPreview,
  renderStitchGlyph,
  patternGridStyles,
  type PatternGridOptions,
} from './pattern-previews.ts';
export { gridPage, type GridPage, type PagerButton, type PagerLabelKey } from './grid-pages.ts';
export {
  CELL_UNITS,
  artworkCellSpan,
  patternPreviewLayout,
  stitchArtwork,
  type PreviewCell,
  type PreviewLayout,
  type PreviewLine,
} from './preview-layout.ts';
