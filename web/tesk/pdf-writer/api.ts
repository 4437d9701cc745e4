// Our own PDF writer: numbered objects and the file (object-writer), a document's shared
// resources and embedded fonts (document-builder), and page content (content-stream). No PDF
// library. Chart exports and the written-instructions PDF both write through it. Pure
// TypeScript, synchronous, no module-level state.
export { formatPdfNumber } from './pdf-values.ts';
export { ZlibChunkDeflater } from './zlib-stream.ts';
export { PdfObjectWriter, PdfRef } from './object-writer.ts';
export type { FontSubsetter, GlyphUsage, ParsedFont } from './font-types.ts';
export { PdfDocumentBuilder } from './document-builder.ts';
export {
  IDENTITY_MATRIX,
  PdfContentStream,
  yDownFromTopLeft,
  type PathSegment,
  type PdfColor,
  type StrokeStyle,
} from './content-stream.ts';
