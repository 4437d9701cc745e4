// Reading a chart record into the chart state: checked and migrated, cells made, stitch widths
// repaired, duplicate colours merged, cells of unknown yarns recovered, spans of missing rows
// pruned, and then the whole chart replaced at once. Everything is built before the chart is
// touched, so a record refused half-way (a bad yarn model, a row too wide) leaves the chart as
// it was.
import {
  EMPTY_CELL,
  RECOVERED_YARN_COLOR,
  SharedCells,
  type ChartCell,
  type ChartMeta,
  type Gauge,
  type RepeatGroup,
  type RepeatSpan,
  type StitchCell,
  type Yarn,
} from './chart-types.ts';
import { checkChartFile } from './chart-file-check.ts';
import { FileRows, codedRecordOf } from './chart-file-rows.ts';
import { ChartFileError, INVALID_CHART_DATA, isRecord, type ChartFileV5 } from './chart-file-format.ts';
import type { TeskChartStateImpl } from './chart-state.ts';
import type { ChartContents } from './chart-types.ts';
import { IdCounter } from './id-counter.ts';
import { buildYarn } from './palette.ts';
import { addCustomStitches, createStitchLibrary } from './stitch-library.ts';
import { NO_STITCH, type StitchDefinition, type Translate } from './stitch-types.ts';
import { translateEnglish } from './strings-en.ts';
import { RowTooWideError, fillStitchWidths } from './width-repair.ts';
import { readYarnColor } from './yarn-color.ts';
import { defaultYarnModel, normalizeYarnModel } from './yarn-model.ts';

export interface ChartReadOptions {
  /** The page's one "id_<n>" counter, for the yarn that recovers cells of unknown yarns. */
  readonly ids?: IdCounter;
  readonly translate?: Translate;
  readonly now?: () => Date;
  readonly warn?: (message: string) => void;
}

/** Builds everything the chart holds from a record; raises a ChartFileError for a record
 *  that fails the check, and the yarn model's message for an invalid stored model. */
export function chartContentsFromFile(data: unknown, options: ChartReadOptions = {}): ChartContents {
  return readChartContents(data, options).contents;
}

/** The contents read from a record, with the shared cells its rows are made of (rows made for
 *  this reading alone: the chart may keep them as they are). */
function readChartContents(
  data: unknown,
  options: ChartReadOptions,
): { contents: ChartContents; sharedCells: SharedCells } {
  const warn = options.warn ?? ((message: string) => console.warn(message));
  // A record the byte reader made is checked and read in its coded form.
  const checked = checkChartFile(codedRecordOf(data) ?? data, { warn });
  if (!checked.ok) throw checked.error;
  const file = checked.value;

  const yarns = file.yarns.map((stored) => readYarn(stored, warn));
  const customStitches = Array.isArray(file.customStitches) ? (file.customStitches as StitchDefinition[]) : undefined;
  const library = createStitchLibrary();
  addCustomStitches(library, new Set(library.keys()), customStitches ?? []);

  const shared = new SharedCells();
  const firstYarnId = yarns[0]!.id;
  const coded: unknown = file.rows;
  const cells =
    coded instanceof FileRows
      ? coded.cells(
          (record, r, c) => readCell(record, r, c, firstYarnId, shared),
          (col, r) => shared.continuation(col, r),
        )
      : readRecordCells(file.rows, firstYarnId, shared);
  const groups = file.repeatGroups.filter(hasSpans).map(copyGroup);

  let repaired;
  try {
    repaired = fillStitchWidths(cells, groups, library, shared);
  } catch (error) {
    if (error instanceof RowTooWideError) throw new ChartFileError(INVALID_CHART_DATA);
    throw error;
  }

  const palette = normalizeYarnColors(yarns, repaired.rows, shared, warn);
  const recovered = recoverMissingYarns(palette, repaired.rows, shared, file, options, warn);
  const repeatGroups = pruneSpans(repaired.groups, repaired.rows.length, warn);

  const meta: ChartMeta = {
    title: nonEmptyText(file.meta?.title) ?? 'Untitled',
    createdAt: nonEmptyText(file.meta?.createdAt) ?? (options.now ?? (() => new Date()))().toISOString(),
  };
  const { stitchesPerUnit, rowsPerUnit, unit } = file.gauge;
  const gauge: Gauge = { stitchesPerUnit, rowsPerUnit, unit };
  const contents: ChartContents = {
    cells: repaired.rows,
    castOnWidth: file.castOnWidth,
    knittingMode: file.knittingMode,
    roundForm: file.knittingMode === 'round' ? (file.roundForm ?? null) : null,
    gauge,
    yarns: recovered,
    repeatGroups,
    meta,
    ...(file.thumbnail === undefined ? {} : { thumbnail: file.thumbnail }),
    ...(customStitches === undefined ? {} : { customStitches }),
  };
  return { contents, sharedCells: shared };
}

/** The chart's cells of a record's rows. A scanned file shares equal cell records: each is
 *  read once (continuations name their row). */
function readRecordCells(rows: ChartFileV5['rows'], firstYarnId: string, shared: SharedCells): ChartCell[][] {
  const read = new Map<unknown, ChartCell>();
  let lastRecord: unknown;
  let lastCell: ChartCell = EMPTY_CELL;
  return rows.map((row, r) =>
    row.map((cell, c) => {
      if (cell === lastRecord) return lastCell;
      let known = read.get(cell);
      if (known === undefined) {
        known = readCell(cell, r, c, firstYarnId, shared);
        if (known.type === 'continuation') return known;
        read.set(cell, known);
      }
      lastRecord = cell;
      lastCell = known;
      return known;
    }),
  );
}

/** Reads a record into the chart: one replacement, one change notification. */
export function deserializeChart(chart: TeskChartStateImpl, data: unknown, options: ChartReadOptions = {}): void {
  const { contents, sharedCells } = readChartContents(data, options);
  chart.replaceContents(contents, { sharedCells });
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value.length > 0 ? value : undefined;
}

/** The model takes the yarn's own id, name and colour before it is checked: those fields are
 *  always the yarn's, so a stored model that lacks them is still readable. */
function readYarn(stored: ChartFileV5['yarns'][number], warn: (message: string) => void): Yarn {
  const { id, name } = stored;
  const color = readYarnColor(stored.color, name, warn);
  const model =
    stored.model === undefined || stored.model === null
      ? defaultYarnModel(id, name, color)
      : normalizeYarnModel(stored.model, { id, name, color });
  return buildYarn(id, name, color, model);
}

function readCell(cell: unknown, row: number, col: number, firstYarnId: string, shared: SharedCells): ChartCell {
  if (!isRecord(cell)) return EMPTY_CELL;
  if (Object.prototype.hasOwnProperty.call(cell, 'c')) {
    const anchor = Array.isArray(cell.c) ? cell.c[0] : undefined;
    // A dangling continuation with an unreadable anchor names its own column.
    return shared.continuation(Number.isInteger(anchor) ? (anchor as number) : col, row);
  }
  if (typeof cell.s === 'string' && cell.s !== NO_STITCH) {
    return shared.stitch(cell.s, typeof cell.y === 'string' ? cell.y : firstYarnId);
  }
  return EMPTY_CELL;
}

function hasSpans(group: unknown): boolean {
  return isRecord(group) && isRecord(group.rows) && Object.keys(group.rows).length > 0;
}

function copyGroup(group: ChartFileV5['repeatGroups'][number]): RepeatGroup {
  const rows: Record<string, RepeatSpan> = {};
  for (const [key, span] of Object.entries(group.rows)) {
    const s = (isRecord(span) ? span : {}) as Partial<RepeatSpan>;
    rows[key] = { startCol: s.startCol as number, endCol: s.endCol as number };
  }
  return { id: group.id, rows, repeatCount: group.repeatCount };
}

/** Re-points stitch cells through a yarn id map, in place, one pass over the chart. */
function repointCells(rows: ChartCell[][], target: ReadonlyMap<string, string>, shared: SharedCells): void {
  if (target.size === 0) return;
  // Cells are shared per (stitch, yarn), so each distinct cell is mapped once.
  const mapped = new Map<ChartCell, ChartCell>();
  for (const row of rows) {
    for (let c = 0; c < row.length; c++) {
      const cell = row[c]!;
      if (cell.type !== 'stitch') continue;
      let next = mapped.get(cell);
      if (next === undefined) {
        const to = target.get(cell.yarnId);
        next = to === undefined ? cell : shared.stitch(cell.stitchId, to);
        mapped.set(cell, next);
      }
      row[c] = next;
    }
  }
}

/** Every yarn whose colour an earlier yarn has is merged into that earlier yarn. */
function normalizeYarnColors(
  yarns: readonly Yarn[],
  rows: ChartCell[][],
  shared: SharedCells,
  warn: (message: string) => void,
): Yarn[] {
  const holderByColour = new Map<string, string>();
  const mergedInto = new Map<string, string>();
  const palette: Yarn[] = [];
  for (const yarn of yarns) {
    const holder = holderByColour.get(yarn.color);
    if (holder === undefined) {
      holderByColour.set(yarn.color, yarn.id);
      palette.push(yarn);
    } else {
      mergedInto.set(yarn.id, holder);
    }
  }
  if (mergedInto.size === 0) return palette;
  repointCells(rows, mergedInto, shared);
  warn(`tesk chart: merged ${mergedInto.size} duplicate-colour yarn(s) into their first palette holder`);
  return palette;
}

/** Cells naming a yarn that is not in the palette go to the grey "Recovered" yarn, which is
 *  added when no yarn has its colour. */
function recoverMissingYarns(
  palette: Yarn[],
  rows: ChartCell[][],
  shared: SharedCells,
  file: ChartFileV5,
  options: ChartReadOptions,
  warn: (message: string) => void,
): Yarn[] {
  const known = new Set(palette.map((y) => y.id));
  // Insertion order keeps the ids in order of first appearance.
  const missingIds = new Set<string>();
  const seen = new Set<StitchCell>();
  for (const row of rows) {
    let last: ChartCell | undefined;
    for (const cell of row) {
      if (cell === last) continue;
      last = cell;
      if (cell.type !== 'stitch' || seen.has(cell)) continue;
      seen.add(cell);
      if (!known.has(cell.yarnId)) missingIds.add(cell.yarnId);
    }
  }
  if (missingIds.size === 0) return palette;
  const missing = [...missingIds];
  let grey = palette.find((y) => y.color === RECOVERED_YARN_COLOR);
  let result = palette;
  if (grey === undefined) {
    // The fresh id must pass every id the file holds, whichever counter the page shares.
    const ids = options.ids ?? new IdCounter();
    ids.movePast([...file.yarns.map((y) => y.id), ...file.repeatGroups.map((g) => g.id)]);
    const id = ids.next();
    grey = buildYarn(id, (options.translate ?? translateEnglish)('tesk_chart.yarn.recovered'), RECOVERED_YARN_COLOR);
    result = [...palette, grey];
  }
  repointCells(rows, new Map(missing.map((id) => [id, grey.id])), shared);
  warn(`tesk chart: recovered ${missing.length} yarn id(s) missing from the palette: ${missing.join(', ')}`);
  return result;
}

/** Spans on rows at or beyond the row count go; a group left without spans goes with them. */
function pruneSpans(groups: readonly RepeatGroup[], numRows: number, warn: (message: string) => void): RepeatGroup[] {
  let removed = 0;
  const kept: RepeatGroup[] = [];
  for (const group of groups) {
    const rows: Record<string, RepeatSpan> = {};
    let count = 0;
    for (const [key, span] of Object.entries(group.rows)) {
      if (Number(key) >= numRows) removed++;
      else {
        rows[key] = span;
        count++;
      }
    }
    if (count > 0) kept.push(count === Object.keys(group.rows).length ? group : { ...group, rows });
  }
  if (removed > 0) warn(`tesk chart: removed ${removed} repeat span(s) attached to missing rows`);
  return kept;
}
