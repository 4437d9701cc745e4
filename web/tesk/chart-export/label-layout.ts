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

export function layoutLabelText(font: LabelFont, text: LabelText): LabelLayout {
  const scale = text.size / font.unitsPerEm;
  const glyphs = [...text.text].map((character) => {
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
