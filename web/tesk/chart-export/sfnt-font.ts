// A small reader of TrueType/OpenType font files: just what label layout and PDF embedding
// need (metrics, names, the character map and advance widths). Every read is bounds-checked;
// a damaged file fails with a message instead of reading past its end.
import type { ParsedFont } from '../pdf-writer/api.ts';

export interface LabelFont extends ParsedFont {
  readonly numGlyphs: number;
  /** The glyph of a code point; 0 (.notdef) when the font lacks it. */
  glyphIndex(codePoint: number): number;
  /** In font units; undefined for a glyph id the font does not have. */
  advanceWidth(glyphId: number): number | undefined;
}

class FontData {
  readonly view: DataView;
  constructor(readonly bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }
  check(offset: number, length: number, what: string): void {
    if (!(offset >= 0 && length >= 0 && offset + length <= this.bytes.length)) {
      throw new Error(`label font: ${what} lies outside the font file`);
    }
  }
  u16(at: number): number {
    this.check(at, 2, 'a value');
    return this.view.getUint16(at);
  }
  i16(at: number): number {
    this.check(at, 2, 'a value');
    return this.view.getInt16(at);
  }
  u32(at: number): number {
    this.check(at, 4, 'a value');
    return this.view.getUint32(at);
  }
  tag(at: number): string {
    this.check(at, 4, 'a tag');
    return String.fromCharCode(...this.bytes.subarray(at, at + 4));
  }
}

interface TableRecord {
  readonly offset: number;
  readonly length: number;
}

export function parseSfnt(bytes: Uint8Array): LabelFont {
  const data = new FontData(bytes);
  const version = data.tag(0);
  const outlineFormat = version === 'OTTO' ? 'cff' : version === '\0\x01\0\0' || version === 'true' ? 'truetype' : '';
  if (outlineFormat === '') throw new Error('label font: not a TrueType or OpenType font');
  const tables = new Map<string, TableRecord>();
  const count = data.u16(4);
  for (let i = 0; i < count; i++) {
    const record = 12 + i * 16;
    const table = { offset: data.u32(record + 8), length: data.u32(record + 12) };
    data.check(table.offset, table.length, `table ${data.tag(record)}`);
    tables.set(data.tag(record), table);
  }
  const need = (tag: string) => {
    const table = tables.get(tag);
    if (table === undefined) throw new Error(`label font: missing ${tag} table`);
    return table;
  };

  const head = need('head').offset;
  const unitsPerEm = data.u16(head + 18);
  const box = {
    xMin: data.i16(head + 36),
    yMin: data.i16(head + 38),
    xMax: data.i16(head + 40),
    yMax: data.i16(head + 42),
  };
  const hhea = need('hhea').offset;
  const ascender = data.i16(hhea + 4);
  const descender = data.i16(hhea + 6);
  const metricCount = data.u16(hhea + 34);
  const numGlyphs = data.u16(need('maxp').offset + 4);
  const hmtx = need('hmtx');
  if (metricCount === 0 || metricCount > numGlyphs) throw new Error('label font: bad horizontal metrics count');
  data.check(hmtx.offset, metricCount * 4, 'the hmtx table');
  const os2 = tables.get('OS/2');
  const post = tables.get('post');
  const cmap = readCmap(data, need('cmap').offset);

  return {
    outlineFormat,
    unitsPerEm,
    ascender,
    descender,
    postScriptName: readPostScriptName(data, tables.get('name')),
    head: box,
    ...(os2 !== undefined && data.u16(os2.offset) >= 2 && os2.length >= 90
      ? { os2: { sCapHeight: data.i16(os2.offset + 88) } }
      : {}),
    ...(post !== undefined ? { post: { italicAngle: data.view.getInt32(post.offset + 4) / 65536 } } : {}),
    numGlyphs,
    glyphIndex: (codePoint) => {
      const glyph = cmap(codePoint);
      return glyph < numGlyphs ? glyph : 0;
    },
    advanceWidth: (glyphId) => {
      if (!(Number.isInteger(glyphId) && glyphId >= 0 && glyphId < numGlyphs)) return undefined;
      return data.u16(hmtx.offset + Math.min(glyphId, metricCount - 1) * 4);
    },
  };
}

// The best Unicode subtable: format 12 (full range) before format 4 (basic plane).
function readCmap(data: FontData, cmap: number): (codePoint: number) => number {
  const count = data.u16(cmap + 2);
  let format4: number | undefined;
  let format12: number | undefined;
  for (let i = 0; i < count; i++) {
    const record = cmap + 4 + i * 8;
    const platform = data.u16(record);
    const encoding = data.u16(record + 2);
    const table = cmap + data.u32(record + 4);
    const unicode = platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10));
    if (!unicode) continue;
    const format = data.u16(table);
    if (format === 12) format12 ??= table;
    if (format === 4) format4 ??= table;
  }
  if (format12 !== undefined) return format12Lookup(data, format12);
  if (format4 !== undefined) return format4Lookup(data, format4);
  throw new Error('label font: no Unicode character map');
}

function format4Lookup(data: FontData, table: number): (codePoint: number) => number {
  const segments = data.u16(table + 6) / 2;
  const ends = table + 14;
  const starts = ends + segments * 2 + 2;
  const deltas = starts + segments * 2;
  const rangeOffsets = deltas + segments * 2;
  data.check(table, 16 + segments * 8, 'the character map');
  return (codePoint) => {
    if (codePoint > 0xffff) return 0;
    // Segments are sorted by end code: the first whose end is at or past the code point.
    let low = 0;
    let high = segments - 1;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (data.u16(ends + mid * 2) < codePoint) low = mid + 1;
      else high = mid;
    }
    const s = low;
    if (segments === 0 || codePoint > data.u16(ends + s * 2)) return 0;
    const start = data.u16(starts + s * 2);
    if (codePoint < start) return 0;
    const delta = data.i16(deltas + s * 2);
    const rangeOffset = data.u16(rangeOffsets + s * 2);
    if (rangeOffset === 0) return (codePoint + delta) & 0xffff;
    const glyph = data.u16(rangeOffsets + s * 2 + rangeOffset + (codePoint - start) * 2);
    return glyph === 0 ? 0 : (glyph + delta) & 0xffff;
  };
}

function format12Lookup(data: FontData, table: number): (codePoint: number) => number {
  const groups = data.u32(table + 12);
  data.check(table + 16, groups * 12, 'the character map');
  return (codePoint) => {
    let low = 0;
    let high = groups - 1;
    while (low <= high) {
      const mid = (low + high) >> 1;
      const group = table + 16 + mid * 12;
      const start = data.u32(group);
      const end = data.u32(group + 4);
      if (codePoint < start) high = mid - 1;
      else if (codePoint > end) low = mid + 1;
      else return data.u32(group + 8) + (codePoint - start);
    }
    return 0;
  };
}

// Name id 6; a Windows (UTF-16BE) record is preferred to a Macintosh (Roman) one.
function readPostScriptName(data: FontData, name: TableRecord | undefined): string | undefined {
  if (name === undefined) return undefined;
  const count = data.u16(name.offset + 2);
  const strings = name.offset + data.u16(name.offset + 4);
  let found: string | undefined;
  for (let i = 0; i < count; i++) {
    const record = name.offset + 6 + i * 12;
    if (data.u16(record + 6) !== 6) continue;
    const platform = data.u16(record);
    const length = data.u16(record + 8);
    const at = strings + data.u16(record + 10);
    data.check(at, length, 'a font name');
    if (platform === 3 || platform === 0) {
      let text = '';
      for (let k = 0; k + 1 < length; k += 2) text += String.fromCharCode(data.u16(at + k));
      return text;
    }
    if (platform === 1) found ??= String.fromCharCode(...data.bytes.subarray(at, at + length));
  }
  return found;
}
