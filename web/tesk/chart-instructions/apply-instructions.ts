// Parsed rows written into the chart: the chart is reset, sized, set to the knitting mode and
// filled row by row in its first yarn (wrong-side rows charted as their right-side view).
// The whole argument is checked before the chart is touched, so a refused import changes
// nothing; no row grows past the chart's 1000 columns.
import {
  CHART_LIMITS,
  EMPTY_CELL,
  continuationCell,
  isKnittingMode,
  isRightSideRow,
  isTurnStitch,
  stitchCell,
  type ChartCell,
  type ChartProblem,
  type KnittingMode,
  type StitchDefinition,
  type ChartEditor,
} from '../chart-model/api.ts';
import { importWarning, type ImportWarning } from './import-strings-en.ts';
import { runsWidth } from './import-repeats.ts';
import { BUILTIN_LIBRARY, type BuiltinLibrary } from './import-vocabulary.ts';
import type { ParsedRow, RowSide, StitchRun } from './parsed-row.ts';

export type ImportArgumentCheck = { ok: true } | { ok: false; error: string };

const MAX_COUNT = CHART_LIMITS.maxColumns;
const SIDES: ReadonlySet<unknown> = new Set(['RS', 'WS', null, undefined]);

function isWholeIn(n: unknown, min: number, max: number): n is number {
  return typeof n === 'number' && Number.isInteger(n) && n >= min && n <= max;
}

function checkRuns(runs: unknown, library: BuiltinLibrary): string | null {
  if (!Array.isArray(runs)) return 'is not a list of stitch runs.';
  // Neighbouring runs often name one stitch: it is looked up once.
  let known: string | undefined;
  for (let i = 0; i < runs.length; i++) {
    const r = runs[i] as Partial<StitchRun> | null;
    if (typeof r !== 'object' || r === null || typeof r.stitchId !== 'string') {
      return 'names a stitch that is not a built-in stitch.';
    }
    if (r.stitchId !== known) {
      if (!library.has(r.stitchId)) return 'names a stitch that is not a built-in stitch.';
      known = r.stitchId;
    }
    if (!isWholeIn(r.count, 0, MAX_COUNT)) return 'has a stitch count that is not a whole number from 0 to 1000.';
  }
  return null;
}

/** Checks the import command's argument whole: at most 2000 rows of known built-in stitches
 *  with whole counts up to 1000, a stitch count from 1 to 1000 and a known knitting mode. */
export function checkImportArguments(
  rows: unknown,
  stitchCount: unknown,
  knittingMode: unknown,
  library: BuiltinLibrary = BUILTIN_LIBRARY,
): ImportArgumentCheck {
  const fail = (error: string): ImportArgumentCheck => ({ ok: false, error: `Import refused: ${error}` });
  if (!Array.isArray(rows) || rows.length === 0) return fail('there are no rows to import.');
  if (rows.length > CHART_LIMITS.maxRows) return fail(`${rows.length} rows are more than the chart's 2000.`);
  if (!isWholeIn(stitchCount, 1, MAX_COUNT)) return fail('the stitch count is not a whole number from 1 to 1000.');
  if (!isKnittingMode(knittingMode)) return fail(`"${String(knittingMode)}" is not a knitting mode.`);
  // Rows read from one body share their run lists: each list is checked once.
  const checkedRuns = new Set<unknown>();
  const runsError = (runs: unknown): string | null => {
    if (checkedRuns.has(runs)) return null;
    const error = checkRuns(runs, library);
    if (error === null) checkedRuns.add(runs);
    return error;
  };
  for (let i = 0; i < rows.length; i++) {
    const row = rows[i] as Partial<ParsedRow> | null;
    const label = `row ${i + 1}`;
    if (typeof row !== 'object' || row === null) return fail(`${label} is not a parsed row.`);
    if (!isWholeIn(row.rowNumber, 0, 9_999_999)) return fail(`${label} has no readable row number.`);
    if (!SIDES.has(row.side)) return fail(`${label} has an unknown side.`);
    const expected = row.expectedStitchCount;
    if (expected !== null && expected !== undefined && !isWholeIn(expected, 0, MAX_COUNT)) {
      return fail(`${label} states a stitch count that is not a whole number from 0 to 1000.`);
    }
    const error = runsError(row.beforeRepeat) ?? runsError(row.repeatSection) ?? runsError(row.afterRepeat);
    if (error !== null) return fail(`${label} ${error}`);
    if (row.fillRow === true && row.beforeRepeat!.length !== 1)
      return fail(`${label} fills the row but names no single stitch.`);
  }
  return { ok: true };
}

/** A stitch as it is charted on one side: the stitch drawn for it, its cell and its width. */
interface ChartedStitch {
  readonly id: string;
  readonly cell: ChartCell;
  readonly width: number;
}

/** A stitch of the import with everything placing it needs, worked out once per import. */
interface ImportStitch {
  readonly stitch: StitchDefinition;
  readonly turn: boolean;
  readonly rs: ChartedStitch;
  readonly ws: ChartedStitch;
}

/** The import's stitches by id, each worked out on first use. */
class ImportStitches {
  private readonly byId = new Map<string, ImportStitch>();

  constructor(
    private readonly library: BuiltinLibrary,
    private readonly cellOf: (id: string) => ChartCell,
  ) {}

  private lastId: string | undefined;
  private last: ImportStitch | undefined;

  /** Called for every run placed: it makes no closure, whose context every call would
   *  allocate, and answers a run of the stitch before it without a lookup. */
  get(id: string): ImportStitch {
    if (id === this.lastId) return this.last!;
    const entry = this.byId.get(id) ?? this.add(id);
    this.lastId = id;
    this.last = entry;
    return entry;
  }

  private add(id: string): ImportStitch {
    const stitch = this.library.get(id)!;
    const entry: ImportStitch = {
      stitch,
      turn: isTurnStitch(id),
      rs: this.charted(stitch),
      ws: this.charted(chartedAs(stitch, false, this.library)),
    };
    this.byId.set(id, entry);
    return entry;
  }

  private charted(stitch: StitchDefinition): ChartedStitch {
    return { id: stitch.id, cell: this.cellOf(stitch.id), width: stitch.width };
  }
}

/** The stitches of one row as placed, in runs of one stitch, at most 1000 columns wide. One
 *  builder serves every row of an import: its lists keep their room from row to row. */
class RowBuilder {
  private readonly stitches: ImportStitch[] = [];
  private readonly counts: number[] = [];
  /** The repeat section's stitches, in a list kept from row to row. */
  private readonly section: ImportStitch[] = [];
  size = 0;
  private columns = 0;
  private consumed = 0;
  private produced = 0;
  tooWide = false;
  constructor(readonly known: ImportStitches) {}

  reset(): this {
    this.size = 0;
    this.columns = 0;
    this.consumed = 0;
    this.produced = 0;
    this.tooWide = false;
    return this;
  }

  /** As many of the stitches as fit in the row; the first that does not makes it too wide. */
  add(stitchId: string, count: number): void {
    this.addStitch(this.known.get(stitchId), count);
  }

  private addStitch(entry: ImportStitch, count: number): void {
    const stitch = entry.stitch;
    const width = stitch.width;
    const fit = width > 0 ? Math.min(count, Math.floor((MAX_COUNT - this.columns) / width)) : count;
    if (fit < count) this.tooWide = true;
    if (fit <= 0) return;
    this.stitches[this.size] = entry;
    this.counts[this.size] = fit;
    this.size++;
    this.columns += width * fit;
    this.consumed += stitch.stitchesConsumed * fit;
    this.produced += stitch.stitchesProduced * fit;
  }

  addRuns(runs: readonly StitchRun[]): void {
    for (let i = 0; i < runs.length; i++) this.addStitch(this.known.get(runs[i]!.stitchId), runs[i]!.count);
  }

  /** The runs `times` times over, their stitches looked up once (a repeat laid out across a
   *  row); stops once the row is too wide. */
  addRepeated(runs: readonly StitchRun[], times: number): void {
    const section = this.section;
    for (let i = 0; i < runs.length; i++) section[i] = this.known.get(runs[i]!.stitchId);
    for (let k = 0; k < times && !this.tooWide; k++) {
      for (let i = 0; i < runs.length; i++) this.addStitch(section[i]!, runs[i]!.count);
    }
  }

  stitch(r: number): ImportStitch {
    return this.stitches[r]!;
  }

  count(r: number): number {
    return this.counts[r]!;
  }

  hasTurn(): boolean {
    for (let r = 0; r < this.size; r++) if (this.stitches[r]!.turn) return true;
    return false;
  }

  get width(): number {
    return this.columns;
  }

  get loopsConsumed(): number {
    return this.consumed;
  }

  get loopsProduced(): number {
    return this.produced;
  }
}

/** One row's cells as they are written, in a list kept for the whole import: a write past
 *  the end fills the row up to it with empty cells. */
class RowCells {
  private readonly cells: ChartCell[] = Array.from({ length: MAX_COUNT }, () => EMPTY_CELL);
  length = 0;

  start(from: readonly ChartCell[]): void {
    for (let col = 0; col < from.length; col++) this.cells[col] = from[col]!;
    this.length = from.length;
  }

  write(col: number, cell: ChartCell): void {
    if (col > this.length) this.cells.fill(EMPTY_CELL, this.length, col);
    this.cells[col] = cell;
    if (col >= this.length) this.length = col + 1;
  }

  /** Cuts the row to `end` cells, then drops the empty cells that end it. */
  cut(end: number): void {
    if (this.length <= end) return;
    this.length = end;
    while (this.length > 0 && this.cells[this.length - 1]!.type === 'no-stitch') this.length--;
  }

  list(): ChartCell[] {
    return this.cells.slice(0, this.length);
  }
}

function loops(
  runs: readonly StitchRun[],
  library: BuiltinLibrary,
  field: 'stitchesConsumed' | 'stitchesProduced',
): number {
  let total = 0;
  for (const run of runs) total += (library.get(run.stitchId)?.[field] ?? 0) * run.count;
  return total;
}

function runsToEnd(runs: readonly StitchRun[]): boolean {
  for (let i = 0; i < runs.length; i++) if (runs[i]!.toEnd === true) return true;
  return false;
}

/** Whether any row turns. Rows read from one body share their run lists (a 2000-row text
 *  holds over a million runs, but few lists): each list is looked through once. */
function hasTurns(rows: readonly ParsedRow[]): boolean {
  const seen = new Set<readonly StitchRun[]>();
  const turns = (runs: readonly StitchRun[]): boolean => {
    if (seen.has(runs)) return false;
    seen.add(runs);
    for (let i = 0; i < runs.length; i++) if (isTurnStitch(runs[i]!.stitchId)) return true;
    return false;
  };
  for (let i = 0; i < rows.length; i++) {
    const row = rows[i]!;
    if (turns(row.beforeRepeat) || turns(row.repeatSection) || turns(row.afterRepeat)) return true;
  }
  return false;
}

function hasToEnd(row: ParsedRow): boolean {
  return runsToEnd(row.beforeRepeat) || runsToEnd(row.repeatSection) || runsToEnd(row.afterRepeat);
}

/** The row's stitches for a target count f, with the warnings of writing it out. */
function expandRow(
  row: ParsedRow,
  f: number,
  built: RowBuilder,
  library: BuiltinLibrary,
  warnings: ImportWarning[],
): RowBuilder {
  const n = row.rowNumber;
  if (row.fillRow) {
    // The stitch is worked as often as the live loops allow: a fill of k2tog over 8 loops is
    // 4 stitches, a fill of a 4-stitch cable over 8 loops 2 cables.
    const run = row.beforeRepeat[0]!;
    const consumed = library.get(run.stitchId)!.stitchesConsumed;
    built.add(run.stitchId, Math.max(0, consumed > 0 ? Math.floor(f / consumed) : f));
    return built;
  }
  if (row.repeatSection.length === 0) {
    const toEnd = row.beforeRepeat.filter((run) => run.toEnd === true);
    if (toEnd.length === 0) {
      built.addRuns(row.beforeRepeat);
      return built;
    }
    const others = row.beforeRepeat.filter((run) => run.toEnd !== true);
    const p = f - loops(others, library, 'stitchesConsumed');
    if (p < toEnd.length) {
      warnings.push(importWarning('to_end_empty', n, 'to end', { row: n, count: f }));
      built.addRuns(others);
      return built;
    }
    let first = true;
    for (const run of row.beforeRepeat) {
      if (run.toEnd !== true) built.add(run.stitchId, run.count);
      else {
        built.add(run.stitchId, first ? p - (toEnd.length - 1) : 1);
        first = false;
      }
    }
    return built;
  }
  if (hasToEnd(row)) warnings.push(importWarning('to_end_with_repeat', n, 'to end', { row: n }));
  const fixed = runsWidth(row.beforeRepeat, library) + runsWidth(row.afterRepeat, library);
  const unit = runsWidth(row.repeatSection, library);
  if (unit === 0) {
    warnings.push(importWarning('repeat_zero_width', n, ''));
    built.addRuns(row.beforeRepeat);
    return built;
  }
  const rest = f - fixed;
  if (rest < 0 || rest % unit !== 0) {
    warnings.push(importWarning('repeat_uneven', n, '', { row: n, count: f, fixed, unit }));
    built.addRuns(row.beforeRepeat);
    return built;
  }
  built.addRuns(row.beforeRepeat);
  // Repeats past the widest row add nothing: the builder stops at 1000 columns.
  const repeats = Math.min(rest / unit, MAX_COUNT + 1);
  built.addRepeated(row.repeatSection, repeats);
  built.addRuns(row.afterRepeat);
  return built;
}

/** Loops the first row works when it fills the row or runs to the end and states its count:
 *  a fill row works the loops of as many stitches as make that count; a to-end row works the count plus what
 *  its other stitches consume beyond what they make. */
function firstRowCount(row: ParsedRow, stated: number, t: number, library: BuiltinLibrary): number {
  if (row.fillRow) {
    const stitch = library.get(row.beforeRepeat[0]!.stitchId)!;
    if (stitch.stitchesProduced === 0) return t;
    const stitches = Math.floor(stated / stitch.stitchesProduced);
    return stitch.stitchesConsumed > 0 ? stitches * stitch.stitchesConsumed : stitches;
  }
  const fixedRuns = row.beforeRepeat.filter((run) => run.toEnd !== true);
  return stated + loops(fixedRuns, library, 'stitchesConsumed') - loops(fixedRuns, library, 'stitchesProduced');
}

/** The stitch charted for a stitch worked on the wrong side. */
function chartedAs(stitch: StitchDefinition, rs: boolean, library: BuiltinLibrary): StitchDefinition {
  if (rs || stitch.wrongSideStitch === null) return stitch;
  return library.get(stitch.wrongSideStitch) ?? stitch;
}

function problemWarning(problem: ChartProblem): ImportWarning {
  return {
    row: problem.row + 1,
    token: 'stitch-count',
    detail: { kind: 'problem', text: problem.text },
    message: problem.message,
  };
}

/**
 * Replaces the chart by the parsed rows (in one chart batch) and answers the warnings of the
 * writing, then every problem of the new chart. Raises, changing nothing, when the argument
 * fails its check.
 */
export function applyInstructions(
  rows: readonly ParsedRow[],
  stitchCount: number,
  knittingMode: KnittingMode,
  chart: ChartEditor,
): ImportWarning[] {
  const library = BUILTIN_LIBRARY;
  const check = checkImportArguments(rows, stitchCount, knittingMode, library);
  if (!check.ok) throw new Error(check.error);
  const warnings: ImportWarning[] = [];
  const t = stitchCount;
  chart.batch(() => {
    chart.resetChart();
    const builder = new RowBuilder(new ImportStitches(library, stitchCells(chart)));
    const cells = new RowCells();
    chart.resize({ castOnWidth: rows[0]!.expectedStitchCount ?? t, numRows: rows.length });
    chart.setKnittingMode(knittingMode);
    const shortRows = hasTurns(rows);
    let previousProduced: number | null = null;
    let needles = 0;
    let edge = 0;
    let previousTurn = false;
    rows.forEach((row, i) => {
      const n = row.rowNumber;
      let f: number;
      if (row.fillRow || hasToEnd(row)) {
        // A pass after a finished row works every loop on the needle; after a turn only the
        // loops the turned row made (without short rows the two are the same).
        if (previousProduced !== null) f = shortRows && !previousTurn ? needles : previousProduced;
        else if (row.expectedStitchCount !== null) f = firstRowCount(row, row.expectedStitchCount, t, library);
        else f = t;
        if (f < 1) warnings.push(importWarning('no_live_stitches', n, '', { row: n }));
      } else f = row.expectedStitchCount ?? t;

      const built = expandRow(row, f, builder.reset(), library, warnings);
      if (built.tooWide) warnings.push(importWarning('row_too_wide', n, '', { row: n }));
      const S = built.width;
      const w = built.loopsConsumed;
      const C = built.loopsProduced;
      if (row.expectedStitchCount !== null && row.expectedStitchCount !== C) {
        warnings.push(
          importWarning('count_mismatch', n, 'stitch-count', {
            row: n,
            produced: C,
            annotated: row.expectedStitchCount,
          }),
        );
      }
      previousProduced = C;

      const marked: RowSide | null = row.side ?? null;
      if (marked === 'WS' && knittingMode === 'round')
        warnings.push(importWarning('ws_in_round', n, '(WS)', { row: n }));
      const rs =
        knittingMode === 'round' || marked === 'RS' ? true : marked === 'WS' ? false : isRightSideRow(knittingMode, i);

      const hasTurn = built.hasTurn();
      let offset = 0;
      if (shortRows) {
        if (i === 0) needles = w;
        if (i === 0 || !previousTurn) edge = rs ? needles : 0;
        offset = rs ? Math.max(0, edge - S) : edge;
      }
      // The row is written over what the reset chart holds there, then stored in one call.
      cells.start(chart.cells[i]!);
      placeRow(cells, built, i, n, rs, offset, S, warnings);
      // Cells outside the written stitches become no stitch; the ones right of them go from
      // the row altogether, and so does the gap they leave at its end. A short row can lie
      // partly or wholly off the chart's sides: its stitches there are left out.
      cells.cut(Math.max(0, offset + S));
      for (let col = 0; col < Math.min(offset, MAX_COUNT); col++) cells.write(col, EMPTY_CELL);
      chart.setRowCells(i, cells.list(), true);
      if (shortRows) {
        if (hasTurn) edge = rs ? edge - w : edge + C;
        needles += C - w;
        previousTurn = hasTurn;
      }
    });
  });
  for (const problem of chart.chartProblems()) warnings.push(problemWarning(problem));
  return warnings;
}

/** The chart's own cell for a stitch id in its first yarn. */
function stitchCells(chart: ChartEditor): (id: string) => ChartCell {
  const yarnId = chart.yarns[0]!.id;
  return (id) => chart.shareCell(stitchCell(id, yarnId));
}

/** Places the stitches between offset and offset + width, from the right on a right-side
 *  row; a cable that does not fit there is left out with a warning. */
function placeRow(
  cells: RowCells,
  built: RowBuilder,
  row: number,
  rowNumber: number,
  rs: boolean,
  offset: number,
  width: number,
  warnings: ImportWarning[],
): void {
  const end = offset + width;
  let tooWide = false;
  let position = rs ? end : offset;
  for (let r = 0; r < built.size; r++) {
    const stitch = rs ? built.stitch(r).rs : built.stitch(r).ws;
    const head = stitch.cell;
    const w = stitch.width;
    const count = built.count(r);
    for (let k = 0; k < count; k++) {
      const left = rs ? position - w : position;
      position = rs ? left : position + w;
      const fits = left >= 0 && left + w <= end;
      if (left + w > MAX_COUNT) {
        tooWide = true;
        continue;
      }
      if (w === 1) {
        if (fits) cells.write(left, head);
      } else if (fits) {
        cells.write(left, head);
        const continuation = continuationCell(left, row);
        for (let c = 1; c < w; c++) cells.write(left + c, continuation);
      } else warnings.push(importWarning('cable_no_fit', rowNumber, stitch.id, { id: stitch.id, col: left + 1 }));
    }
  }
  if (tooWide) warnings.push(importWarning('row_too_wide', rowNumber, '', { row: rowNumber }));
}

/** The name the written instructions' callers know the applier by. */
export const applyImportedInstructions = applyInstructions;
