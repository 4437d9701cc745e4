// A stitch pattern: a small block of stitches that fills a region or loads the stamp.
// A block cell is a stitch id (a stitch's head), null (covered by the wider stitch to its
// left) or "no-stitch" (an empty cell); every row has the same length.

export type PatternCell = string | null;
export type PatternBlock = readonly (readonly PatternCell[])[];

export interface StitchPattern {
  readonly id: string;
  readonly name: string;
  readonly category?: string;
  readonly block: PatternBlock;
}

export interface PatternLibraryFileV1 {
  version: 1;
  patterns: StitchPattern[];
}

export const PATTERN_BLOCK_MAX = 32;
