// The records of stitch artwork: SVG path data in a box 100 units high and 100 units wide per
// chart cell the stitch covers.

export type SymbolStyle = 'classic' | 'v2';

export const SYMBOL_STYLES: readonly SymbolStyle[] = Object.freeze(['classic', 'v2']);

export interface SymbolPath {
  /** SVG path data in box units. */
  readonly d: string;
  /** True for a filled shape; absent for a stroked line (width 8, round caps and joins). */
  readonly fill?: true;
}

export interface StitchSymbol {
  /** Box width: 100 per cell the stitch covers. */
  readonly w: number;
  readonly paths: readonly SymbolPath[];
}
