// The written instructions as a PDF: Courier 10 pt (a standard font, not embedded) on letter
// pages with 0.75 in margins, long lines wrapped at spaces with a four-space indent, 45 lines a
// page. Every character counts as 6 pt wide, so the layout needs no font metrics. Pure.
import {
  PdfContentStream,
  PdfDocumentBuilder,
  PdfObjectWriter,
  formatPdfNumber,
  yDownFromTopLeft,
  type PdfRef,
} from '../pdf-writer/api.ts';

const MARGIN = 54;
const FONT_SIZE = 10;
const LINE_PITCH = 15;
const CHAR_WIDTH = 6;
const INDENT = '    ';
const LETTER = { widthPt: 612, heightPt: 792 };

export interface InstructionsPdfOptions {
  /** Points; letter when absent. */
  page?: { widthPt: number; heightPt: number };
  /** The creation date written into the file. */
  now?: Date;
}

export interface InstructionsLayout {
  readonly charsPerLine: number;
  readonly linesPerPage: number;
}

export function instructionsLayout(page: { widthPt: number; heightPt: number } = LETTER): InstructionsLayout {
  const charsPerLine = Math.floor((page.widthPt - 2 * MARGIN) / CHAR_WIDTH);
  const linesPerPage = Math.floor((page.heightPt - 2 * MARGIN) / LINE_PITCH);
  if (!(charsPerLine >= INDENT.length + 8)) throw new Error('instruction-export-pdf: page too narrow to wrap text');
  if (!(linesPerPage >= 1)) throw new Error('instruction-export-pdf: page too short for a single line');
  return { charsPerLine, linesPerPage };
}

/** The generator's few characters outside ASCII, in ASCII; the writer turns any other into "?". */
export function asciiInstructionLine(line: string): string {
  return line
    .replace(/\u2013/g, '-')
    .replace(/\u00d7/g, 'x')
    .replace(/\u2026/g, '...');
}

/** A line cut into pieces of at most `width` characters (later pieces indented, so they hold
 *  four fewer), each cut at the last space at or before the limit, else at the limit. */
export function wrapInstructionLine(line: string, width: number): string[] {
  if (line.length <= width) return [line];
  const pieces: string[] = [];
  let rest = line;
  let limit = width;
  let prefix = '';
  while (rest.length > limit) {
    const space = rest.lastIndexOf(' ', limit);
    const cut = space > 0 ? space : limit;
    pieces.push(prefix + rest.slice(0, cut));
    rest = rest.slice(cut).replace(/^\s+/, '');
    limit = width - INDENT.length;
    prefix = INDENT;
  }
  pieces.push(prefix + rest);
  return pieces;
}

export function instructionsPdf(lines: readonly string[], options: InstructionsPdfOptions = {}): Uint8Array {
  const page = options.page ?? LETTER;
  const { charsPerLine, linesPerPage } = instructionsLayout(page);
  const pieces = lines.flatMap((line) => wrapInstructionLine(asciiInstructionLine(line), charsPerLine));
  const pageCount = Math.max(1, Math.ceil(pieces.length / linesPerPage));

  const writer = new PdfObjectWriter();
  const builder = new PdfDocumentBuilder(writer);
  const font = builder.registerStandardFont('Courier');
  const resources = builder.buildResourcesDictionary();
  const pagesRef = writer.reserveRef();
  const mediaBox = `[0 0 ${formatPdfNumber(page.widthPt)} ${formatPdfNumber(page.heightPt)}]`;
  const encoder = new TextEncoder();
  const kids: PdfRef[] = [];
  for (let p = 0; p < pageCount; p++) {
    const content = PdfContentStream.page(yDownFromTopLeft(page.heightPt));
    pieces.slice(p * linesPerPage, (p + 1) * linesPerPage).forEach((text, slot) => {
      if (text === '') return;
      const y = MARGIN + LINE_PITCH * slot + FONT_SIZE;
      content.drawText(font.name, { text, origin: { x: MARGIN, y }, fontSize: FONT_SIZE });
    });
    const contentRef = writer.addStreamObject('', encoder.encode(content.build()));
    kids.push(
      writer.addObject(
        `<< /Type /Page /Parent ${pagesRef} /MediaBox ${mediaBox} /Resources ${resources} /Contents ${contentRef} >>`,
      ),
    );
  }
  writer.setObject(pagesRef, `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${kids.length} >>`);
  const catalog = writer.addObject(`<< /Type /Catalog /Pages ${pagesRef} >>`);
  return writer.serialize(catalog, { producer: 'Morvale Tesk', creationDate: options.now ?? new Date() });
}
