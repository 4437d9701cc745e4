// Drawing stitches and stitch patterns outside the chart canvas: a stitch's glyph, a tiled
// pattern preview and a paged grid of pattern tiles with its styles. The pattern library modal
// and the properties panel both use them. Stateless; no store is read. Import from this file
// only.
export { renderPatternGrid, renderPatternPreview, renderStitchGlyph, patternGridStyles } from './pattern-previews.ts';
