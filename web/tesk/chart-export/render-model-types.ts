// The page-independent draw list of a chart export, its options and its geometry. One unit
// is a pixel of the PNG at scale 1; a chart cell is 24 units wide.
import type { Gauge, KnittingMode, RoundForm, Yarn, ChartWithLibrary } from '../chart-model/api.ts';

export type TextAlign = 'left' | 'center' | 'right';
export type TextBaseline = 'top' | 'middle' | 'bottom';

export interface RectPrimitive {
  readonly kind: 'rect';
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
  readonly fill: string;
}
export interface LinePrimitive {
  readonly kind: 'line';
  readonly x1: number;
  readonly y1: number;
  readonly x2: number;
  readonly y2: number;
  readonly color: string;
  readonly width: number;
}
export interface TextPrimitive {
  readonly kind: 'text';
  readonly x: number;
  readonly y: number;
  readonly text: string;
  readonly size: number;
  readonly align: TextAlign;
  readonly baseline: TextBaseline;
  readonly color: string;
  readonly bold?: boolean;
}
/** One path of a stitch symbol in its 100-unit box, placed at (x, y) and scaled. */
export interface SymbolPrimitive {
  readonly kind: 'symbol';
  readonly d: string;
  readonly filled: boolean;
  readonly x: number;
  readonly y: number;
  readonly scale: number;
  readonly scaleY: number;
  readonly color: string;
}
export interface PushClipPrimitive {
  readonly kind: 'pushClip';
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}
export interface PopClipPrimitive {
  readonly kind: 'popClip';
}

export type RenderPrimitive =
  | RectPrimitive
  | LinePrimitive
  | TextPrimitive
  | SymbolPrimitive
  | PushClipPrimitive
  | PopClipPrimitive;

export interface ChartRenderModel {
  readonly width: number;
  readonly height: number;
  /** Later primitives paint over earlier ones. */
  readonly primitives: readonly RenderPrimitive[];
  /** Stitches of the grid drawn as a text glyph for want of artwork, first met first. */
  readonly missingArtwork: readonly string[];
}

export interface RenderPalette {
  readonly background: string;
  readonly ink: string;
  readonly muted: string;
  readonly grid: string;
  readonly noStitch: string;
}

export const DEFAULT_PALETTE: RenderPalette = Object.freeze({
  background: '#ffffff',
  ink: '#111111',
  muted: '#666666',
  grid: '#c8c8c8',
  noStitch: '#dcdcdc',
});

/** Brackets keep their colour whatever the palette. */
export const REPEAT_BRACKET_COLOR = '#5028a0';

export type SymbolStyle = 'classic' | 'v2';

export interface SymbolPath {
  readonly d: string;
  readonly fill?: boolean;
}

/** A stitch's artwork: paths in a box 100 units high and 100 units per cell wide. */
export interface StitchSymbol {
  readonly w: number;
  readonly paths: readonly SymbolPath[];
}

/** The chart canvas's artwork table: a stitch's symbol in a style, or nothing. */
export type SymbolArtwork = (stitchId: string, style: SymbolStyle) => StitchSymbol | undefined;

/** What the render model reads of a chart (the chart state offers all of it). */
export interface ExportChart extends ChartWithLibrary {
  readonly numStitches: number;
  readonly numRows: number;
  readonly knittingMode: KnittingMode;
  readonly roundForm: RoundForm | null;
  readonly gauge: Gauge;
  readonly yarns: readonly Yarn[];
  yarnsInUse(): readonly Yarn[];
  /** The one shared multiplier; a group's own repeatCount stands in when absent. */
  readonly repeatMultiplier?: number;
}

export interface GridTicks {
  readonly interval: number;
  readonly majorLines: boolean;
}

export interface ChartRenderOptions {
  /** The symbol artwork table. */
  readonly artwork: SymbolArtwork;
  readonly palette?: RenderPalette;
  readonly includeKey?: boolean;
  readonly symbolsOnly?: boolean;
  readonly gridTicks?: GridTicks;
  readonly symbolStyle?: SymbolStyle;
  readonly aspect?: 'square' | 'gauge';
  readonly keyPlacement?: 'below' | 'right';
  readonly includeRepeats?: boolean;
  readonly title?: string;
  /** Measures key texts so the key widens (or cuts them) to hold them; unmeasured, 216 wide. */
  readonly measureText?: (text: string, size: number) => number;
}

export const GEOMETRY = Object.freeze({
  cell: 24,
  margin: 24,
  gutter: 33.6,
  numberBand: 33.6,
  keyGap: 24,
  keyLine: 31.2,
  keyBaseWidth: 216,
  labelSize: 12,
  titleSize: 16.8,
  minorLine: 1,
  majorLine: 1.6,
  bracketWidth: 2,
  bracketInset: 1.92,
  bracketTick: 4.08,
  keyLabelGap: 9.6,
  labelOffset: 4,
  swatchInset: 3.6,
  /** Symbol boxes are 100 units per cell. */
  symbolBox: 100,
});

export const DEFAULT_TITLE = 'Knitting Chart';
