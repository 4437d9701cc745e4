// Our own PDF writer: numbered objects and the file (object-writer), a document's shared
// resources and embedded fonts (document-builder), and page content (content-stream). No PDF
// library. Chart exports and the written-instructions PDF both write through it. Pure
// TypeScript, synchronous, no module-level state.
export {
  formatPdfNumber,
  hex4,
  pdfDate,
  pdfDocumentId,
  pdfInfoDictionary,
  pdfTextString,
  utf16Hex,
  type PdfInfo,
} from './pdf-values.ts';
export { PDF_DEFLATE_LEVEL, ZlibChunkDeflater, deflateChunks, type ByteChunks } from './zlib-stream.ts';
export { PdfObjectWriter, PdfRef, type StreamOptions } from './object-writer.ts';
export type { EmbeddedFontInput, FontSubsetter, GlyphUsage, OutlineFormat, ParsedFont } from './font-types.ts';
export { extractCffTable, postScriptName, subsetTag, toUnicodeCMap, widthsArray } from './embedded-font.ts';
export {
  BLEND_MODES,
  PdfDocumentBuilder,
  type BlendMode,
  type FormInput,
  type RasterImage,
  type ResourceHandle,
} from './document-builder.ts';
export {
  CHUNK_LINES,
  IDENTITY_MATRIX,
  PdfContentStream,
  documentSpace,
  escapeAsciiText,
  formatMatrix,
  yDownFromTopLeft,
  type FillRule,
  type GlyphDraw,
  type Matrix,
  type Paint,
  type PathSegment,
  type PdfColor,
  type PdfDocumentSpace,
  type StrokeStyle,
  type TextDraw,
} from './content-stream.ts';
