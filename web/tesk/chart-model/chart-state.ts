// The one chart document in memory: cells row by row, the yarn palette, repeat groups,
// knitting mode, gauge, metadata and the chart's stitch library. Every change goes through
// these methods; each check raises before anything changes, so a refused call leaves the
// chart as it was. Undo is not its business: the edit history records around its calls and
// replays through setCellRaw, restoreRepeatGroups and replaceContents.
//
// Page thread only. Subscribers are called synchronously at the end of each change, or once
// at the end of the outermost batch, through the page's shared StoreSweep.
import {
  CHART_LIMITS,
  DEFAULT_GAUGE,
  DEFAULT_KNITTING_MODE,
  EMPTY_CELL,
  FIRST_YARN_COLOR,
  SharedCells,
  contentWidth,
  isKnittingMode,
  isRoundForm,
  type ChartCell,
  type ChartContents,
  type ChartMeta,
  type ChartProblem,
  type Gauge,
  type KnittingMode,
  type RepeatGroup,
  type RepeatSpan,
  type RoundForm,
  type StitchCell,
  type Yarn,
} from './chart-types.ts';
import type { JsonPart } from './cell-rows-json.ts';
import type { ChartEditor, ChartSize, RepeatGroupInput } from './chart-access.ts';
import { followRowEdits, type RowEdit } from './row-edits.ts';
import { RowJournal, type RowMove } from './row-journal.ts';
import { RowFactsGatherer, readRowFacts, type RowFacts } from './row-facts.ts';
import { ProblemSlices, type ProblemSteps, type SliceScheduler } from './problem-slices.ts';
import {
  CellsCaptureBuilder,
  restoreCells,
  sameCellsCapture,
  type CellsCapture,
  type ChartCapture,
} from './chart-capture.ts';
import { IdCounter } from './id-counter.ts';
import { buildYarn, paletteAfterUpdate, repointYarn, yarnsOfRows, type YarnPatch } from './palette.ts';
import { analyzeRepeats, expandRow } from './repeats.ts';
import {
  deleteColumnFromRows,
  deleteStitchFromRow,
  insertColumnIntoRows,
  insertStitchIntoRow,
  normalizeAnchorRows,
  stitchExtent,
  type AnchorNormalizing,
} from './row-ops.ts';
import {
  spansAfterColumnDelete,
  spansAfterColumnInsert,
  spansAfterRowDelete,
  spansAfterRowInsert,
  spansBelowRow,
} from './span-edits.ts';
import {
  addCustomStitches,
  createStitchLibrary,
  customStitchCollisionWarning,
  lookupStitch,
  removeCustomStitches,
  resolveStitch,
} from './stitch-library.ts';
import { NO_STITCH, type StitchDefinition, type StitchLibrary, type Translate } from './stitch-types.ts';
import { StoreSweep } from './store-sweep.ts';
import { translateEnglish } from './strings-en.ts';
import type { YarnModel } from './yarn-model.ts';

export type ChartListener = (chart: TeskChartStateImpl) => void;

/** The problems engine: every problem of a chart (an empty list when it can be knitted). */
export type ChartProblemsEngine = (chart: TeskChartStateImpl) => readonly ChartProblem[];
/** The same in steps, for the list to be computed in slices after a change. */
export type ChartProblemsStepsEngine = (chart: TeskChartStateImpl) => ProblemSteps;
/** The written-instruction generator behind generateInstructions. */
export type ChartInstructionsGenerator = (chart: TeskChartStateImpl, style?: unknown) => readonly unknown[];
/** The chart's document section: serialize answers the section data; deserialize reads it
 *  and writes it into the chart (through replaceContents). */
export interface ChartSectionCodec {
  serialize(chart: TeskChartStateImpl): unknown;
  /** The JSON text of serialize's data, when the codec can write it faster than the two steps. */
  serializeJson?(chart: TeskChartStateImpl): string;
  /** The same text as parts whose rows a worker writes from the chart's capture. */
  serializeJsonParts?(chart: TeskChartStateImpl): JsonPart[];
  deserialize(chart: TeskChartStateImpl, data: unknown): void;
}

export interface ChartStateOptions {
  /** The page's one notification sweep, shared with every other store. */
  readonly sweep?: StoreSweep;
  /** The page's one "id_<n>" counter. */
  readonly ids?: IdCounter;
  /** Translates the yarn names the chart makes, at the moment it makes them. */
  readonly translate?: Translate;
  readonly now?: () => Date;
  readonly warn?: (message: string) => void;
  readonly problems?: ChartProblemsEngine;
  /** Computes the list in steps; without it the list is computed in one step by `problems`. */
  readonly problemSteps?: ChartProblemsStepsEngine;
  /** Schedules a slice of the problem list as a task of its own. */
  readonly scheduleProblemSlice?: SliceScheduler;
  /** How long one slice of the problem list runs before it gives the page back. */
  readonly problemSliceMs?: number;
  readonly instructions?: ChartInstructionsGenerator;
  readonly section?: ChartSectionCodec;
}

const L = CHART_LIMITS;
/** A change not confined to one row's cells, in the row log. */
const WHOLE_CHART = -1;
/** A change of no cell (yarns, repeats, mode, gauge), in the row log. */
const FIELDS_ONLY = -2;
/** A row inserted or deleted at index i, in the row log: ROW_EDIT_BASE - 2i, less one for a
 *  deletion. */
const ROW_EDIT_BASE = -3;
const rowInsertEntry = (index: number): number => ROW_EDIT_BASE - 2 * index;
const rowDeleteEntry = (index: number): number => ROW_EDIT_BASE - 2 * index - 1;

/** Changes remembered by row; a reader further behind takes the whole chart as changed. */
const ROW_LOG_LIMIT = 8192;
/** The distinct cells of a row setRowCells keeps in its reused lists before it takes a map. */
const ROW_CHECK_LIST = 16;

/** What setRowCells found of a list it checked, in the check generation it ran in. */
interface CheckedList {
  readonly row: number;
  readonly facts: RowFacts;
  readonly generation: number;
}

function clampWhole(n: unknown, min: number, max: number): number {
  if (typeof n !== 'number' || !Number.isFinite(n)) return min;
  return Math.min(max, Math.max(min, Math.round(n)));
}

function clampMultiplier(n: unknown): number {
  if (typeof n !== 'number' || !Number.isFinite(n)) return L.defaultMultiplier;
  return Math.min(L.maxMultiplier, Math.max(L.minMultiplier, Math.round(n)));
}

function clampGaugeFigure(n: unknown, min: number, max: number): number {
  if (typeof n !== 'number' || !Number.isFinite(n)) return min;
  return Math.min(max, Math.max(min, n));
}

function copyRows(rows: Readonly<Record<string, RepeatSpan>>): Record<string, RepeatSpan> {
  const copy: Record<string, RepeatSpan> = {};
  for (const [key, span] of Object.entries(rows ?? {})) copy[key] = { ...span };
  return copy;
}

function copyGroup(group: RepeatGroup): RepeatGroup {
  return { ...group, rows: copyRows(group.rows) };
}

function dropTrailingEmpty(row: ChartCell[]): void {
  row.length = contentWidth(row);
}

/** Cuts a row list that grew past the column limit; only empty cells can lie there. */
function capRowLength(row: ChartCell[]): void {
  if (row.length > L.maxColumns) row.length = Math.max(L.maxColumns, contentWidth(row));
}

export class TeskChartStateImpl implements ChartEditor {
  readonly stitchLibrary: StitchLibrary = createStitchLibrary();
  /** The ids of a fresh library: the chart's built-in ids. */
  readonly builtinStitchIds: ReadonlySet<string> = new Set(this.stitchLibrary.keys());

  /** The rows' lists. A list in `sharedLists` is shared (with an undo entry, a fill's other
   *  rows): it is never written in place, a writer takes a copy first (writableRow). */
  private rows: (readonly ChartCell[])[] = [];
  private readonly sharedLists = new WeakSet<readonly ChartCell[]>();
  /** Lists setRowCells checked, with the row they were checked on and their facts: a list
   *  that comes back (an undo hands back the rows a fill let go of) is taken as it is while
   *  nothing that could unmake it changed. A list leaves it before it is written in place. */
  private readonly checkedLists = new WeakMap<readonly ChartCell[], CheckedList>();
  /** Counts the changes that may make a checked list wrong: a yarn gone, the custom stitches
   *  replaced, the shared cells begun anew. */
  private checkGeneration = 0;
  private storedCastOnWidth: number = L.newChartColumns;
  private mode: KnittingMode = DEFAULT_KNITTING_MODE;
  private form: RoundForm | null = null;
  private currentGauge: Gauge = DEFAULT_GAUGE;
  private palette: readonly Yarn[] = [];
  private groups: readonly RepeatGroup[] = [];
  private multiplier: number = L.defaultMultiplier;
  private chartMeta: ChartMeta = { title: 'Untitled', createdAt: '' };
  private chartThumbnail: unknown = undefined;
  private chartCustomStitches: readonly StitchDefinition[] | undefined = undefined;

  private sharedCells = new SharedCells();
  private readonly problems: ProblemSlices;
  private widestCache: number | undefined = undefined;
  private readonly subscribers = new Set<ChartListener>();
  private batchDepth = 0;
  private changePending = false;
  private changes = 0;
  /** Counts the changes that touched cells; the cells' capture is kept by it. */
  private cellChanges = 0;
  private cellsCapture: { cellRevision: number; revision: number; capture: CellsCapture } | null = null;
  /** setRowCells' lists of a row's distinct cells and their checked forms, reused row to row. */
  private readonly rowCheckCells: (ChartCell | undefined)[] = new Array<ChartCell | undefined>(ROW_CHECK_LIST);
  private readonly rowCheckResults: { cell: ChartCell; width: number }[] = [];
  /** The row each recent change touched (a row insert or delete by its own entry,
   *  WHOLE_CHART for any other change); entry i made
   *  revision rowLogBase + i + 1. Readers catch up by rows instead of starting over. */
  private rowLog: number[] = [];
  private rowLogBase = 0;
  /** The open row journal, keeping the row inserts and deletes as they are made. */
  private journal: RowJournal | null = null;
  /** Each row's facts, as long as the row stays as they were read from (undefined: not read
   *  since it changed). Kept in step with the rows by every change. */
  private keptRowFacts: (RowFacts | undefined)[] = [];

  private readonly sweep: StoreSweep;
  private readonly ids: IdCounter;
  private readonly translate: Translate;
  private readonly now: () => Date;
  private readonly warn: (message: string) => void;
  private readonly options: ChartStateOptions;

  constructor(options: ChartStateOptions = {}) {
    this.options = options;
    this.sweep = options.sweep ?? new StoreSweep();
    this.ids = options.ids ?? new IdCounter();
    this.translate = options.translate ?? translateEnglish;
    this.now = options.now ?? (() => new Date());
    this.warn = options.warn ?? ((message) => console.warn(message));
    this.problems = new ProblemSlices({
      steps: () => this.problemSteps(),
      revision: () => this.changes,
      schedule: options.scheduleProblemSlice,
      sliceMs: options.problemSliceMs,
      warn: this.warn,
    });
    this.writeNewChart();
  }

  // ---- reading ----

  get cells(): readonly (readonly ChartCell[])[] {
    return this.rows;
  }
  get numRows(): number {
    return this.rows.length;
  }
  get castOnWidth(): number {
    return this.storedCastOnWidth;
  }
  get knittingMode(): KnittingMode {
    return this.mode;
  }
  get roundForm(): RoundForm | null {
    return this.form;
  }
  get gauge(): Gauge {
    return this.currentGauge;
  }
  get yarns(): readonly Yarn[] {
    return this.palette;
  }
  get repeatGroups(): readonly RepeatGroup[] {
    return this.groups;
  }
  get repeatMultiplier(): number {
    return this.multiplier;
  }
  get meta(): ChartMeta {
    return this.chartMeta;
  }
  get thumbnail(): unknown {
    return this.chartThumbnail;
  }
  get customStitches(): readonly StitchDefinition[] | undefined {
    return this.chartCustomStitches;
  }

  /** Counts the chart's changes: readers cache what they derive from the chart by it. */
  get revision(): number {
    return this.changes;
  }

  /**
   * The rows whose cells changed since a revision, when nothing else changed since (a stroke's
   * cell writes); null when the whole chart must be taken as changed or the revision is too
   * old to tell.
   */
  rowsChangedSince(revision: number): number[] | null {
    if (revision === this.changes) return [];
    if (!Number.isInteger(revision) || revision < this.rowLogBase || revision > this.changes) return null;
    const rows = new Set<number>();
    for (let i = revision - this.rowLogBase; i < this.rowLog.length; i++) {
      const row = this.rowLog[i]!;
      if (row < 0) return null;
      rows.add(row);
    }
    return [...rows];
  }

  /** The widest row's content width (cached between changes). */
  get numStitches(): number {
    if (this.widestCache === undefined) {
      let widest = 0;
      for (const row of this.rows) widest = Math.max(widest, contentWidth(row));
      this.widestCache = widest;
    }
    return this.widestCache;
  }

  getRowWidth(row: number): number {
    return contentWidth(this.rowAt(row));
  }

  getCell(col: number, row: number): ChartCell {
    return this.rowAt(row)[col] ?? EMPTY_CELL;
  }

  /** Loops the first row works, after repeat expansion; unknown stitches count 0. */
  castOnConsumed(): number {
    if (this.rows.length === 0) return 0;
    const { cells } = expandRow(this, 0, analyzeRepeats(this));
    let total = 0;
    for (const cell of cells) {
      if (cell.type === 'stitch') total += resolveStitch(cell.stitchId, this.stitchLibrary)?.stitchesConsumed ?? 0;
    }
    return total;
  }

  yarnsInUse(): Yarn[] {
    const rowYarnIds: (readonly string[])[] = [];
    for (let row = 0; row < this.rows.length; row++) rowYarnIds.push(this.rowFacts(row).yarnIds);
    return yarnsOfRows(rowYarnIds, this.palette);
  }

  /** A row's yarns, turn stitch and continuations, read again only after the row changed. */
  rowFacts(row: number): RowFacts {
    const cells = this.rowAt(row);
    const kept = this.keptRowFacts;
    // Kept in step with the rows by every change; anything else would be a fault of ours, and
    // the facts are then read again rather than answered from another row.
    if (kept.length !== this.rows.length) this.keptRowFacts = new Array<RowFacts | undefined>(this.rows.length);
    return (this.keptRowFacts[row] ??= readRowFacts(cells));
  }

  /** The problems list of the chart as it stands: computed on first request after a change,
   *  finishing at once the slices still to run. */
  chartProblems(): readonly ChartProblem[] {
    return this.problems.now();
  }

  /** The last complete problems list, for display: after a change it stays the earlier
   *  chart's until the new list, computed in slices, is complete. */
  shownProblems(): readonly ChartProblem[] {
    return this.problems.shownList();
  }

  /** The problems list of the chart as it stands when the answer comes. */
  upToDateProblems(): Promise<readonly ChartProblem[]> {
    return this.problems.upToDate();
  }

  /** Calls the listener when the shown problems list changes. */
  subscribeShownProblems(listener: () => void): () => void {
    return this.problems.subscribe(listener);
  }

  private problemSteps(): ProblemSteps {
    const { problemSteps, problems } = this.options;
    if (problemSteps !== undefined) return problemSteps(this);
    const chart = this;
    return (function* (): Generator<void, readonly ChartProblem[], void> {
      return problems?.(chart) ?? [];
    })();
  }

  generateInstructions(style?: unknown): readonly unknown[] {
    const generate = this.options.instructions;
    if (generate === undefined) throw new Error('The written-instruction generator is not installed.');
    return generate(this, style);
  }

  serialize(): unknown {
    return this.sectionCodec().serialize(this);
  }

  /** JSON.stringify(serialize()), written directly where the codec can. */
  serializeJson(): string {
    const codec = this.sectionCodec();
    return codec.serializeJson ? codec.serializeJson(this) : JSON.stringify(codec.serialize(this));
  }

  /** serializeJson's text as parts, the rows left to be written from the chart's capture. */
  serializeJsonParts(): JsonPart[] {
    const codec = this.sectionCodec();
    return codec.serializeJsonParts ? codec.serializeJsonParts(this) : [this.serializeJson()];
  }

  deserialize(data: unknown): void {
    this.sectionCodec().deserialize(this, data);
  }

  /** A compact copy of the whole chart for undo. The cells' copy is reused until a cell
   *  changes, so snapshots around changes of yarns, repeats, mode or gauge copy no cells. */
  capture(): ChartCapture {
    const builder = this.cellsCaptureBuilder();
    const cells = builder !== null ? builder.run() : this.cellsCapture!.capture;
    this.keepCellsCapture(cells, this.cellChanges);
    return {
      cells,
      castOnWidth: this.storedCastOnWidth,
      knittingMode: this.mode,
      roundForm: this.form,
      gauge: this.currentGauge,
      yarns: this.palette,
      repeatGroups: this.groups,
      repeatMultiplier: this.multiplier,
      meta: this.chartMeta,
      thumbnail: this.chartThumbnail,
      customStitches: this.chartCustomStitches,
    };
  }

  /** Counts the changes that touched cells: a capture made over several tasks is the cells'
   *  as long as this stays the same. */
  get cellRevision(): number {
    return this.cellChanges;
  }

  /** A builder of the cells' capture as they are now, or null when the kept one is current.
   *  After cell writes only, the earlier capture is brought up to date row by row. */
  cellsCaptureBuilder(spare?: Uint16Array | Uint32Array): CellsCaptureBuilder | null {
    const cache = this.cellsCapture;
    if (cache !== null && cache.cellRevision === this.cellChanges) return null;
    if (cache === null) return new CellsCaptureBuilder(this.rows, null, null, spare);
    const edits = this.rowEditsSince(cache.revision);
    const followed = edits === null ? undefined : followRowEdits(edits, cache.capture.rowLengths.length);
    if (followed === undefined || followed.numRows !== this.rows.length) {
      return new CellsCaptureBuilder(this.rows, null, null, spare);
    }
    const changed: number[] = [];
    followed.changed.forEach((mark, row) => {
      if (mark !== 0) changed.push(row);
    });
    return new CellsCaptureBuilder(this.rows, cache.capture, changed, spare, followed.moves?.oldOfNew);
  }

  /** Keeps a capture of the cells made at `cellRevision` for capture(); answers false (and
   *  keeps nothing) when the cells changed since. */
  keepCellsCapture(cells: CellsCapture, cellRevision: number): boolean {
    if (cellRevision !== this.cellChanges) return false;
    this.cellsCapture = { cellRevision, revision: this.changes, capture: cells };
    return true;
  }

  /** Puts the chart back as a capture holds it, in one change. Everything is built before the
   *  chart is touched: a failure (memory) leaves the chart as it was. */
  restoreCapture(capture: ChartCapture): void {
    if (!isKnittingMode(capture.knittingMode)) {
      throw new Error(`Unknown knitting mode: ${String(capture.knittingMode)}`);
    }
    const groups = capture.repeatGroups.map(copyGroup);
    // A capture of the cells the chart holds (an undo of a recolour or of a yarn's model, read
    // back from its bytes or not) leaves the rows as they are, and readers that follow rows
    // see no cell change.
    const kept = this.cellsCapture;
    const sameCells =
      kept !== null &&
      kept.cellRevision === this.cellChanges &&
      (capture.customStitches === this.chartCustomStitches ||
        JSON.stringify(capture.customStitches) === JSON.stringify(this.chartCustomStitches)) &&
      sameCellsCapture(kept.capture, capture.cells);
    const rows = sameCells ? this.rows : restoreCells(capture.cells, this.sharedCells, this.ownedLists());
    if (capture.customStitches !== this.chartCustomStitches) {
      removeCustomStitches(this.stitchLibrary, this.builtinStitchIds);
      addCustomStitches(this.stitchLibrary, this.builtinStitchIds, capture.customStitches ?? []);
    }
    this.ids.movePast([...capture.yarns.map((y) => y.id), ...groups.map((g) => g.id)]);
    if (capture.yarns !== this.palette || capture.customStitches !== this.chartCustomStitches) this.checkGeneration++;
    this.rows = rows;
    this.storedCastOnWidth = capture.castOnWidth;
    this.mode = capture.knittingMode;
    this.form = capture.knittingMode === 'round' ? capture.roundForm : null;
    this.currentGauge = capture.gauge;
    this.palette = capture.yarns;
    this.groups = groups;
    this.multiplier = capture.repeatMultiplier;
    this.chartMeta = capture.meta;
    this.chartThumbnail = capture.thumbnail;
    this.chartCustomStitches = capture.customStitches;
    if (sameCells) this.markChanged(WHOLE_CHART, false);
    else this.markChanged();
    this.cellsCapture = { cellRevision: this.cellChanges, revision: this.changes, capture: capture.cells };
  }

  /** The rows whose cells changed since a revision, changes of other fields (yarns, repeats,
   *  mode, gauge) passed over; null when a change may have touched any row or the revision is
   *  too old to tell. */
  rowsWithCellChangesSince(revision: number): Set<number> | null {
    if (!Number.isInteger(revision)) return null;
    if (revision < this.rowLogBase || revision > this.changes) return null;
    const rows = new Set<number>();
    for (let i = revision - this.rowLogBase; i < this.rowLog.length; i++) {
      const row = this.rowLog[i]!;
      if (row === WHOLE_CHART || row <= ROW_EDIT_BASE) return null;
      if (row !== FIELDS_ONLY) rows.add(row);
    }
    return rows;
  }

  /** The row edits since a revision in the order they were made (cell changes, row inserts
   *  and deletes), changes of other fields passed over; null when a change may have touched
   *  any row or the revision is too old to tell. */
  rowEditsSince(revision: number): RowEdit[] | null {
    if (!Number.isInteger(revision)) return null;
    if (revision < this.rowLogBase || revision > this.changes) return null;
    const edits: RowEdit[] = [];
    for (let i = revision - this.rowLogBase; i < this.rowLog.length; i++) {
      const entry = this.rowLog[i]!;
      if (entry === WHOLE_CHART) return null;
      if (entry === FIELDS_ONLY) continue;
      if (entry >= 0) edits.push({ kind: 'cells', row: entry });
      else {
        const step = ROW_EDIT_BASE - entry;
        edits.push({ kind: step % 2 === 0 ? 'insert' : 'delete', row: Math.floor(step / 2) });
      }
    }
    return edits;
  }

  // ---- cells ----

  /** Writes any cell as given, widening the row; callers keep stitches whole. No stitch written
   *  at the row's end shortens the row to its content, as clearCell does. */
  setCellRaw(col: number, row: number, cell: ChartCell): void {
    this.rowAt(row);
    if (!Number.isInteger(col) || col < 0 || col >= L.maxColumns) throw new Error(`Column out of bounds: ${col}`);
    const cells = this.writableRow(row);
    if (cell.type !== 'no-stitch') {
      this.writeCell(cells, col, cell);
    } else if (col < cells.length) {
      cells[col] = cell;
      if (col === cells.length - 1) dropTrailingEmpty(cells);
    }
    this.markChanged(row);
  }

  /** The chart's own shared copy of a cell (equal, frozen, lighter to keep than a fresh one). */
  shareCell(cell: ChartCell): ChartCell {
    if (cell.type === 'stitch') return this.sharedCells.stitch(cell.stitchId, cell.yarnId);
    if (cell.type === 'continuation') return this.sharedCells.continuation(cell.anchorCol, cell.anchorRow);
    return EMPTY_CELL;
  }

  /** Writes a stitch's head cell. */
  setStitch(col: number, row: number, stitchId: string, yarnId: string): void {
    this.rowAt(row);
    if (!Number.isInteger(col) || col < 0) throw new Error(`Column out of bounds: ${col}`);
    const stitch = lookupStitch(stitchId, this.stitchLibrary);
    if (stitch === undefined) throw new Error(`Unknown stitch id: ${stitchId}`);
    if (col + stitch.width > L.maxColumns) throw new Error(`Column out of bounds: ${col}`);
    this.requireYarn(yarnId);
    this.writeCell(this.writableRow(row), col, this.cell(stitchId, yarnId));
    this.markChanged(row);
  }

  /** Sets a cell to no stitch and drops the row's trailing empty cells. */
  clearCell(col: number, row: number): void {
    if (!Number.isInteger(col) || col < 0 || col >= this.rowAt(row).length)
      throw new Error(`Cell out of bounds: (${col}, ${row})`);
    const cells = this.writableRow(row);
    cells[col] = EMPTY_CELL;
    dropTrailingEmpty(cells);
    this.markChanged(row);
  }

  /** Writes a multi-cell stitch: its head at col and width - 1 continuation cells. */
  placeCable(col: number, row: number, stitchId: string, yarnId: string): void {
    const stitch = lookupStitch(stitchId, this.stitchLibrary);
    if (stitch === undefined) throw new Error(`Unknown stitch id: ${stitchId}`);
    if (stitch.width < 2) throw new Error(`placeCable requires a multi-width stitch, got width=${stitch.width}`);
    if (!Number.isInteger(col) || col < 0 || col + stitch.width > L.maxColumns) {
      throw new Error(`Column out of bounds: ${col}`);
    }
    this.rowAt(row);
    this.requireYarn(yarnId);
    const cells = this.writableRow(row);
    this.writeCell(cells, col, this.cell(stitchId, yarnId));
    for (let k = 1; k < stitch.width; k++) cells[col + k] = this.sharedCells.continuation(col, row);
    this.markChanged(row);
  }

  /**
   * Replaces one row by the given cells in one change. Every stitch must be known, in a yarn
   * of the palette and end within 1000 columns, and every continuation name a column to its
   * left (it is taken on this row); callers keep stitches whole, as with setCellRaw. Raises
   * before anything changes.
   *
   * The row keeps the list itself and shares it with the caller (an undo entry keeps it too,
   * several rows of a fill may hold it): the chart never writes it in place, and the caller
   * leaves it as it is too. Only when a cell is not the chart's shared one does the row take a
   * copy with the shared cell written in. A caller that hands the list over (`handOver`) gives
   * it up: the row owns it, and such cells are replaced in place.
   */
  setRowCells(row: number, cells: readonly ChartCell[], handOver = false): void {
    this.rowAt(row);
    if (cells.length > L.maxColumns) throw new Error(`Row ${row} is wider than ${L.maxColumns} cells.`);
    // A fill's or an undo's rows are made of shared cells: they are kept as they are.
    const owned = handOver && !this.sharedLists.has(cells);
    const known = this.knownList(cells, row);
    if (known !== undefined) {
      if (!owned) this.sharedLists.add(cells);
      this.rows[row] = cells;
      this.markChanged(row, true, known);
      return;
    }
    let next: ChartCell[] | undefined = owned ? (cells as ChartCell[]) : undefined;
    // Rows repeat a few cells many times: the two met last answer most cells, and each
    // distinct cell is checked once. The distinct cells are kept in lists the chart reuses
    // (a whole-chart import writes two thousand rows), a map only past a row's first few.
    const seen = this.rowCheckCells;
    const seenChecked = this.rowCheckResults;
    let seenCount = 0;
    let checked: Map<ChartCell, { cell: ChartCell; width: number }> | undefined;
    let last: ChartCell | undefined;
    let lastChecked = { cell: EMPTY_CELL as ChartCell, width: 1 };
    let previous: ChartCell | undefined;
    let previousChecked = lastChecked;
    const facts = new RowFactsGatherer();
    for (let col = 0; col < cells.length; col++) {
      const cell = cells[col]!;
      if (cell !== last) {
        if (cell.type === 'continuation') {
          const anchor = cell.anchorCol;
          if (!Number.isInteger(anchor) || anchor < 0 || anchor >= col) {
            throw new Error(`Continuation at column ${col} names no column to its left: ${anchor}`);
          }
          const shared = this.sharedCells.continuation(anchor, row);
          if (shared !== cell) (next ??= cells.slice())[col] = shared;
          facts.add(shared);
          continue;
        }
        let found: { cell: ChartCell; width: number } | undefined;
        if (cell === previous) found = previousChecked;
        else {
          for (let i = 0; i < seenCount; i++) {
            if (seen[i] === cell) {
              found = seenChecked[i];
              break;
            }
          }
          if (found === undefined) found = checked?.get(cell);
          if (found === undefined) {
            found = this.checkedCell(cell);
            if (seenCount < ROW_CHECK_LIST) {
              seen[seenCount] = cell;
              seenChecked[seenCount++] = found;
            } else (checked ??= new Map()).set(cell, found);
            // The row's facts are those of its distinct cells, met here first.
            facts.add(found.cell);
          }
        }
        previous = last;
        previousChecked = lastChecked;
        last = cell;
        lastChecked = found;
      }
      // The run of this same cell is checked and written at once: its last column lies
      // nearest the limit.
      let end = col + 1;
      while (end < cells.length && cells[end] === cell) end++;
      const first = Math.max(col, L.maxColumns - lastChecked.width + 1);
      if (first < end) throw new Error(`Column out of bounds: ${first}`);
      if (lastChecked.cell !== cell) (next ??= cells.slice()).fill(lastChecked.cell, col, end);
      col = end - 1;
    }
    // The lists hold on to no cell of the row once it is written.
    seen.fill(undefined, 0, seenCount);
    if (next === undefined) this.sharedLists.add(cells);
    const kept = next ?? cells;
    const rowFacts = facts.facts();
    this.checkedLists.set(kept, { row, facts: rowFacts, generation: this.checkGeneration });
    this.rows[row] = kept;
    this.markChanged(row, true, rowFacts);
  }

  /** The facts of a list setRowCells checked, when it still holds for the row: nothing since
   *  could have unmade it, and its continuations (which name their row) are on that row. */
  private knownList(cells: readonly ChartCell[], row: number): RowFacts | undefined {
    const known = this.checkedLists.get(cells);
    if (known === undefined || known.generation !== this.checkGeneration) return undefined;
    if (known.row !== row && known.facts.holdsContinuation) return undefined;
    return known.facts;
  }

  // ---- size ----

  /** Grows or shrinks the first row until it works n loops (1..1000). */
  setCastOnConsumed(n: number): void {
    const target = clampWhole(n, 1, L.maxColumns);
    let count = this.castOnConsumed();
    if (target === count) return;
    if (this.rows.length === 0) throw new Error('setCastOnConsumed: chart has no rows');
    const row0 = this.writableRow(0);
    // Only a span on row 0 makes its loops count more than once; without one, each knit adds
    // one loop and the repeat analysis need not run again per stitch.
    const plain = !this.groups.some((g) => Object.keys(g.rows).some((key) => /^-?0+$/.test(key)));
    let changed = false;
    while (count < target) {
      const width = contentWidth(row0);
      if (width >= L.maxColumns) break;
      this.writeCell(row0, width, this.cell('knit', this.firstYarnId()));
      changed = true;
      // A knit added inside row 0's repeat span counts once per repeat.
      count = plain ? count + 1 : this.castOnConsumed();
    }
    while (count > target) {
      const width = contentWidth(row0);
      if (width === 0) break;
      const { start, end } = stitchExtent(row0, width - 1);
      const head = row0[start]!;
      if (head.type !== 'stitch') break;
      if (!plain && this.wouldCutRowZeroSpan(width)) break;
      for (let c = start; c <= end; c++) row0[c] = EMPTY_CELL;
      count -= resolveStitch(head.stitchId, this.stitchLibrary)?.stitchesConsumed ?? 0;
      changed = true;
    }
    if (!changed) return;
    dropTrailingEmpty(row0);
    this.markChanged();
  }

  private wouldCutRowZeroSpan(width: number): boolean {
    const analysis = analyzeRepeats(this);
    const span = analysis.spans[0];
    return analysis.issues.length === 0 && span !== undefined && width <= span.endCol;
  }

  /** Sets the row count (1..2000): rows are added empty or cut from the top. */
  resizeRows(n: number): void {
    const target = clampWhole(n, L.minRows, L.maxRows);
    const pruned = target <= this.rows.length && this.pruneSpansFrom(target);
    const resized = this.setRowCount(target);
    if (pruned || resized) this.markChanged();
  }

  /** Grows the chart to at least n rows (at most 2000). */
  ensureRowCount(n: number): void {
    this.setRowCount(Math.max(this.rows.length, clampWhole(n, 0, L.maxRows)));
    this.markChanged();
  }

  /** Sets the cast-on width (1..1000) and row count (1..2000) together. */
  resize(size: ChartSize): void {
    const width = clampWhole(size.castOnWidth, L.minColumns, L.maxColumns);
    const numRows = clampWhole(size.numRows, L.minRows, L.maxRows);
    const pruned = numRows <= this.rows.length && this.pruneSpansFrom(numRows);
    if (width === this.storedCastOnWidth && numRows === this.rows.length) {
      if (pruned) this.markChanged();
      return;
    }
    this.setRowCount(numRows);
    const row0 = this.writableRow(0);
    if (row0.length > width) row0.length = width;
    const yarnId = this.firstYarnId();
    while (row0.length < width) row0.push(this.cell('knit', yarnId));
    this.storedCastOnWidth = width;
    this.markChanged();
  }

  insertRow(index: number): void {
    if (!Number.isInteger(index) || index < 0 || index > this.rows.length) {
      throw new Error(`insertRow index out of bounds: ${index}`);
    }
    if (this.rows.length >= L.maxRows) return;
    const move = this.journalMove('insert', index);
    this.moveRowIn(index, [], move);
    this.groups = spansAfterRowInsert(this.groups, index);
    this.markChanged(rowInsertEntry(index));
  }

  deleteRow(index: number): void {
    if (!Number.isInteger(index) || index < 0 || index >= this.rows.length) {
      throw new Error(`deleteRow index out of bounds: ${index}`);
    }
    if (this.rows.length <= 1) return;
    const move = this.journalMove('delete', index);
    this.moveRowOut(index, move);
    this.groups = spansAfterRowDelete(this.groups, index);
    this.markChanged(rowDeleteEntry(index));
  }

  // ---- row journal ----

  /** Starts keeping the row inserts and deletes made from now on (one journal at a time: a
   *  journal opened later ends this one's keeping, and closing it then answers null). */
  openRowJournal(): RowJournal {
    const journal = new RowJournal(this.changes, this.groups);
    this.journal = journal;
    return journal;
  }

  /** Stops keeping the journal. Answers it when every change since it was opened was one of
   *  its row inserts or deletes (and there was one): replaying it then stands for the changes
   *  exactly. Otherwise null. */
  closeRowJournal(journal: RowJournal): RowJournal | null {
    if (this.journal !== journal) return null;
    this.journal = null;
    journal.groupsAfter = this.groups;
    const rowsOnly = journal.moves.length > 0 && this.changes - journal.revision === journal.moves.length;
    return rowsOnly ? journal : null;
  }

  /** Makes a closed journal's moves again, first to last, or takes them back, last to first,
   *  in one batch; each is heard as the row insert or delete it is, so readers that follow
   *  rows catch up by rows. The chart must be as the journal left it (or found it). */
  replayRowJournal(journal: RowJournal, inverted: boolean): void {
    this.batch(() => {
      this.groups = inverted ? journal.groupsBefore : journal.groupsAfter;
      const { moves } = journal;
      if (!inverted) {
        for (const move of moves) {
          move.strays = [];
          if (move.kind === 'insert') this.moveRowIn(move.index, [], move);
          else this.moveRowOut(move.index, move);
          this.markChanged(move.kind === 'insert' ? rowInsertEntry(move.index) : rowDeleteEntry(move.index));
        }
        return;
      }
      for (let i = moves.length - 1; i >= 0; i--) {
        const move = moves[i]!;
        if (move.kind === 'insert') this.moveRowOut(move.index, undefined);
        else this.moveRowIn(move.index, move.removed!, undefined);
        // The rows after the move's index stood one further (an insert) or nearer (a delete).
        const by = move.kind === 'insert' ? 1 : -1;
        for (const stray of move.strays) this.writableRow(stray.row - by)[stray.col] = stray.cell;
        this.markChanged(move.kind === 'insert' ? rowDeleteEntry(move.index) : rowInsertEntry(move.index));
      }
    });
  }

  private journalMove(kind: RowMove['kind'], index: number): RowMove | undefined {
    if (this.journal === null) return undefined;
    const move: RowMove = { kind, index, removed: undefined, strays: [] };
    this.journal.moves.push(move);
    return move;
  }

  /** Puts a row in at index; the rows after it take their new row in their continuations. */
  private moveRowIn(index: number, row: readonly ChartCell[], move: RowMove | undefined): void {
    this.rows.splice(index, 0, row);
    this.keptRowFacts.splice(index, 0, undefined);
    this.normalizeAnchorsFrom(index + 1, move && { by: 1, strays: move.strays });
  }

  private moveRowOut(index: number, move: RowMove | undefined): void {
    const [row] = this.rows.splice(index, 1);
    this.keptRowFacts.splice(index, 1);
    if (move !== undefined) move.removed = row;
    this.normalizeAnchorsFrom(index, move && { by: -1, strays: move.strays });
  }

  /** The continuations from a row on take their new row; rows known to hold none are passed. */
  private normalizeAnchorsFrom(firstRow: number, moved: AnchorNormalizing['moved']): void {
    normalizeAnchorRows(this.rows, {
      cells: this.sharedCells,
      firstRow,
      moved,
      mayHoldContinuation: (r) => this.rowFacts(r).holdsContinuation,
      writable: (r) => this.writableRow(r),
    });
  }

  insertColumn(index: number): void {
    if (!Number.isInteger(index) || index < 0) throw new Error(`insertColumn index out of bounds: ${index}`);
    const widest = this.numStitches;
    if (widest >= L.maxColumns || this.storedCastOnWidth >= L.maxColumns) return;
    if (index >= widest) {
      if (this.rows.length === 0) throw new Error('insertColumn: chart has no rows');
      const yarnId = this.firstYarnId();
      for (let r = 0; r < this.rows.length; r++)
        if (contentWidth(this.rows[r]!) === widest)
          this.writeCell(this.writableRow(r), widest, this.cell('knit', yarnId));
      this.storedCastOnWidth = Math.max(this.storedCastOnWidth, widest + 1);
      this.markChanged();
      return;
    }
    const reaching = this.writableRowsWhere((row) => row.length >= index);
    insertColumnIntoRows(reaching, index, this.sharedCells);
    for (const row of reaching) capRowLength(row);
    if (index <= this.storedCastOnWidth) this.storedCastOnWidth += 1;
    this.groups = spansAfterColumnInsert(this.groups, index);
    this.markChanged();
  }

  deleteColumn(index: number): void {
    if (!Number.isInteger(index) || index < 0) throw new Error(`deleteColumn index out of bounds: ${index}`);
    if (this.numStitches <= 1) return;
    const reached = this.rows.some((row) => row.length > index);
    deleteColumnFromRows(
      this.writableRowsWhere((row) => row.length > index),
      index,
      this.sharedCells,
    );
    const narrowed = index < this.storedCastOnWidth && this.storedCastOnWidth > L.minColumns;
    if (narrowed) this.storedCastOnWidth -= 1;
    const groups = spansAfterColumnDelete(this.groups, index);
    const spansMoved = groups !== this.groups;
    this.groups = groups;
    if (reached || narrowed || spansMoved) this.markChanged();
  }

  /** Inserts a whole stitch into one row, pushing the rest of the row right. */
  insertStitchInRow(col: number, row: number, stitchId: string, yarnId: string): void {
    if (!Number.isInteger(row) || row < 0 || row >= this.rows.length) {
      throw new Error(`insertStitchInRow row out of bounds: ${row}`);
    }
    if (!Number.isInteger(col) || col < 0) throw new Error(`insertStitchInRow col out of bounds: ${col}`);
    if (stitchId === NO_STITCH) return;
    const stitch = lookupStitch(stitchId, this.stitchLibrary);
    if (stitch === undefined) throw new Error(`Unknown stitch id: ${stitchId}`);
    const cells = this.rows[row]!;
    const width = contentWidth(cells);
    // The row would pass the column limit: leave it as it is.
    if (width + stitch.width > L.maxColumns) return;
    const next = insertStitchIntoRow(
      cells,
      Math.min(col, width),
      row,
      this.cell(stitchId, yarnId),
      stitch.width,
      this.sharedCells,
    );
    capRowLength(next);
    this.rows[row] = next;
    this.markChanged(row);
  }

  /** Removes the whole stitch under col and closes the gap. */
  deleteStitchInRow(col: number, row: number): void {
    if (!Number.isInteger(row) || row < 0 || row >= this.rows.length) {
      throw new Error(`deleteStitchInRow row out of bounds: ${row}`);
    }
    if (!Number.isInteger(col) || col < 0) throw new Error(`deleteStitchInRow col out of bounds: ${col}`);
    this.rows[row] = deleteStitchFromRow(this.rows[row]!, col, this.sharedCells);
    this.markChanged(row);
  }

  // ---- yarns ----

  addYarn(input: { name: string; color: string; model?: YarnModel }): string {
    const id = this.ids.next();
    if (this.palette.some((y) => y.id === id)) throw new Error(`addYarn: id collision on "${id}"`);
    if (this.palette.some((y) => y.color === input.color)) {
      throw new Error(`addYarn: a yarn with colour "${input.color}" already exists — use ensureYarnForColor`);
    }
    this.palette = [...this.palette, buildYarn(id, input.name, input.color, input.model)];
    this.markFieldsChanged();
    return id;
  }

  /** The yarn of that colour, made when the palette has none. */
  ensureYarnForColor(color: string): string {
    const existing = this.palette.find((y) => y.color === color);
    if (existing !== undefined) return existing.id;
    const name = this.translate('tesk_chart.yarn.numbered', { n: this.palette.length + 1 });
    return this.addYarn({ name, color });
  }

  removeYarn(id: string): void {
    if (this.palette.length <= 1) throw new Error('Cannot remove the last yarn');
    this.requireYarn(id);
    this.palette = this.palette.filter((y) => y.id !== id);
    this.checkGeneration++;
    this.markFieldsChanged();
  }

  /** Renames, recolours or remodels a yarn; recolouring into a palette colour merges. */
  updateYarn(id: string, patch: YarnPatch): void {
    this.requireYarn(id);
    const update = paletteAfterUpdate(this.palette, id, patch);
    if (update.mergedAwayId !== undefined) {
      repointYarn(
        this.rows,
        update.mergedAwayId,
        id,
        (stitchId, yarnId) => this.cell(stitchId, yarnId),
        (r) => this.writableRow(r),
      );
    }
    this.palette = update.yarns;
    if (update.mergedAwayId !== undefined) this.checkGeneration++;
    if (update.mergedAwayId !== undefined) this.markChanged();
    else this.markFieldsChanged();
  }

  // ---- repeats ----

  addRepeatGroup(input: RepeatGroupInput): string {
    const id = this.ids.next();
    if (this.groups.length === 0) this.multiplier = clampMultiplier(input.repeatCount);
    this.groups = [...this.groups, { id, rows: copyRows(input.rows), repeatCount: this.multiplier }];
    this.markFieldsChanged();
    return id;
  }

  removeRepeatGroup(id: string): void {
    if (!this.groups.some((g) => g.id === id)) return;
    this.setGroupsResettingMultiplier(this.groups.filter((g) => g.id !== id));
    this.markFieldsChanged();
  }

  /** Merges a patch into one group; a repeatCount becomes every group's shared multiplier. */
  updateRepeatGroup(id: string, patch: Partial<RepeatGroup>): void {
    const group = this.groups.find((g) => g.id === id);
    if (group === undefined) return;
    const { id: _id, repeatCount, ...fields } = patch;
    let groups = this.groups;
    let changed = false;
    if (repeatCount !== undefined) {
      const m = clampMultiplier(repeatCount);
      if (m !== this.multiplier || groups.some((g) => g.repeatCount !== m)) {
        this.multiplier = m;
        groups = groups.map((g) => ({ ...g, repeatCount: m }));
        changed = true;
      }
    }
    const fieldChanged = (Object.keys(fields) as (keyof typeof fields)[]).some(
      (key) => fields[key] !== undefined && fields[key] !== group[key],
    );
    if (fieldChanged) {
      const merged = { ...fields, ...(fields.rows === undefined ? {} : { rows: copyRows(fields.rows) }) };
      groups = groups.map((g) => (g.id === id ? { ...g, ...merged } : g));
      changed = true;
    }
    if (!changed) return;
    this.groups = groups;
    this.markFieldsChanged();
  }

  /** Sets one row's span in a group, unchecked (the repeat analysis reports bad spans). */
  setRowRepeat(groupId: string, row: number, startCol: number, endCol: number): void {
    if (!this.groups.some((g) => g.id === groupId)) return;
    this.groups = this.groups.map((g) =>
      g.id === groupId ? { ...g, rows: { ...g.rows, [String(row)]: { startCol, endCol } } } : g,
    );
    this.markFieldsChanged();
  }

  /** Removes one row's span; a group left without spans goes. */
  clearRowRepeat(groupId: string, row: number): void {
    const group = this.groups.find((g) => g.id === groupId);
    if (group === undefined) return;
    const rows = { ...group.rows };
    delete rows[String(row)];
    const groups =
      Object.keys(rows).length === 0
        ? this.groups.filter((g) => g.id !== groupId)
        : this.groups.map((g) => (g.id === groupId ? { ...g, rows } : g));
    this.setGroupsResettingMultiplier(groups);
    this.markFieldsChanged();
  }

  setRepeatMultiplier(n: number): void {
    if (this.groups.length === 0) return;
    const m = clampMultiplier(n);
    if (this.multiplier === m && this.groups.every((g) => g.repeatCount === m)) return;
    this.multiplier = m;
    this.groups = this.groups.map((g) => ({ ...g, repeatCount: m }));
    this.markFieldsChanged();
  }

  /** Replaces every group by a copy of the given ones (undo and redo). */
  restoreRepeatGroups(groups: readonly RepeatGroup[]): void {
    this.groups = groups.map(copyGroup);
    this.multiplier = this.groups[0]?.repeatCount ?? L.defaultMultiplier;
    this.markFieldsChanged();
  }

  // ---- mode and gauge ----

  setKnittingMode(mode: KnittingMode): void {
    if (!isKnittingMode(mode)) throw new Error(`Unknown knitting mode: ${String(mode)}`);
    if (mode === 'round') this.form = this.mode === 'round' && this.form !== null ? this.form : 'tube';
    else this.form = null;
    this.mode = mode;
    this.markFieldsChanged();
  }

  setRoundForm(form: RoundForm): void {
    if (this.mode !== 'round') throw new Error('setRoundForm requires knittingMode "round"');
    if (!isRoundForm(form)) throw new Error(`Unknown round form: ${String(form)}`);
    this.form = form;
    this.markFieldsChanged();
  }

  /** Both figures clamped to the unit's bounds (1..100 per inch; per cm the same / 2.54). */
  setGauge(gauge: Gauge): void {
    const unitsPerInch = gauge.unit === 'inch' ? 1 : L.cmPerInch;
    const min = L.minGaugePerInch / unitsPerInch;
    const max = L.maxGaugePerInch / unitsPerInch;
    this.currentGauge = {
      stitchesPerUnit: clampGaugeFigure(gauge.stitchesPerUnit, min, max),
      rowsPerUnit: clampGaugeFigure(gauge.rowsPerUnit, min, max),
      unit: gauge.unit,
    };
    this.markFieldsChanged();
  }

  // ---- whole document ----

  /** The new-chart state: 24 x 32 knits in a new first yarn, default mode and gauge. */
  resetChart(): void {
    this.writeNewChart();
    this.markChanged();
  }

  /**
   * Replaces every field at once (opening or recovering a document) and notifies once. The
   * contents are taken as checked; custom stitches whose id is a built-in id are skipped with
   * a warning, and the page's id counter moves past the loaded yarn and group ids.
   *
   * A reader that made the rows for this call alone, every cell one of `owned.sharedCells`
   * (continuations on their own row), hands both over: the chart keeps them as they are
   * instead of copying two million cells.
   */
  replaceContents(contents: ChartContents, owned?: { readonly sharedCells: SharedCells }): void {
    if (!isKnittingMode(contents.knittingMode))
      throw new Error(`Unknown knitting mode: ${String(contents.knittingMode)}`);
    if (owned === undefined) this.sharedCells.clear();
    this.checkGeneration++;
    removeCustomStitches(this.stitchLibrary, this.builtinStitchIds);
    const skipped = addCustomStitches(this.stitchLibrary, this.builtinStitchIds, contents.customStitches ?? []);
    if (skipped.length > 0) this.warn(customStitchCollisionWarning(skipped));
    this.ids.movePast([...contents.yarns.map((y) => y.id), ...contents.repeatGroups.map((g) => g.id)]);
    if (owned !== undefined) {
      this.sharedCells = owned.sharedCells;
      this.rows = contents.cells as ChartCell[][];
    } else {
      this.rows = this.adoptRows(contents.cells);
    }
    this.storedCastOnWidth = contents.castOnWidth;
    this.mode = contents.knittingMode;
    this.form = contents.knittingMode === 'round' ? contents.roundForm : null;
    this.currentGauge = { ...contents.gauge };
    this.palette = contents.yarns.map((y) => buildYarn(y.id, y.name, y.color, y.model));
    this.groups = contents.repeatGroups.map(copyGroup);
    this.multiplier = this.groups[0]?.repeatCount ?? L.defaultMultiplier;
    this.chartMeta = { ...contents.meta };
    this.chartThumbnail = contents.thumbnail;
    this.chartCustomStitches = contents.customStitches;
    this.markChanged();
  }

  // ---- notification ----

  subscribe(listener: ChartListener): () => void {
    this.subscribers.add(listener);
    return () => {
      this.subscribers.delete(listener);
    };
  }

  /** Runs fn with notification held back; subscribers hear once, when the outermost batch
   *  ends (also when fn throws). */
  batch<T>(fn: () => T): T {
    this.batchDepth++;
    try {
      return fn();
    } finally {
      this.endBatch();
    }
  }

  /** Holds notification back, as a batch does, until the returned release runs (once): a
   *  drawing stroke's cell writes are heard as one change when it ends. */
  holdNotifications(): () => void {
    this.batchDepth++;
    let held = true;
    return () => {
      if (!held) return;
      held = false;
      this.endBatch();
    };
  }

  private endBatch(): void {
    this.batchDepth--;
    if (this.batchDepth === 0 && this.changePending) {
      this.changePending = false;
      this.notifySubscribers();
    }
  }

  /** A change of anything but the cells (yarns, repeats, mode, gauge). */
  private markFieldsChanged(): void {
    this.markChanged(WHOLE_CHART, false);
  }

  /** `facts`: the changed row's facts, when the writer read them as it wrote. */
  private markChanged(row: number = WHOLE_CHART, cellsChanged = true, facts?: RowFacts): void {
    this.changes++;
    if (cellsChanged) this.cellChanges++;
    // Row inserts and deletes move the kept facts themselves (moveRowIn, moveRowOut).
    if (cellsChanged && row >= 0) this.keptRowFacts[row] = facts;
    else if (cellsChanged && row === WHOLE_CHART) this.keptRowFacts = new Array<RowFacts | undefined>(this.rows.length);
    this.rowLog.push(cellsChanged ? row : FIELDS_ONLY);
    if (this.rowLog.length > ROW_LOG_LIMIT) {
      const dropped = this.rowLog.length - ROW_LOG_LIMIT / 2;
      this.rowLog = this.rowLog.slice(dropped);
      this.rowLogBase += dropped;
    }
    this.problems.invalidate();
    this.widestCache = undefined;
    if (this.batchDepth > 0) this.changePending = true;
    else this.notifySubscribers();
  }

  private notifySubscribers(): void {
    this.sweep.notify('chart-state', this.subscribers, this);
  }

  // ---- helpers ----

  private rowAt(row: number): readonly ChartCell[] {
    const cells = Number.isInteger(row) ? this.rows[row] : undefined;
    if (cells === undefined) throw new Error(`Row out of bounds: ${row}`);
    return cells;
  }

  /** A row's list to write in place: a shared list is first replaced by the row's own copy
   *  (the cells stay the same, so the row's facts stay right). */
  private writableRow(row: number): ChartCell[] {
    const cells = this.rowAt(row);
    if (!this.sharedLists.has(cells)) {
      this.checkedLists.delete(cells);
      return cells as ChartCell[];
    }
    const own = cells.slice();
    this.rows[row] = own;
    return own;
  }

  /** The lists, to write in place, of the rows that answer true (in row order). */
  private writableRowsWhere(test: (row: readonly ChartCell[]) => boolean): ChartCell[][] {
    const lists: ChartCell[][] = [];
    for (let r = 0; r < this.rows.length; r++) if (test(this.rows[r]!)) lists.push(this.writableRow(r));
    return lists;
  }

  /** Each row's list where the chart may write it over, undefined where the row shares it. */
  private ownedLists(): (ChartCell[] | undefined)[] {
    return this.rows.map((cells) => {
      if (this.sharedLists.has(cells)) return undefined;
      this.checkedLists.delete(cells);
      return cells as ChartCell[];
    });
  }

  private cell(stitchId: string, yarnId: string): StitchCell {
    return this.sharedCells.stitch(stitchId, yarnId);
  }

  /** Loaded rows made of this chart's shared cells. */
  private adoptRows(rows: readonly (readonly ChartCell[])[]): ChartCell[][] {
    return rows.map((row, r) => {
      // Rows repeat a few stitch cells: the cell adopted just before answers most of them.
      let last: ChartCell | undefined;
      let adopted: ChartCell = EMPTY_CELL;
      return row.map((cell) => {
        if (cell !== last || cell.type === 'continuation') {
          last = cell;
          adopted = this.adoptCell(cell, r);
        }
        return adopted;
      });
    });
  }

  /** A loaded cell as one of this chart's shared cells, its anchor row set to its own row. */
  private adoptCell(cell: ChartCell, row: number): ChartCell {
    switch (cell.type) {
      case 'stitch':
        return this.sharedCells.stitch(cell.stitchId, cell.yarnId);
      case 'continuation':
        return this.sharedCells.continuation(cell.anchorCol, row);
      default:
        return EMPTY_CELL;
    }
  }

  /** A stitch or empty cell as this chart's shared cell, with the columns it spans. */
  private checkedCell(cell: ChartCell): { cell: ChartCell; width: number } {
    if (cell.type === 'no-stitch') return { cell: EMPTY_CELL, width: 1 };
    if (cell.type !== 'stitch') throw new Error(`Unknown cell type: ${String((cell as { type?: unknown }).type)}`);
    const stitch = lookupStitch(cell.stitchId, this.stitchLibrary);
    if (stitch === undefined) throw new Error(`Unknown stitch id: ${cell.stitchId}`);
    this.requireYarn(cell.yarnId);
    return { cell: this.cell(cell.stitchId, cell.yarnId), width: stitch.width };
  }

  private writeCell(cells: ChartCell[], col: number, cell: ChartCell): void {
    while (cells.length < col) cells.push(EMPTY_CELL);
    cells[col] = cell;
  }

  private requireYarn(yarnId: string): void {
    if (!this.palette.some((y) => y.id === yarnId)) throw new Error(`Unknown yarn id: ${yarnId}`);
  }

  private firstYarnId(): string {
    const first = this.palette[0];
    if (first === undefined) throw new Error('The chart has no yarn.');
    return first.id;
  }

  private sectionCodec(): ChartSectionCodec {
    const codec = this.options.section;
    if (codec === undefined) throw new Error('The chart document section is not installed.');
    return codec;
  }

  /** Rows are appended empty or cut from the top; answers whether the count changed. */
  private setRowCount(n: number): boolean {
    if (n === this.rows.length) return false;
    if (n < this.rows.length) this.rows.length = n;
    else while (this.rows.length < n) this.rows.push([]);
    return true;
  }

  /** Drops spans on rows n and above; answers whether any went. */
  private pruneSpansFrom(n: number): boolean {
    const groups = spansBelowRow(this.groups, n);
    if (groups === this.groups) return false;
    this.setGroupsResettingMultiplier(groups);
    return true;
  }

  /** Clearing, removing and pruning return the multiplier to the first group's, or 2. */
  private setGroupsResettingMultiplier(groups: readonly RepeatGroup[]): void {
    this.groups = groups;
    this.multiplier = groups[0]?.repeatCount ?? L.defaultMultiplier;
  }

  private writeNewChart(): void {
    this.sharedCells.clear();
    this.checkGeneration++;
    removeCustomStitches(this.stitchLibrary, this.builtinStitchIds);
    const yarn = buildYarn(this.ids.next(), this.translate('tesk_chart.yarn.first'), FIRST_YARN_COLOR);
    this.palette = [yarn];
    this.rows = Array.from({ length: L.newChartRows }, () =>
      Array.from({ length: L.newChartColumns }, () => this.cell('knit', yarn.id)),
    );
    this.storedCastOnWidth = L.newChartColumns;
    this.mode = DEFAULT_KNITTING_MODE;
    this.form = null;
    this.currentGauge = DEFAULT_GAUGE;
    this.groups = [];
    this.multiplier = L.defaultMultiplier;
    this.chartMeta = { title: 'Untitled', createdAt: this.now().toISOString() };
    this.chartThumbnail = undefined;
    this.chartCustomStitches = undefined;
  }
}
