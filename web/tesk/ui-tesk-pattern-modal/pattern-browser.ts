// What the pattern library dialog shows, as plain data over the library: the categories, the
// patterns of one, where a pattern sits when the dialog opens on it, a pattern's facts, and
// the recovery list's checked set. The element only draws these and calls the library.
import { resolveStitch, stitchDisplayName, type StitchDefinition } from '../chart-model/api.ts';
import { copyPattern, patternCategories, type PatternBlock, type StitchPattern } from '../stitch-patterns/api.ts';
import type { PatternLibraryFileV1 } from '../stitch-patterns/api.ts';
import type { PatternStatus, TeskPatternLibrary } from '../store-pattern-library/api.ts';

export const PATTERNS_PER_PAGE = 12;

/** "all", a built-in category id, or "custom". */
export type LibraryCategory = string;

export const LIBRARY_CATEGORIES: readonly LibraryCategory[] = Object.freeze([
  'all',
  ...patternCategories.map((category) => category.id),
  'custom',
]);

const BUILTIN_CATEGORY_IDS: ReadonlySet<string> = new Set(patternCategories.map((category) => category.id));

type LibraryView = Pick<TeskPatternLibrary, 'all' | 'isBuiltIn'>;

/** The patterns a category lists. Custom patterns never appear under a built-in category,
 *  whatever category they carry. */
export function visiblePatterns(library: LibraryView, category: LibraryCategory): StitchPattern[] {
  const all = library.all();
  if (category === 'all') return all;
  if (category === 'custom') return all.filter((pattern) => !library.isBuiltIn(pattern.id));
  return all.filter((pattern) => library.isBuiltIn(pattern.id) && pattern.category === category);
}

export interface BrowserPlace {
  readonly category: LibraryCategory;
  readonly page: number;
  readonly selectedId: string;
}

/** The category, page and selection that show the pattern. Fails for an id the library does
 *  not know (the library's own error) and for a built-in pattern without a category. */
export function placeOf(library: LibraryView & Pick<TeskPatternLibrary, 'get'>, id: string): BrowserPlace {
  const pattern = library.get(id);
  let category: LibraryCategory = 'custom';
  if (library.isBuiltIn(pattern.id)) {
    if (pattern.category === undefined) throw new Error(`Built-in pattern ${pattern.id} has no category`);
    category = pattern.category;
  }
  const index = visiblePatterns(library, category).findIndex((p) => p.id === pattern.id);
  if (index < 0) throw new Error(`Pattern ${pattern.id} is missing from its own category`);
  return { category, page: Math.floor(index / PATTERNS_PER_PAGE), selectedId: pattern.id };
}

/** The names of the block's distinct stitches in reading order (row 0 first, left to right);
 *  an id the stitch library does not know shows as itself. */
export function stitchNames(
  block: PatternBlock,
  library: ReadonlyMap<string, StitchDefinition>,
  translate: (key: string, params?: Record<string, string | number>) => string,
): string[] {
  const ids = new Set<string>();
  for (const row of block) for (const cell of row) if (cell !== null && cell !== 'no-stitch') ids.add(cell);
  return [...ids].map((id) => {
    const definition = resolveStitch(id, library);
    return definition === undefined ? id : stitchDisplayName(definition, translate);
  });
}

/** Width (the first row's length) and height (rows) of a block. */
export function blockSize(block: PatternBlock): { width: number; height: number } {
  return { width: block[0]?.length ?? 0, height: block.length };
}

export interface TextRef {
  readonly key: string;
  readonly params?: Record<string, string>;
}

/** Who made the pattern: the user, or the built-in set with its category when it has one of
 *  the nine (the category given as its translation key). */
export function authorText(pattern: StitchPattern, builtIn: boolean): TextRef {
  if (!builtIn) return { key: 'tesk_pattern.author.custom' };
  if (pattern.category !== undefined && BUILTIN_CATEGORY_IDS.has(pattern.category)) {
    return { key: 'tesk_pattern.author.builtin_category', params: { category: pattern.category } };
  }
  return { key: 'tesk_pattern.author.builtin' };
}

// ---- the recovery list ----

export interface PatternRecovery {
  readonly fileName: string;
  /** The file's patterns, in file order. */
  readonly patterns: readonly StitchPattern[];
  /** Ids to import. */
  readonly checked: ReadonlySet<string>;
}

type StatusOf = (pattern: StitchPattern) => PatternStatus;

/** A recovery list with the patterns the library lacks checked; conflicting ones start
 *  unchecked, present ones cannot be checked. */
export function startRecovery(
  fileName: string,
  patterns: readonly StitchPattern[],
  statusOf: StatusOf,
): PatternRecovery {
  const checked = new Set(patterns.filter((p) => statusOf(p) === 'missing').map((p) => p.id));
  return { fileName, patterns, checked };
}

/** The "Check all" box: on when every pattern that can be checked is, off and disabled when
 *  none can be. */
export function checkAllState(recovery: PatternRecovery, statusOf: StatusOf): { toggled: boolean; disabled: boolean } {
  const checkable = recovery.patterns.filter((p) => statusOf(p) !== 'present');
  return {
    toggled: checkable.length > 0 && checkable.every((p) => recovery.checked.has(p.id)),
    disabled: checkable.length === 0,
  };
}

export function checkAll(recovery: PatternRecovery, statusOf: StatusOf, on: boolean): PatternRecovery {
  const ids = on ? recovery.patterns.filter((p) => statusOf(p) !== 'present').map((p) => p.id) : [];
  return { ...recovery, checked: new Set(ids) };
}

export function checkOne(recovery: PatternRecovery, id: string, on: boolean): PatternRecovery {
  const checked = new Set(recovery.checked);
  if (on) checked.add(id);
  else checked.delete(id);
  return { ...recovery, checked };
}

/** The checked patterns as a library file, in file order, with copied blocks. */
export function recoveryFile(recovery: PatternRecovery): PatternLibraryFileV1 {
  const patterns = recovery.patterns.filter((p) => recovery.checked.has(p.id));
  return { version: 1, patterns: patterns.map(copyPattern) };
}

/** Height of one recovery row with the space under it, in CSS pixels (the styles fix it). */
export const RECOVERY_ROW_STRIDE = 64;
const RECOVERY_OVERSCAN = 4;

/**
 * The recovery rows to draw for a list scrolled to `scrollTop` and `viewHeight` tall: the ones
 * in view and a few either side, as [first, end). A file may hold a thousand patterns; only
 * what shows is drawn.
 */
export function recoveryWindow(scrollTop: number, viewHeight: number, count: number): [number, number] {
  const top = Number.isFinite(scrollTop) ? Math.max(0, scrollTop) : 0;
  const height = Number.isFinite(viewHeight) ? Math.max(0, viewHeight) : 0;
  const first = Math.max(0, Math.floor(top / RECOVERY_ROW_STRIDE) - RECOVERY_OVERSCAN);
  const end = Math.min(count, Math.ceil((top + height) / RECOVERY_ROW_STRIDE) + RECOVERY_OVERSCAN);
  return [Math.min(first, end), end];
}
