// A TrueType or CFF font embedded as a Type 0 composite font with Identity-H encoding: the
// subset font program, the descriptor, the descendant font with its widths, and a ToUnicode
// map so that text copied out of the PDF is the text that was drawn.
import type { PdfObjectWriter, PdfRef } from './object-writer.ts';
import { formatPdfNumber, hex4, utf16Hex } from './pdf-values.ts';
import type { EmbeddedFontInput, FontSubsetter, GlyphUsage, ParsedFont } from './font-types.ts';

/** Six capital letters derived from the resource name: "F1" gives "JOKHHH". */
export function subsetTag(resourceName: string): string {
  let h = 0;
  for (let i = 0; i < resourceName.length; i++) h = (Math.imul(h, 31) + resourceName.charCodeAt(i)) >>> 0;
  let tag = '';
  for (let i = 0; i < 6; i++) {
    tag += String.fromCharCode(65 + (h % 26));
    h = Math.floor(h / 26) + 7;
  }
  return tag;
}

export function postScriptName(font: ParsedFont): string {
  const raw = font.postScriptName;
  let name: string | undefined;
  if (typeof raw === 'string') name = raw;
  else if (raw !== undefined && typeof raw === 'object') {
    name = typeof raw.en === 'string' ? raw.en : Object.values(raw).find((v) => typeof v === 'string');
  }
  if (name === undefined) throw new Error('PDF export: missing postscript font name');
  const trimmed = name.trim();
  if (trimmed.length === 0) throw new Error('PDF export: PDF font name must not be empty');
  return trimmed.replace(/[^A-Za-z0-9_.-]/g, '_');
}

const sortedByCid = (glyphs: readonly GlyphUsage[]) => [...glyphs].sort((a, b) => a.cid - b.cid);

export function widthsArray(glyphs: readonly GlyphUsage[], unitsPerEm: number): string {
  const entries = sortedByCid(glyphs).map((g) => {
    if (!(Number.isFinite(g.advanceWidth) && g.advanceWidth >= 0)) {
      throw new Error(`PDF export: invalid advance width for CID ${g.cid}`);
    }
    return `${g.cid} [${formatPdfNumber((g.advanceWidth * 1000) / unitsPerEm)}]`;
  });
  return `[${entries.join(' ')}]`;
}

/**
 * The ToUnicode CMap. CID 0 is .notdef, the box drawn for every character the font lacks:
 * it maps to no text, so copying never yields one of those characters in place of another.
 */
export function toUnicodeCMap(glyphs: readonly GlyphUsage[]): string {
  const lines = [
    '/CIDInit /ProcSet findresource begin',
    '12 dict begin',
    'begincmap',
    '/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def',
    '/CMapName /Adobe-Identity-UCS def',
    '/CMapType 2 def',
    '1 begincodespacerange',
    '<0000> <FFFF>',
    'endcodespacerange',
  ];
  const mapped = sortedByCid(glyphs).filter((g) => g.cid !== 0 && g.unicode.length > 0);
  for (let start = 0; start < mapped.length; start += 100) {
    const block = mapped.slice(start, start + 100);
    lines.push(`${block.length} beginbfchar`);
    for (const g of block) lines.push(`<${hex4(g.cid)}> <${utf16Hex(g.unicode)}>`);
    lines.push('endbfchar');
  }
  lines.push('endcmap', 'CMapName currentdict /CMap defineresource pop', 'end', 'end');
  return `${lines.join('\n')}\n`;
}

/** The "CFF " table of an OpenType font with CFF outlines. */
export function extractCffTable(program: Uint8Array): Uint8Array {
  if (program.length < 12) throw new Error('PDF export: sfnt too small for a table directory');
  const view = new DataView(program.buffer, program.byteOffset, program.byteLength);
  const count = view.getUint16(4);
  if (12 + count * 16 > program.length) throw new Error('PDF export: sfnt table directory is truncated');
  for (let i = 0; i < count; i++) {
    const record = 12 + i * 16;
    const tag = String.fromCharCode(...program.subarray(record, record + 4));
    if (tag !== 'CFF ') continue;
    const offset = view.getUint32(record + 8);
    const length = view.getUint32(record + 12);
    if (offset + length > program.length) throw new Error('PDF export: CFF table extends past the sfnt buffer');
    return program.subarray(offset, offset + length);
  }
  throw new Error('PDF export: CFF-flavoured font has no "CFF " table (CFF2 is not embeddable)');
}

/** Writes the five objects of an embedded font and answers the Type 0 font's ref. */
export function embedCidFont(
  writer: PdfObjectWriter,
  resourceName: string,
  input: EmbeddedFontInput,
  subsetter: FontSubsetter | undefined,
): PdfRef {
  const { font, glyphs } = input;
  const format = font.outlineFormat;
  if (format !== 'truetype' && format !== 'cff') throw new Error(`PDF export: unsupported outline format ${format}`);
  if (glyphs.length === 0) throw new Error('PDF export: embedded PDF font requires at least one glyph');
  for (const g of glyphs) {
    if (!(Number.isInteger(g.cid) && g.cid >= 0 && g.cid <= 0xffff)) {
      throw new Error(`PDF export: glyph cid ${g.cid} out of 16-bit range`);
    }
  }
  const upm = font.unitsPerEm;
  if (!(Number.isFinite(upm) && upm > 0)) throw new Error(`PDF export: invalid font unitsPerEm ${upm}`);
  const baseFont = `${subsetTag(resourceName)}+${postScriptName(font)}`;

  const scale = 1000 / upm;
  const head = font.head;
  if (head === undefined) throw new Error('PDF export: missing head table');
  const box = [head.xMin, head.yMin, head.xMax, head.yMax];
  if (!box.every(Number.isFinite)) throw new Error('PDF export: invalid head metrics');
  const capHeight = Number.isFinite(font.os2?.sCapHeight) ? font.os2!.sCapHeight! : font.ascender;
  const italicAngle = Number.isFinite(font.post?.italicAngle) ? font.post!.italicAngle! : 0;
  const widths = widthsArray(glyphs, upm);
  const n = formatPdfNumber;

  const program = subsetter
    ? subsetter.subset(
        input.fontBytes,
        glyphs.map((g) => g.glyphId),
      )
    : input.fontBytes;
  const fontFile =
    format === 'truetype'
      ? writer.addStreamObject(`/Length1 ${program.length}`, program)
      : writer.addStreamObject('/Subtype /CIDFontType0C', extractCffTable(program));
  const toUnicode = writer.addStreamObject('', new TextEncoder().encode(toUnicodeCMap(glyphs)));
  const descriptor = writer.addObject(
    `<< /Type /FontDescriptor /FontName /${baseFont} /Flags ${italicAngle !== 0 ? 96 : 32}` +
      ` /FontBBox [${box.map((v) => n(v * scale)).join(' ')}] /ItalicAngle ${n(italicAngle)}` +
      ` /Ascent ${n(font.ascender * scale)} /Descent ${n(font.descender * scale)} /CapHeight ${n(capHeight * scale)}` +
      ` /StemV 80 ${format === 'truetype' ? '/FontFile2' : '/FontFile3'} ${fontFile} >>`,
  );
  const descendant = writer.addObject(
    `<< /Type /Font /Subtype /${format === 'truetype' ? 'CIDFontType2' : 'CIDFontType0'} /BaseFont /${baseFont}` +
      ` /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ${descriptor}` +
      ` ${format === 'truetype' ? '/CIDToGIDMap /Identity ' : ''}/DW 1000 /W ${widths} >>`,
  );
  return writer.addObject(
    `<< /Type /Font /Subtype /Type0 /BaseFont /${baseFont} /Encoding /Identity-H` +
      ` /DescendantFonts [${descendant}] /ToUnicode ${toUnicode} >>`,
  );
}
