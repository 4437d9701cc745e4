// Stitch patterns: the built-in blocks, tiling a block over a region, the block check shared
// with the selection commands, the pattern library file and the pattern-set reader. Pure
// TypeScript; import from this file only.
import { PATTERN_STRINGS_EN, patternNameKey } from './strings-en.ts';
import { BUILTIN_PATTERN_IDS } from './builtin-patterns.ts';
import type { StitchPattern } from './pattern-types.ts';

export type { PatternBlock, PatternLibraryFileV1, StitchPattern } from './pattern-types.ts';
export { PATTERN_BLOCK_MAX } from './pattern-types.ts';
export { BUILTIN_PATTERNS, BUILTIN_PATTERN_IDS } from './builtin-patterns.ts';
export { patternCategories } from './pattern-categories.ts';
export { tilePattern } from './tile-pattern.ts';
export {
  PATTERN_REFUSAL_STRINGS_EN,
  checkPatternBlock,
  patternFileStitchWidth,
  type PatternBlockReason,
} from './pattern-block-check.ts';
export {
  PATTERN_FILE_MAX_PATTERNS,
  PATTERN_FILE_MAX_TEXT,
  copyPattern,
  longPatternText,
  readPatternLibraryFile,
  sameBlock,
} from './pattern-file.ts';
export {
  PATTERN_LIBRARY_SECTION,
  TeskPatternSetError,
  readPatternSetFile,
  type DocumentSectionsReader,
} from './pattern-set-reader.ts';
export { PATTERN_STRINGS_EN, patternNameKey };

/** A built-in pattern's translated name; a user pattern's own name. */
export function patternDisplayName(pattern: StitchPattern, translate: (key: string) => string): string {
  return BUILTIN_PATTERN_IDS.has(pattern.id) ? translate(patternNameKey(pattern.id)) : pattern.name;
}
