// The shapes of the two sections that may be large, from the limits of what holds them: a chart
// holds at most its largest rows by stitches, a row is a list of cells and a cell a record of a
// few scalars (a continuation's anchor a pair); a pattern library holds at most its largest
// number of patterns, each a block of at most its largest rows by stitches of scalars. What else
// a chart or a library holds (a palette, repeat spans, custom stitches, an old thumbnail, the
// patterns' names) is left free and bounded together by weight.
import { CHART_LIMITS } from '../chart-model/api.ts';
import { PATTERN_BLOCK_MAX, PATTERN_FILE_MAX_PATTERNS } from '../stitch-patterns/api.ts';
import type { JsonShape, SectionShape } from './json-shape.ts';
import type { RefusalCode } from './refusals.ts';

const MIB = 1024 * 1024;
const SCALAR: JsonShape = Object.freeze({ kind: 'scalar' });
const FREE: JsonShape = Object.freeze({ kind: 'free' });

const list = (items: number, element: JsonShape, tooMany: RefusalCode): JsonShape =>
  Object.freeze({ kind: 'array', items, element, tooMany });
const record = (items: number, members: Record<string, JsonShape>, other: JsonShape, tooMany: RefusalCode): JsonShape =>
  Object.freeze({ kind: 'object', items, members: Object.freeze(members), other, tooMany });

// A file cell is {}, {"c": [col, row]} or {"s": id, "y": id}; a reader ignores other members, so
// a few more scalars are let through.
export const CELL_MAX_MEMBERS = 4;
// The members of a record the app writes (a chart record has eleven, a section record three, a
// pattern four), with room for members a later version adds.
const RECORD_MAX_MEMBERS = 32;

const CELL = record(CELL_MAX_MEMBERS, { c: list(2, SCALAR, 'chart_cell') }, SCALAR, 'chart_cell');

/** The chart record: rows of cells, or (an old version's) one flat list of cells. */
const CHART_RECORD = record(
  RECORD_MAX_MEMBERS,
  {
    rows: list(CHART_LIMITS.maxRows, list(CHART_LIMITS.maxColumns, CELL, 'chart_row_cells'), 'chart_rows'),
    cells: list(CHART_LIMITS.maxRows * CHART_LIMITS.maxColumns, CELL, 'chart_cells'),
  },
  FREE,
  'chart_shape',
);

// An old version's thumbnail picture (up to 16 MiB) and the rest of a chart besides its cells: a
// palette, repeat spans on at most every row, custom stitches; each a few hundred KiB at most.
export const CHART_FREE_WEIGHT = 48 * MIB;
// Every pattern's id, name and category at their longest (200 characters) weigh 7 MB.
export const LIBRARY_FREE_WEIGHT = 16 * MIB;

const chartShape = (root: JsonShape): SectionShape =>
  Object.freeze({ root, freeWeight: CHART_FREE_WEIGHT, misplaced: 'chart_shape', tooHeavy: 'chart_free' });

/** The chart in a plain chart file: the record at the text's root. */
export const CHART_FILE_SHAPE = chartShape(CHART_RECORD);

/** A section record ({pluginName, version, data}) whose data has this shape. */
const sectionRecord = (data: JsonShape, tooMany: RefusalCode) => record(RECORD_MAX_MEMBERS, { data }, FREE, tooMany);

export const CHART_SECTION_SHAPE = chartShape(sectionRecord(CHART_RECORD, 'chart_shape'));

const PATTERN = record(
  RECORD_MAX_MEMBERS,
  {
    block: list(PATTERN_BLOCK_MAX, list(PATTERN_BLOCK_MAX, SCALAR, 'library_pattern'), 'library_pattern'),
  },
  FREE,
  'library_shape',
);

const LIBRARY_RECORD = record(
  RECORD_MAX_MEMBERS,
  { patterns: list(PATTERN_FILE_MAX_PATTERNS, PATTERN, 'library_patterns') },
  FREE,
  'library_shape',
);

export const LIBRARY_SECTION_SHAPE: SectionShape = Object.freeze({
  root: sectionRecord(LIBRARY_RECORD, 'library_shape'),
  freeWeight: LIBRARY_FREE_WEIGHT,
  misplaced: 'library_shape',
  tooHeavy: 'library_free',
});
