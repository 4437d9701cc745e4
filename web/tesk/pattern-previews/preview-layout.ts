// What a pattern preview draws, as plain data: the grid lines and, per cell, a faint square
// or a stitch's artwork placed at its corner. The lit renderer turns this into SVG; keeping
// the walk here lets it be checked without a page.
import { stitchSymbol, type StitchSymbol, type SymbolPath, type SymbolStyle } from '../stitch-symbols/api.ts';
import type { StitchPattern } from '../stitch-patterns/api.ts';

/** SVG user units per chart cell. */
export const CELL_UNITS = 100;

export interface PreviewLine {
  readonly x1: number;
  readonly y1: number;
  readonly x2: number;
  readonly y2: number;
}

export type PreviewCell =
  | { readonly kind: 'no-stitch'; readonly x: number; readonly y: number }
  | { readonly kind: 'stitch'; readonly x: number; readonly y: number; readonly paths: readonly SymbolPath[] };

export interface PreviewLayout {
  readonly width: number;
  readonly height: number;
  /** Vertical lines first, then horizontal ones: the order they are drawn in. */
  readonly lines: readonly PreviewLine[];
  readonly cells: readonly PreviewCell[];
}

/**
 * A stitch's artwork, or undefined when it has none. A block read from a file may hold any
 * text, including a cable id with impossible counts; such a stitch draws as having no artwork
 * instead of failing the whole preview.
 */
export function stitchArtwork(stitchId: string, style: SymbolStyle): StitchSymbol | undefined {
  try {
    return stitchSymbol(stitchId, style);
  } catch {
    return undefined;
  }
}

/** The cells an artwork covers: its width in cells, halves rounding up, at least one. */
export function artworkCellSpan(symbol: Pick<StitchSymbol, 'w'>): number {
  return Math.max(1, Math.round(symbol.w / CELL_UNITS));
}

/**
 * Tiles the block over cols x rows cells from the bottom-left corner (block row 0 at the
 * bottom). A stitch wider than the columns left in its preview row ends that row.
 */
export function patternPreviewLayout(
  pattern: Pick<StitchPattern, 'block'>,
  cols = 8,
  rows = cols,
  style: SymbolStyle = 'classic',
): PreviewLayout {
  const width = cols * CELL_UNITS;
  const height = rows * CELL_UNITS;
  const lines: PreviewLine[] = [];
  for (let c = 0; c <= cols; c++) lines.push({ x1: c * CELL_UNITS, y1: 0, x2: c * CELL_UNITS, y2: height });
  for (let r = 0; r <= rows; r++) lines.push({ x1: 0, y1: r * CELL_UNITS, x2: width, y2: r * CELL_UNITS });

  const cells: PreviewCell[] = [];
  const block = pattern.block;
  const blockRows = block.length;
  const blockCols = block[0]?.length ?? 0;
  if (blockRows === 0 || blockCols === 0) return { width, height, lines, cells };

  for (let d = 0; d < rows; d++) {
    const y = (rows - 1 - d) * CELL_UNITS;
    const blockRow = block[d % blockRows] ?? [];
    let c = 0;
    while (c < cols) {
      const cell = blockRow[c % blockCols] ?? null;
      if (cell === null) {
        c += 1;
      } else if (cell === 'no-stitch') {
        cells.push({ kind: 'no-stitch', x: c * CELL_UNITS, y });
        c += 1;
      } else {
        const artwork = stitchArtwork(cell, style);
        if (artwork === undefined) {
          c += 1;
          continue;
        }
        const span = artworkCellSpan(artwork);
        if (c + span > cols) break;
        cells.push({ kind: 'stitch', x: c * CELL_UNITS, y, paths: artwork.paths });
        c += span;
      }
    }
  }
  return { width, height, lines, cells };
}
