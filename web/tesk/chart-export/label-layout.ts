// Label texts placed glyph by glyph with the font's own advances: no kerning, no shaping, one
// weight (a bold flag changes nothing here).
import type { GlyphUsage } from '../pdf-writer/api.ts';
import type { TextPrimitive } from './render-model-types.ts';
import type { LabelFont } from './sfnt-font.ts';

export interface GlyphPlacement {
  readonly glyphId: number;
  readonly originX: number;
  readonly originY: number;
  readonly fontSize: number;
}

export interface LabelLayout {
  readonly usages: readonly GlyphUsage[];
  readonly placements: readonly GlyphPlacement[];
}

type LabelText = Pick<TextPrimitive, 'x' | 'y' | 'text' | 'size' | 'align' | 'baseline'>;

// Control and format characters (a bell, a zero-width joiner) draw nothing anywhere else; a
// font maps them to its empty box, so they are left out here.
const INVISIBLE = /[\p{Cc}\p{Cf}]/gu;

/** The characters of a label that are drawn. */
export function drawnCharacters(text: string): string[] {
  return [...text.replace(INVISIBLE, '')];
}

/** Whether the font lacks a glyph for some drawn character of the text. */
export function lacksGlyphs(font: LabelFont, text: string): boolean {
  return drawnCharacters(text).some((character) => font.glyphIndex(character.codePointAt(0)!) === 0);
}

/** The advance of the drawn characters at a font size, in the size's units. */
export function labelTextWidth(font: LabelFont, text: string, size: number): number {
  let width = 0;
  for (const character of drawnCharacters(text))
    width += font.advanceWidth(font.glyphIndex(character.codePointAt(0)!)) ?? 0;
  return (width * size) / font.unitsPerEm;
}

export function layoutLabelText(font: LabelFont, text: LabelText): LabelLayout {
  const scale = text.size / font.unitsPerEm;
  const glyphs = drawnCharacters(text.text).map((character) => {
    const glyphId = font.glyphIndex(character.codePointAt(0)!);
    const advance = font.advanceWidth(glyphId);
    if (advance === undefined) throw new Error(`chart-export-pdf-text: font has no glyph ${glyphId}`);
    if (!Number.isFinite(advance)) throw new Error(`chart-export-pdf-text: glyph ${glyphId} has no finite advance`);
    return { character, glyphId, advance };
  });
  const width = glyphs.reduce((sum, g) => sum + g.advance * scale, 0);
  let x = text.align === 'center' ? text.x - width / 2 : text.align === 'right' ? text.x - width : text.x;
  const y =
    text.baseline === 'top'
      ? text.y + font.ascender * scale
      : text.baseline === 'bottom'
        ? text.y + font.descender * scale
        : text.y + ((font.ascender + font.descender) * scale) / 2;
  const usages: GlyphUsage[] = [];
  const placements: GlyphPlacement[] = [];
  for (const g of glyphs) {
    usages.push({ cid: g.glyphId, glyphId: g.glyphId, unicode: g.character, advanceWidth: g.advance });
    placements.push({ glyphId: g.glyphId, originX: x, originY: y, fontSize: text.size });
    x += g.advance * scale;
  }
  return { usages, placements };
}
