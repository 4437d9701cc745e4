// Migrating chart files of versions 1 to 4 to the version 5 record, and the check a chart
// record passes before it may replace a document. Sizes are checked against the chart limits
// before anything is built from them, so a damaged or hostile file is refused quickly instead
// of filling the page's memory.
import { CHART_LIMITS, isKnittingMode, isRoundForm, type RoundForm } from './chart-types.ts';
import { FileRows } from './chart-file-rows.ts';
import {
  INVALID_CHART_DATA,
  MISSING_VERSION,
  UnsupportedChartVersionError,
  fileError,
  fileOk,
  hasOwn,
  type ChartFileResult,
  type ChartFileV5,
  type FileCell,
} from './chart-file-format.ts';

export interface MigrateOptions {
  readonly warn?: (message: string) => void;
}

const FLAT_MODES: readonly string[] = ['flat-rs-start', 'flat-ws-start'];
const V4_MODES: readonly string[] = ['round', ...FLAT_MODES];
const TOP_CLOSURES: readonly string[] = ['bind-off', 'cinch'];

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

function isWholeIn(value: unknown, min: number, max: number): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max;
}

function isPositiveFinite(value: unknown): boolean {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

/** The version 5 record of any supported version; the record of version 5 itself is
 *  returned as it is. */
export function migrateChartFile(data: unknown, options: MigrateOptions = {}): ChartFileResult<ChartFileV5> {
  const record: Record<string, unknown> = isObject(data) ? data : {};
  const version = record.version;
  if (version === 5) return checkV5(record);
  if (!(version === 1 || version === 2 || version === 3 || version === 4)) {
    return { ok: false, error: new UnsupportedChartVersionError(version) };
  }
  const mode = record.knittingMode;
  const modeText = String(mode);
  if (version === 4 && !V4_MODES.includes(modeText)) return fileError(`Unknown knitting mode for V4 file: ${modeText}`);
  if (version === 3 && mode !== 'round') return fileError(`V3 tesk file must be in-the-round, got mode: ${modeText}`);
  if (version <= 2 && !FLAT_MODES.includes(modeText))
    return fileError(`Unknown knitting mode for V${version} file: ${modeText}`);
  const round = mode === 'round';

  let roundForm: RoundForm | undefined;
  if (round) {
    // Only versions 3 and 4 can be in the round, and only they carry a top closure.
    const closure = record.topClosure;
    if (closure !== undefined && closure !== null && !TOP_CLOSURES.includes(closure as string)) {
      return fileError(`Unknown top closure for V${version} file: ${String(closure)}`);
    }
    roundForm = closure === 'cinch' ? 'hat' : 'tube';
  }

  let rows: unknown;
  let castOnWidth: unknown;
  if (version === 1) {
    const grid = v1Rows(record, options);
    if (!grid.ok) return grid;
    rows = grid.value.rows;
    castOnWidth = grid.value.numStitches;
  } else {
    rows = record.rows;
    castOnWidth = record.castOnWidth;
  }

  const migrated: Record<string, unknown> = { version: 5, meta: record.meta };
  if (hasOwn(record, 'thumbnail')) migrated.thumbnail = record.thumbnail;
  if (hasOwn(record, 'customStitches')) migrated.customStitches = record.customStitches;
  migrated.castOnWidth = castOnWidth;
  migrated.gauge = record.gauge;
  migrated.rows = rows;
  migrated.yarns = record.yarns;
  migrated.repeatGroups = version === 1 ? [] : (record.repeatGroups ?? []);
  migrated.knittingMode = mode;
  if (roundForm !== undefined) migrated.roundForm = roundForm;
  return fileOk(migrated as unknown as ChartFileV5);
}

function checkV5(record: Record<string, unknown>): ChartFileResult<ChartFileV5> {
  const mode = record.knittingMode;
  if (mode === 'round') {
    if (!isRoundForm(record.roundForm)) return fileError(`Unknown round form for V5 file: ${String(record.roundForm)}`);
  } else {
    if (!isKnittingMode(mode)) return fileError(`Unknown knitting mode for V5 file: ${String(mode)}`);
    if (hasOwn(record, 'roundForm')) return fileError('V5 flat-knitted file must not contain roundForm');
  }
  return fileOk(record as unknown as ChartFileV5);
}

/** The rows of a version 1 grid: its flat cell list cut into numRows rows of numStitches
 *  cells, padded with empty cells. The dimensions are checked before any row is built. A list
 *  the byte reader read (FileRows) is cut already. */
function v1Rows(
  record: Record<string, unknown>,
  options: MigrateOptions,
): ChartFileResult<{ rows: FileCell[][] | FileRows; numStitches: number }> {
  const dimensions = isObject(record.dimensions) ? record.dimensions : {};
  const { numStitches, numRows } = dimensions;
  if (
    !isWholeIn(numStitches, CHART_LIMITS.minColumns, CHART_LIMITS.maxColumns) ||
    !isWholeIn(numRows, CHART_LIMITS.minRows, CHART_LIMITS.maxRows) ||
    !(Array.isArray(record.cells) || record.cells instanceof FileRows)
  ) {
    return fileError(INVALID_CHART_DATA);
  }
  const held = Array.isArray(record.cells) ? record.cells.length : record.cells.cellCount;
  const expected = numStitches * numRows;
  if (held < expected) {
    const warn = options.warn ?? ((message: string) => console.warn(message));
    warn(
      `tesk chart: V1 file carries ${held} cells for a ${numStitches}×${numRows} grid — padding ${expected - held} with no-stitch`,
    );
  }
  if (record.cells instanceof FileRows) return fileOk({ rows: record.cells, numStitches });
  const cells = record.cells as unknown[];
  const rows: FileCell[][] = [];
  for (let r = 0; r < numRows; r++) {
    // Copied out at the row's length; a missing or null cell (and the padding) is empty.
    const row = cells.slice(r * numStitches, (r + 1) * numStitches) as (FileCell | null | undefined)[];
    for (let c = 0; c < numStitches; c++) row[c] ??= {};
    rows.push(row as FileCell[]);
  }
  return fileOk({ rows, numStitches });
}

/**
 * The check applied to a chart file before it replaces a document: migrated to version 5,
 * then its fields and sizes checked. Every failure of the record's shape or size is
 * "Invalid Tesk chart data"; migration errors pass through.
 */
export function checkChartFile(data: unknown, options: MigrateOptions = {}): ChartFileResult<ChartFileV5> {
  if (!isObject(data) || !hasOwn(data, 'version')) return fileError(MISSING_VERSION);
  const migrated = migrateChartFile(data, options);
  if (!migrated.ok) return migrated;
  return recordIsSound(migrated.value) ? migrated : fileError(INVALID_CHART_DATA);
}

function recordIsSound(file: ChartFileV5): boolean {
  const gauge: unknown = file.gauge;
  if (!isWholeIn(file.castOnWidth, 1, Number.MAX_SAFE_INTEGER)) return false;
  if (!isObject(gauge) || !isPositiveFinite(gauge.stitchesPerUnit) || !isPositiveFinite(gauge.rowsPerUnit))
    return false;
  if (gauge.unit !== 'inch' && gauge.unit !== 'cm') return false;
  if (!yarnsAreSound(file.yarns)) return false;
  return rowsAreSound(file.rows) && groupsAreSound(file.repeatGroups) && customStitchesAreSound(file);
}

/** A non-empty list of yarns, each naming itself with text (its model takes these). The colour
 *  is not checked here: the reader gives an unreadable one the default colour (yarn-color.ts). */
function yarnsAreSound(yarns: unknown): boolean {
  if (!Array.isArray(yarns) || yarns.length === 0) return false;
  return yarns.every((y: unknown) => isObject(y) && typeof y.id === 'string' && typeof y.name === 'string');
}

/** At most the chart's row limit of rows, each at most the column limit long, every cell an
 *  object. Lengths are compared before any cell is looked at. Every cell the byte reader read
 *  is an object. */
function rowsAreSound(rows: unknown): boolean {
  if (rows instanceof FileRows) {
    return rows.rowCount > 0 && rows.rowCount <= CHART_LIMITS.maxRows && rows.widest() <= CHART_LIMITS.maxColumns;
  }
  if (!Array.isArray(rows) || rows.length === 0 || rows.length > CHART_LIMITS.maxRows) return false;
  for (const row of rows as unknown[]) {
    if (!Array.isArray(row) || row.length > CHART_LIMITS.maxColumns) return false;
  }
  for (const row of rows as unknown[][]) {
    for (let c = 0; c < row.length; c++) if (!isObject(row[c])) return false;
  }
  return true;
}

const ROW_KEY = /^\d+$/;

/**
 * Repeat groups: a list of objects whose row keys are row indexes within the chart's row
 * limit. A row holds at most one span across all groups, so more spans in all than the row
 * limit cannot make a chart; such a file is refused before any span is copied.
 */
function groupsAreSound(groups: unknown): boolean {
  if (!Array.isArray(groups) || groups.length > CHART_LIMITS.maxRows) return false;
  let spans = 0;
  for (const group of groups as unknown[]) {
    if (!isObject(group)) return false;
    const rows = group.rows;
    if (rows === undefined || rows === null) continue;
    if (!isObject(rows) || Array.isArray(rows)) return false;
    for (const key in rows) {
      if (!hasOwn(rows, key)) continue;
      if (!ROW_KEY.test(key) || Number(key) >= CHART_LIMITS.maxRows) return false;
      if (++spans > CHART_LIMITS.maxRows) return false;
    }
  }
  return true;
}

// The most loops one stitch works or leaves, as the loop walk bounds them.
const MAX_CUSTOM_STITCH_LOOPS = 16;

const CUSTOM_STITCH_TEXTS = ['abbreviation', 'symbol', 'category', 'rsInstruction', 'wsInstruction', 'plainStitch'];
const CUSTOM_STITCH_FLAGS = ['laysYarnOver', 'brioche', 'carriesLoop', 'marker'];

/** A custom stitch the chart can sum and draw: an id and name, whole loop counts and width
 *  within the walk's bound, and every other field of its type when present. */
function customStitchIsSound(s: unknown): boolean {
  if (!isObject(s) || typeof s.id !== 'string' || s.id === '' || typeof s.name !== 'string') return false;
  if (!isWholeIn(s.stitchesConsumed, 0, MAX_CUSTOM_STITCH_LOOPS)) return false;
  if (!isWholeIn(s.stitchesProduced, 0, MAX_CUSTOM_STITCH_LOOPS)) return false;
  if (!isWholeIn(s.width, 1, MAX_CUSTOM_STITCH_LOOPS)) return false;
  const optional = (key: string, ok: (v: unknown) => boolean) => !hasOwn(s, key) || ok(s[key]);
  return (
    CUSTOM_STITCH_TEXTS.every((key) => optional(key, (v) => typeof v === 'string')) &&
    CUSTOM_STITCH_FLAGS.every((key) => optional(key, (v) => v === true)) &&
    ['mirrorStitch', 'wrongSideStitch'].every((key) => optional(key, (v) => v === null || typeof v === 'string')) &&
    optional('maxYarnOversBelow', (v) => v === 0 || v === 1)
  );
}

/** Custom stitches, when present, are a list of sound stitch records. */
function customStitchesAreSound(file: ChartFileV5): boolean {
  if (file.customStitches === undefined || file.customStitches === null) return true;
  const list = file.customStitches;
  return Array.isArray(list) && list.every(customStitchIsSound);
}
