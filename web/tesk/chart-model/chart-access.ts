// The two sides of the page's chart, as its consumers see it: what a view, a check or an export
// reads, and what a command, a tool or the edit history writes. The chart state implements
// both; a consumer names the side it needs, so its imports tell whether it changes the chart.
import type { CellsCapture, CellsCaptureBuilder, ChartCapture } from './chart-capture.ts';
import type { RowEdit } from './row-edits.ts';
import type { RowJournal } from './row-journal.ts';
import type { RowFacts } from './row-facts.ts';
import type {
  ChartCell,
  ChartContents,
  ChartMeta,
  ChartProblem,
  ChartWithLibrary,
  Gauge,
  KnittingMode,
  RepeatGroup,
  RepeatSpan,
  RoundForm,
  SharedCells,
  Yarn,
} from './chart-types.ts';
import type { YarnPatch } from './palette.ts';
import type { StitchDefinition, StitchLibrary } from './stitch-types.ts';
import type { YarnModel } from './yarn-model.ts';

export interface RepeatGroupInput {
  readonly rows: Readonly<Record<string, RepeatSpan>>;
  readonly repeatCount?: number;
}

export interface ChartSize {
  readonly castOnWidth: number;
  readonly numRows: number;
}

/** The read side of the page's chart: its contents, what follows from them, and its changes. */
export interface ChartStateReader extends ChartWithLibrary {
  readonly stitchLibrary: StitchLibrary;
  readonly builtinStitchIds: ReadonlySet<string>;
  readonly cells: readonly (readonly ChartCell[])[];
  readonly castOnWidth: number;
  readonly roundForm: RoundForm | null;
  readonly gauge: Gauge;
  readonly yarns: readonly Yarn[];
  readonly repeatMultiplier: number;
  readonly meta: ChartMeta;
  readonly customStitches: readonly StitchDefinition[] | undefined;
  /** Counts every change; a reader compares it to know whether it is behind. */
  readonly revision: number;
  /** The widest row's content width. */
  readonly numStitches: number;
  rowsChangedSince(revision: number): number[] | null;
  rowsWithCellChangesSince(revision: number): Set<number> | null;
  /** The row edits since a revision (cells changed, rows inserted or deleted), for readers
   *  that keep something per row; null when they must start over. */
  rowEditsSince(revision: number): RowEdit[] | null;
  castOnConsumed(): number;
  yarnsInUse(): Yarn[];
  /** A row's yarns, turn stitch and continuations, kept by the chart until the row changes. */
  rowFacts(row: number): RowFacts;
  /** The problems of the chart as it stands, for a reader that acts on them. */
  chartProblems(): readonly ChartProblem[];
  /** The last complete problems list, for a reader that shows it: after a change it is the
   *  earlier chart's until the new one is complete, which subscribeShownProblems tells. */
  shownProblems(): readonly ChartProblem[];
  upToDateProblems(): Promise<readonly ChartProblem[]>;
  subscribeShownProblems(listener: () => void): () => void;
  generateInstructions(style?: unknown): readonly unknown[];
  serialize(): unknown;
  capture(): ChartCapture;
  /** Calls the listener after each change (once per batch); answers the unsubscribe call. */
  subscribe(listener: () => void): () => void;
}

/** The write side: every change a command, a canvas tool or the edit history makes. */
export interface ChartEditor extends ChartStateReader {
  batch<T>(fn: () => T): T;
  /** Holds change notification until the answered release is called. */
  holdNotifications(): () => void;
  shareCell(cell: ChartCell): ChartCell;
  setCellRaw(col: number, row: number, cell: ChartCell): void;
  setStitch(col: number, row: number, stitchId: string, yarnId: string): void;
  clearCell(col: number, row: number): void;
  placeCable(col: number, row: number, stitchId: string, yarnId: string): void;
  /** Keeps the list as the row's, shared with the caller: neither writes it in place after.
   *  A list handed over (`handOver`) becomes the row's own. */
  setRowCells(row: number, cells: readonly ChartCell[], handOver?: boolean): void;
  setCastOnConsumed(n: number): void;
  resizeRows(n: number): void;
  resize(size: ChartSize): void;
  insertRow(index: number): void;
  deleteRow(index: number): void;
  insertColumn(index: number): void;
  deleteColumn(index: number): void;
  insertStitchInRow(col: number, row: number, stitchId: string, yarnId: string): void;
  deleteStitchInRow(col: number, row: number): void;
  addYarn(input: { name: string; color: string; model?: YarnModel }): string;
  ensureYarnForColor(color: string): string;
  removeYarn(id: string): void;
  updateYarn(id: string, patch: YarnPatch): void;
  addRepeatGroup(input: RepeatGroupInput): string;
  removeRepeatGroup(id: string): void;
  updateRepeatGroup(id: string, patch: Partial<RepeatGroup>): void;
  setRowRepeat(groupId: string, row: number, startCol: number, endCol: number): void;
  clearRowRepeat(groupId: string, row: number): void;
  setRepeatMultiplier(n: number): void;
  restoreRepeatGroups(groups: readonly RepeatGroup[]): void;
  setKnittingMode(mode: KnittingMode): void;
  setRoundForm(form: RoundForm): void;
  setGauge(gauge: Gauge): void;
  resetChart(): void;
  replaceContents(contents: ChartContents, owned?: { readonly sharedCells: SharedCells }): void;
  deserialize(data: unknown): void;
  restoreCapture(capture: ChartCapture): void;
  /** The kept capture of the cells, brought up to date over several tasks. */
  readonly cellRevision: number;
  cellsCaptureBuilder(spare?: Uint16Array | Uint32Array): CellsCaptureBuilder | null;
  keepCellsCapture(cells: CellsCapture, cellRevision: number): boolean;
  openRowJournal(): RowJournal;
  closeRowJournal(journal: RowJournal): RowJournal | null;
  replayRowJournal(journal: RowJournal, inverted: boolean): void;
}
