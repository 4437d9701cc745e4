// What the document builder needs of a parsed font file and of a subsetter.

export type OutlineFormat = 'truetype' | 'cff';

export interface ParsedFont {
  readonly outlineFormat: OutlineFormat | string;
  readonly unitsPerEm: number;
  readonly ascender: number;
  readonly descender: number;
  /** One text, or texts by language ("en", ...). */
  readonly postScriptName: string | Readonly<Record<string, string>> | undefined;
  readonly head:
    | { readonly xMin: number; readonly yMin: number; readonly xMax: number; readonly yMax: number }
    | undefined;
  readonly os2?: { readonly sCapHeight?: number };
  readonly post?: { readonly italicAngle?: number };
}

/** One glyph to embed. */
export interface GlyphUsage {
  /** The code content streams use, 0 ... 65535. */
  readonly cid: number;
  /** The glyph's index in the full font. */
  readonly glyphId: number;
  /** The text the glyph stands for. */
  readonly unicode: string;
  /** In font units. */
  readonly advanceWidth: number;
}

export interface EmbeddedFontInput {
  readonly font: ParsedFont;
  readonly fontBytes: Uint8Array;
  readonly glyphs: readonly GlyphUsage[];
}

export interface FontSubsetter {
  subset(fontBytes: Uint8Array, glyphIds: readonly number[]): Uint8Array;
}
