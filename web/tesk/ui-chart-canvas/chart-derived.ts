// What the canvas derives from one chart revision (row labels, the repeat analysis, expanded
// row widths, problem marks) and keeps until the next one. After a stroke's cell writes only
// their rows are looked at again, and the problem marks wait for the stroke's end; new marks
// take over the earlier ones of rows that only moved or kept their problems. Page thread only;
// nothing here draws.
import {
  analyzeRepeats,
  expandedRowWidth,
  followRowEdits,
  rowLabels,
  rowLabelText,
  type ChartProblem,
  type KnittingMode,
  type ProblemSeverity,
  type RepeatAnalysis,
  type RowLabel,
  type StitchDefinition,
  type ChartStateReader,
} from '../chart-model/api.ts';
import { CellMarks, cellMarkKey, type EarlierMarks } from '../chart-problems/api.ts';
import type { SpriteCache } from './cell-sprites.ts';

/** A mark key's row: keys run row by row, a fixed stride apart. */
export const MARK_ROW_STRIDE = cellMarkKey(1, 0) - cellMarkKey(0, 0);
const markRow = (key: number) => Math.floor(key / MARK_ROW_STRIDE);

export interface ChartDerived {
  readonly revision: number;
  readonly mode: KnittingMode;
  /** The yarns' ids and colours. */
  readonly palette: string;
  readonly analysis: RepeatAnalysis;
  /** Per row: whether it holds a turn stitch (what its label depends on). */
  readonly turns: boolean[];
  readonly labels: RowLabel[];
  /** The labels' texts and sides, to tell when any label changed. */
  readonly labelsKey: string;
  readonly definitions: Map<string, StitchDefinition | null>;
  readonly expandedWidths: number[];
  readonly widestExpanded: number;
  marks?: Map<number, ProblemSeverity>;
  /** The problem list the marks were taken from. */
  marksFrom?: readonly ChartProblem[];
  /** The marks are an earlier revision's, kept while a stroke runs. */
  marksStale?: boolean;
}

/** The marks last taken, and what they were taken from. */
interface TakenMarks {
  readonly marks: CellMarks;
  readonly problems: readonly ChartProblem[];
  readonly revision: number;
  readonly numRows: number;
}

export class ChartDerivations {
  private derived: ChartDerived | null = null;
  private taken: TakenMarks | null = null;
  /** Counts new problem marks. */
  private marksTaken = 0;

  /** stroking: whether a pointer stroke is running now. The sprites are kept by stitch and
   *  colour, so a new chart forgets them and a new palette their colours. */
  constructor(
    private readonly sprites: SpriteCache,
    private readonly stroking: () => boolean,
  ) {}

  get marksVersion(): number {
    return this.marksTaken;
  }

  /** The derived state of the chart's revision. */
  of(chart: ChartStateReader): ChartDerived {
    const previous = this.derived;
    if (previous?.revision === chart.revision) return previous;
    // Changes of yarns or repeats alone leave the rows' turns and the stitch definitions.
    const changed =
      previous !== null && previous.mode === chart.knittingMode && previous.turns.length === chart.numRows
        ? chart.rowsWithCellChangesSince(previous.revision)
        : null;
    const rows = changed === null ? null : [...changed];
    let turns: boolean[];
    const palette = chart.yarns.map((yarn) => `${yarn.id}=${yarn.color}`).join();
    if (rows === null) this.sprites.clear();
    else if (palette !== previous?.palette) this.sprites.clearColours();
    if (rows === null) {
      // The chart keeps each row's turn until the row changes: after rows moved or a whole
      // chart's change this reads only the rows that changed.
      turns = [];
      for (let row = 0; row < chart.numRows; row++) turns.push(chart.rowFacts(row).holdsTurn);
    } else {
      turns = previous!.turns.slice();
      for (const row of rows) turns[row] = chart.rowFacts(row).holdsTurn;
    }
    const analysis = analyzeRepeats(chart);
    const expandedWidths: number[] = [];
    let widestExpanded = 0;
    for (let row = 0; row < chart.numRows; row++) {
      const width = expandedRowWidth(chart, row, analysis);
      expandedWidths.push(width);
      widestExpanded = Math.max(widestExpanded, width);
    }
    const stroking = rows !== null && this.stroking() && previous?.marks !== undefined;
    const labels = rowLabels(chart.knittingMode, turns);
    this.derived = {
      revision: chart.revision,
      mode: chart.knittingMode,
      palette,
      analysis,
      turns,
      labels,
      labelsKey: labels.map((label) => `${label.isRS ? '' : '~'}${rowLabelText(label)}`).join(),
      definitions: rows === null ? new Map() : previous!.definitions,
      expandedWidths,
      widestExpanded,
      ...(stroking ? { marks: previous!.marks, marksFrom: previous!.marksFrom, marksStale: true } : {}),
      ...(!stroking && rows !== null && previous?.marks !== undefined && previous.marksStale !== true
        ? { marks: previous.marks, marksFrom: previous.marksFrom }
        : {}),
    };
    return this.derived;
  }

  /** The problem marks by cell key, taken again only when the problems changed. */
  marks(chart: ChartStateReader): Map<number, ProblemSeverity> {
    const derived = this.of(chart);
    if (derived.marksStale === true) {
      // A stroke's marks stay as they were until it ends.
      if (this.stroking()) return derived.marks!;
    } else if (derived.marks !== undefined && derived.marksFrom === chart.shownProblems()) {
      // The same problems (a change of yarns or repeats): the same marks.
      return derived.marks;
    }
    const problems = chart.shownProblems();
    const marks = new CellMarks(chart, problems, this.earlierMarks(chart));
    this.taken = { marks, problems, revision: chart.revision, numRows: chart.numRows };
    derived.marks = marks;
    derived.marksFrom = problems;
    derived.marksStale = false;
    this.marksTaken++;
    return derived.marks;
  }

  /** The marks last taken, with the rows of the chart now whose cells are as they were then
   *  (followed through rows inserted and deleted); undefined when the chart cannot tell. */
  private earlierMarks(chart: ChartStateReader): EarlierMarks | undefined {
    const taken = this.taken;
    if (taken === null) return undefined;
    const edits = chart.rowEditsSince(taken.revision);
    if (edits === null) return undefined;
    const base = { marks: taken.marks, problems: taken.problems };
    if (edits.length === 0) return chart.numRows === taken.numRows ? { ...base, sourceRow: (row) => row } : undefined;
    const followed = followRowEdits(edits, taken.numRows);
    if (followed === undefined || followed.numRows !== chart.numRows) return undefined;
    const { changed, moves } = followed;
    return {
      ...base,
      sourceRow: (row) => (changed[row] === 1 ? -1 : moves === undefined ? row : moves.oldOfNew[row]!),
    };
  }
}

/** The rows where two sets of marks differ. */
export function markRowsChanged(
  before: ReadonlyMap<number, ProblemSeverity>,
  after: ReadonlyMap<number, ProblemSeverity>,
): number[] {
  if (before instanceof CellMarks && after instanceof CellMarks) return after.rowsDifferingFrom(before);
  const rows = new Set<number>();
  for (const [key, severity] of before) if (after.get(key) !== severity) rows.add(markRow(key));
  for (const [key, severity] of after) if (before.get(key) !== severity) rows.add(markRow(key));
  return [...rows];
}
