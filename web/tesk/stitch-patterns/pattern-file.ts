// Reading a pattern library file (already parsed JSON) into checked copies of its patterns.
// A file that fails any check is refused whole, so an import never adds half a file.
import { checkPatternBlock, patternFileStitchWidth } from './pattern-block-check.ts';
import type { PatternCell, PatternLibraryFileV1, StitchPattern } from './pattern-types.ts';

export const PATTERN_FILE_MAX_PATTERNS = 10_000;
export const PATTERN_FILE_MAX_TEXT = 200;

export class PatternLibraryFileError extends Error {
  override name = 'PatternLibraryFileError';
}

function fail(message: string): never {
  throw new PatternLibraryFileError(message);
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The file's patterns as fresh {id, name, category?, block} records; throws
 *  PatternLibraryFileError with the reason otherwise. */
export function readPatternLibraryFile(data: unknown): PatternLibraryFileV1 {
  if (!isObject(data)) fail('Not a Tesk pattern library file.');
  if (data['version'] !== 1) fail('Not a Tesk pattern library file (expected version 1).');
  const entries = data['patterns'];
  if (!Array.isArray(entries)) fail('Pattern library file has no patterns array.');
  if (entries.length > PATTERN_FILE_MAX_PATTERNS) {
    fail(`Pattern library file holds more than ${PATTERN_FILE_MAX_PATTERNS} patterns.`);
  }
  const seen = new Set<string>();
  const patterns: StitchPattern[] = [];
  for (const entry of entries) {
    const pattern = readEntry(entry);
    if (seen.has(pattern.id)) fail(`Pattern library file holds the id "${pattern.id}" twice.`);
    seen.add(pattern.id);
    patterns.push(pattern);
  }
  return { version: 1, patterns };
}

function readEntry(entry: unknown): StitchPattern {
  if (!isObject(entry)) fail('Pattern library file holds an entry with no id, name or block.');
  const { id, name, category, block } = entry;
  if (typeof id !== 'string' || id === '' || typeof name !== 'string' || !Array.isArray(block)) {
    fail('Pattern library file holds an entry with no id, name or block.');
  }
  const tooLong = longPatternText({ id, name, category: typeof category === 'string' ? category : undefined, block });
  if (tooLong !== null) {
    fail(`Pattern library file holds a pattern whose ${tooLong} is longer than ${PATTERN_FILE_MAX_TEXT} characters.`);
  }
  const rows: PatternCell[][] = [];
  for (const row of block) {
    if (!Array.isArray(row) || !row.every((cell) => typeof cell === 'string' || cell === null)) {
      fail(`"${name}": block rows must hold stitch ids, no-stitch cells or continuations.`);
    }
    rows.push([...(row as PatternCell[])]);
  }
  const reason = checkPatternBlock(rows, patternFileStitchWidth);
  if (reason !== null) fail(`"${name}": ${reason}`);
  const copy: { id: string; name: string; category?: string; block: PatternCell[][] } = { id, name, block: rows };
  if (typeof category === 'string') copy.category = category;
  return copy;
}

/** Which text of a pattern is longer than any pattern needs ("id", "name", "category" or
 *  "stitch id"), or null when every one fits. */
export function longPatternText(pattern: {
  readonly id: string;
  readonly name: string;
  readonly category?: string | undefined;
  readonly block: readonly unknown[];
}): string | null {
  if (pattern.id.length > PATTERN_FILE_MAX_TEXT) return 'id';
  if (pattern.name.length > PATTERN_FILE_MAX_TEXT) return 'name';
  if (pattern.category !== undefined && pattern.category.length > PATTERN_FILE_MAX_TEXT) return 'category';
  for (const row of pattern.block) {
    if (!Array.isArray(row)) continue;
    for (const cell of row) if (typeof cell === 'string' && cell.length > PATTERN_FILE_MAX_TEXT) return 'stitch id';
  }
  return null;
}

/** A deep copy in the stored form ({id, name, block, category?}). */
export function copyPattern(pattern: StitchPattern): StitchPattern {
  const copy: { id: string; name: string; category?: string; block: PatternCell[][] } = {
    id: pattern.id,
    name: pattern.name,
    block: pattern.block.map((row) => [...row]),
  };
  if (pattern.category !== undefined) copy.category = pattern.category;
  return copy;
}

/** Same rows, same lengths, equal cells. */
export function sameBlock(a: StitchPattern['block'], b: StitchPattern['block']): boolean {
  return (
    a.length === b.length && a.every((row, r) => row.length === b[r]!.length && row.every((c, i) => c === b[r]![i]))
  );
}
