// The loop-flow walk: rows are worked in order from the live loops the rows below left on the
// needle, following the working direction, the cursor where the yarn is, and the turns of
// short rows. Each place where a row cannot be worked from those loops becomes a problem.
// The walk reads rows as given (the caller expands repeats first) and reports columns of
// those rows; it keeps no state between calls.
import {
  isRightSideRow,
  isRoundForm,
  isSlideMode,
  isTurnStitch,
  resolveStitch,
  rowTransition,
  type ChartCell,
  type ChartProblem,
  type KnittingMode,
  type ProblemSeverity,
  type RoundForm,
  type StitchCell,
  type RowMoves,
  type StitchDefinition,
} from '../chart-model/api.ts';
import { makeProblem, movedProblem } from './problem-text.ts';

export interface WalkInput {
  /** Rows in working order from row 0, each at least its content width long. */
  readonly rows: readonly (readonly ChartCell[])[];
  /** Content width of each row. */
  readonly widths: readonly number[];
  readonly knittingMode: KnittingMode;
  readonly roundForm: RoundForm | null;
  readonly library: ReadonlyMap<string, StitchDefinition>;
  /** Told, for each stitch of a row whose loops line up and that works a loop carrying yarn
   *  overs, the most yarn overs on one of its loops (stitches not told work none). */
  readonly onYarnOverDepth?: (row: number, col: number, depth: number) => void;
}

/** Rows between two kept walk states (a walk resumed after rows moved keeps the earlier
 *  walk's states where they moved to). */
export const CHECKPOINT_ROWS = 32;

/** The walk's state at a row boundary: the live loops and where the yarn is, the open turn
 *  block, and how much had been reported and told by then. */
interface Checkpoint {
  /** The row the state is taken before. */
  readonly row: number;
  readonly makers: Int32Array;
  readonly overs: YarnOvers[] | undefined;
  readonly leftward: boolean;
  readonly cursor: number;
  readonly blockWidth: ReadonlyMap<number, number>;
  readonly grown: ReadonlySet<number>;
  readonly nestedReported: boolean;
  readonly consecutiveTurns: number;
  readonly lastTurnRow: number;
  readonly lastTurnCol: number;
  readonly reported: number;
  readonly told: number;
}

/** What a walk keeps to be resumed after an edit: its state every CHECKPOINT_ROWS rows, its
 *  problems in the order they were found and the yarn-over depths it told (row, column, depth). */
export interface WalkRecord {
  readonly numRows: number;
  readonly checkpoints: readonly Checkpoint[];
  readonly reported: readonly ChartProblem[];
  readonly told: Int32Array;
  readonly toldCount: number;
}

/** A walk to resume: the record of the walk before an edit, and the rows the edit changed
 *  (every other row's cells are as they were, and so are mode, form and library). */
export interface WalkResume {
  readonly record: WalkRecord;
  readonly firstChangedRow: number;
  readonly lastChangedRow: number;
  /** Where rows went when rows were inserted or deleted; absent when every row kept its
   *  index. Rows under firstChangedRow never move. */
  readonly moves?: RowMoves;
}

/** Identities of yarn overs and of producing stitches: row x 65536 + column. Columns of a row
 *  stay below 65536 (the chart holds 1000), and so do cast-on loop indexes (16 per cell). */
export const ID_STRIDE = 65536;
/** The widest stitch of the library (an 8/8 cable) works and makes 16 loops. A custom record
 *  claiming more (or a count that is no whole number) comes from a damaged file and reads as
 *  unknown, which keeps every loop list of a walk bounded by the chart's size. */
const MAX_STITCH_LOOPS = 16;
const DEFAULT_YARN_OVER_LIMIT = 2;
const LIFTED_INCREASES: ReadonlySet<string> = new Set(['m1l', 'm1r', 'm1lp', 'm1rp']);

interface StitchFacts {
  readonly consumed: number;
  readonly produced: number;
  readonly laysYarnOver: boolean;
  /** Passes the yarn overs of the loops it works on to the loops it makes. */
  readonly passesYarnOvers: boolean;
  readonly yarnOverLimit: number;
  readonly lifted: boolean;
}

/** What the walk needs of one stitch id, looked up once per walk. */
export interface IdFacts {
  /** Undefined for an id the library lacks, and for the turn symbols. */
  readonly stitch: StitchFacts | undefined;
  readonly turn: boolean;
  readonly bindOff: boolean;
  readonly castOn: boolean;
}

function isLoopCount(n: unknown): n is number {
  return typeof n === 'number' && Number.isInteger(n) && n >= 0 && n <= MAX_STITCH_LOOPS;
}

function stitchFacts(id: string, library: ReadonlyMap<string, StitchDefinition>): StitchFacts | undefined {
  const stitch = resolveStitch(id, library);
  if (stitch === undefined || !isLoopCount(stitch.stitchesConsumed) || !isLoopCount(stitch.stitchesProduced))
    return undefined;
  const limit = stitch.maxYarnOversBelow;
  return {
    consumed: stitch.stitchesConsumed,
    produced: stitch.stitchesProduced,
    laysYarnOver: stitch.laysYarnOver === true,
    passesYarnOvers: stitch.carriesLoop === true || stitch.laysYarnOver === true,
    yarnOverLimit: typeof limit === 'number' ? limit : DEFAULT_YARN_OVER_LIMIT,
    lifted: LIFTED_INCREASES.has(id),
  };
}

export function idFacts(id: string, library: ReadonlyMap<string, StitchDefinition>): IdFacts {
  const turn = isTurnStitch(id);
  return { stitch: turn ? undefined : stitchFacts(id, library), turn, bindOff: id === 'bo', castOn: id === 'co' };
}

type YarnOvers = readonly number[] | undefined;

/** Live loops in needle order from the left: who made each one ((row + 1) x 65536 +
 *  column, so cast-on loops are their own index) and the yarn overs riding on it. A walk
 *  keeps three of these and reuses their room from row to row, so a row allocates nothing
 *  for its loops. */
class LoopList {
  makers: Int32Array;
  readonly overs: YarnOvers[] = [];
  length = 0;
  /** False while no loop of the list can carry yarn overs, which is most charts: the
   *  yarn-over checks are then skipped and `overs` is not read. */
  withOvers = false;

  constructor(capacity: number) {
    this.makers = new Int32Array(Math.max(16, capacity));
  }

  /** Room for `count` loops; what the list holds is kept. */
  reserve(count: number): void {
    if (count <= this.makers.length) return;
    const makers = new Int32Array(Math.max(count, this.makers.length * 2));
    makers.set(this.makers.subarray(0, this.length));
    this.makers = makers;
  }

  /** The yarn overs on the loop at an index; none outside the list (a row working loops
   *  that are not there). */
  oversAt(index: number): YarnOvers {
    return this.withOvers && index >= 0 && index < this.length ? this.overs[index] : undefined;
  }
}

const NO_TURN = -1;
/** Cells a step of the walk reads before it pauses, in whole rows: a pause (the generator
 *  left and resumed) costs far more than a cell. */
const STEP_CELLS = 2048;
/** Distinct cell objects whose facts a walk keeps by the object itself. */
const MAX_KEPT_CELLS = 4096;

/** Walks the rows and answers every loop-flow problem, sorted by row and then by column. */
export function walkLoops(input: WalkInput): ChartProblem[] {
  return walkLoopsRecorded(input).problems;
}

function sameOvers(a: YarnOvers, b: YarnOvers): boolean {
  if (a === b) return true;
  if (a === undefined || b === undefined || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function sameCheckpoint(a: Checkpoint, b: Checkpoint): boolean {
  if (
    a.leftward !== b.leftward ||
    a.cursor !== b.cursor ||
    a.nestedReported !== b.nestedReported ||
    a.consecutiveTurns !== b.consecutiveTurns ||
    a.lastTurnRow !== b.lastTurnRow ||
    a.lastTurnCol !== b.lastTurnCol ||
    a.makers.length !== b.makers.length ||
    (a.overs === undefined) !== (b.overs === undefined) ||
    a.blockWidth.size !== b.blockWidth.size ||
    a.grown.size !== b.grown.size
  ) {
    return false;
  }
  for (let i = 0; i < a.makers.length; i++) if (a.makers[i] !== b.makers[i]) return false;
  if (a.overs !== undefined)
    for (let i = 0; i < a.overs.length; i++) if (!sameOvers(a.overs[i], b.overs![i])) return false;
  for (const [key, width] of a.blockWidth) if (b.blockWidth.get(key) !== width) return false;
  for (const key of a.grown) if (!b.grown.has(key)) return false;
  return true;
}

/** The index of the last state kept at or before a row (-1 for none). */
function checkpointAtOrBefore(states: readonly Checkpoint[], row: number): number {
  let found = -1;
  for (let i = 0; i < states.length && states[i]!.row <= row; i++) found = i;
  return found;
}

/** An identity (maker or yarn over) whose row moved; a gone row gives one no walk makes. */
function movedIdentity(id: number, rowOffset: number, newRowOf: (row: number) => number): number {
  const row = Math.floor(id / ID_STRIDE) - rowOffset;
  if (row < 0) return id;
  const moved = newRowOf(row);
  return moved < 0 ? -1 : (moved + rowOffset) * ID_STRIDE + (id % ID_STRIDE);
}

/** A kept state in the rows' new places: the row it stands before, the rows named by its
 *  makers (row + 1, cast-on loops left as they are), yarn overs (row) and last turn. */
function movedCheckpoint(state: Checkpoint, newRowOf: (row: number) => number): Checkpoint {
  const makers = state.makers.map((id) => movedIdentity(id, 1, newRowOf));
  const overs = state.overs?.map((list) => list?.map((id) => movedIdentity(id, 0, newRowOf)));
  const lastTurnRow = state.lastTurnRow === NO_TURN ? NO_TURN : newRowOf(state.lastTurnRow);
  return {
    ...state,
    row: newRowOf(state.row),
    makers,
    overs,
    lastTurnRow: lastTurnRow < 0 && state.lastTurnRow !== NO_TURN ? NO_TURN - 1 : lastTurnRow,
  };
}

/**
 * walkLoops, also answering the record to resume it from. Given the record of the walk before
 * an edit, the walk starts at the kept state before the first changed row (and before the
 * last stitch row under it, whose full bind-off check looks up to the next stitch row), and
 * stops at the first kept state past the last changed row that equals the earlier walk's: from
 * there on the earlier walk's problems and depths stand.
 */
export function walkLoopsRecorded(input: WalkInput, resume?: WalkResume): RecordedWalk {
  return finishSteps(walkLoopsSteps(input, resume));
}

export interface RecordedWalk {
  readonly problems: ChartProblem[];
  readonly record: WalkRecord;
}

/** Runs a stepped computation to its end. */
export function finishSteps<T>(steps: Iterator<void, T>): T {
  for (;;) {
    const step = steps.next();
    if (step.done === true) return step.value;
  }
}

/** walkLoopsRecorded in steps: the walk pauses before a row once it has read STEP_CELLS
 *  cells since it last paused, so that a caller can spread it over several tasks. The
 *  input's rows must not change while it is paused. */
export function* walkLoopsSteps(input: WalkInput, resume?: WalkResume): Generator<void, RecordedWalk, void> {
  const { rows, widths, knittingMode: mode, roundForm, library } = input;
  const tellDepth = input.onYarnOverDepth;
  const round = mode === 'round';
  if (round && !isRoundForm(roundForm)) throw new Error('round chart has no valid round form');
  if (!round && roundForm !== null) throw new Error('flat-knitted chart carries a round form');
  const slideMode = isSlideMode(mode);

  const problems: ChartProblem[] = [];
  let told = new Int32Array(1024);
  let toldCount = 0;
  const reserveTold = (count: number): void => {
    if (toldCount + count <= told.length) return;
    const grown = new Int32Array(Math.max(toldCount + count, told.length * 2));
    grown.set(told.subarray(0, toldCount));
    told = grown;
  };
  const onYarnOverDepth = (row: number, col: number, depth: number): void => {
    reserveTold(3);
    told[toldCount++] = row;
    told[toldCount++] = col;
    told[toldCount++] = depth;
    tellDepth?.(row, col, depth);
  };
  const report = (
    row: number,
    from: number,
    to: number,
    name: string,
    params: Record<string, string | number>,
    severity: ProblemSeverity = 'placement',
    count?: number,
  ): void => {
    problems.push(makeProblem(row, from, to, severity, name, params, count));
  };
  const lastCol = (row: number): number => Math.max(0, widths[row]! - 1);

  // Facts by stitch id, and by cell: a chart shares one cell object among equal cells, so a
  // cell is resolved once per walk and a run of one cell is answered without a lookup. Rows
  // of unshared cells (made one by one) stop adding cells once the map holds enough.
  const factsById = new Map<string, IdFacts>();
  const factsByCell = new Map<StitchCell, IdFacts>();
  let lastCell: StitchCell | undefined;
  let lastFacts: IdFacts | undefined;
  const facts = (cell: StitchCell): IdFacts => {
    if (cell === lastCell) return lastFacts!;
    let known = factsByCell.get(cell);
    if (known === undefined) {
      known = factsById.get(cell.stitchId);
      if (known === undefined) {
        known = idFacts(cell.stitchId, library);
        factsById.set(cell.stitchId, known);
      }
      if (factsByCell.size < MAX_KEPT_CELLS) factsByCell.set(cell, known);
    }
    lastCell = cell;
    lastFacts = known;
    return known;
  };

  const numRows = rows.length;
  // Row facts.
  const holdsStitch = rows.map((cells, r) => {
    for (let c = 0; c < widths[r]!; c++) if (cells[c]!.type === 'stitch') return true;
    return false;
  });
  const nextStitchRow = new Int32Array(numRows);
  for (let r = numRows - 1, next = -1; r >= 0; r--) {
    nextStitchRow[r] = next;
    if (holdsStitch[r]) next = r;
  }

  // Cast-on loops: one per loop row 0 works.
  let castOnLoops = 0;
  let castOnOnly = numRows > 0 && holdsStitch[0]!;
  if (numRows > 0) {
    const cells = rows[0]!;
    for (let c = 0; c < widths[0]!; c++) {
      const cell = cells[c]!;
      if (cell.type !== 'stitch') continue;
      const f = facts(cell);
      if (!f.castOn) castOnOnly = false;
      castOnLoops += f.stitch?.consumed ?? 0;
    }
  }
  // The live loops, the loops the current row makes, and the list the two are joined in.
  let loops = new LoopList(castOnLoops);
  let joined = new LoopList(castOnLoops);
  let made = new LoopList(castOnLoops);
  for (let i = 0; i < castOnLoops; i++) loops.makers[i] = i;
  loops.length = castOnLoops;

  if (round && roundForm === 'flat' && castOnLoops === 0 && !castOnOnly) {
    const first = holdsStitch.indexOf(true);
    if (first >= 0) report(first, 0, lastCol(first), 'flat_zero_cast_on', { row: first + 1 });
  }

  let leftward = numRows === 0 || round || isRightSideRow(mode, 0);
  let cursor = leftward ? loops.length : 0;
  // Open turn block: the pass width that last worked each loop index, and the grown ones.
  let blockWidth = new Map<number, number>();
  let grown = new Set<number>();
  let nestedReported = false;
  let consecutiveTurns = 0;
  let lastTurnRow = NO_TURN;
  let lastTurnCol = NO_TURN;
  // The facts of each cell of the current row, looked up once for both passes over it, and
  // the row's stitch cells other than turns (column and facts, in column order), which the
  // second pass reads without the row's cells.
  const cellFacts: (IdFacts | undefined)[] = [];
  let workedCols = new Int32Array(1024);
  const workedFacts: IdFacts[] = [];

  const checkpoints: Checkpoint[] = [];
  const checkpoint = (row: number): Checkpoint => ({
    row,
    makers: loops.makers.slice(0, loops.length),
    overs: loops.withOvers ? loops.overs.slice(0, loops.length) : undefined,
    leftward,
    cursor,
    blockWidth: new Map(blockWidth),
    grown: new Set(grown),
    nestedReported,
    consecutiveTurns,
    lastTurnRow,
    lastTurnCol,
    reported: problems.length,
    told: toldCount,
  });
  const restore = (state: Checkpoint): void => {
    loops.reserve(state.makers.length);
    loops.makers.set(state.makers);
    loops.length = state.makers.length;
    loops.withOvers = state.overs !== undefined;
    if (state.overs !== undefined) for (let i = 0; i < state.overs.length; i++) loops.overs[i] = state.overs[i];
    leftward = state.leftward;
    cursor = state.cursor;
    blockWidth = new Map(state.blockWidth);
    grown = new Set(state.grown);
    nestedReported = state.nestedReported;
    consecutiveTurns = state.consecutiveTurns;
    lastTurnRow = state.lastTurnRow;
    lastTurnCol = state.lastTurnCol;
  };
  /** Takes the earlier walk's depths from one index of its list to another, their rows moved
   *  by `newRowOf` when given: copied as they stand unless someone listens to each. */
  const takeToldOver = (record: WalkRecord, from: number, to: number, newRowOf?: (row: number) => number): void => {
    if (tellDepth !== undefined) {
      for (let i = from; i < to; i += 3)
        onYarnOverDepth(newRowOf?.(record.told[i]!) ?? record.told[i]!, record.told[i + 1]!, record.told[i + 2]!);
      return;
    }
    reserveTold(to - from);
    const start = toldCount;
    told.set(record.told.subarray(from, to), start);
    toldCount += to - from;
    if (newRowOf !== undefined) for (let i = start; i < toldCount; i += 3) told[i] = newRowOf(told[i]!);
  };
  /** Takes the earlier walk's problems and depths found between two of its states. */
  const takeOver = (record: WalkRecord, from: Checkpoint | undefined, to: Checkpoint | undefined): void => {
    const [reportedFrom, reportedTo] = [from?.reported ?? 0, to?.reported ?? record.reported.length];
    const [toldFrom, toldTo] = [from?.told ?? 0, to?.told ?? record.toldCount];
    for (let i = reportedFrom; i < reportedTo; i++) problems.push(record.reported[i]!);
    takeToldOver(record, toldFrom, toldTo);
  };

  let firstRow = 0;
  const moves = resume?.moves;
  const earlier =
    resume !== undefined &&
    (moves === undefined
      ? resume.record.numRows === numRows
      : resume.record.numRows === moves.newOfOld.length && moves.oldOfNew.length === numRows)
      ? resume.record
      : undefined;
  if (resume !== undefined && earlier !== undefined) {
    // The full bind-off check of the last stitch row under the edit looks at the rows above it.
    let from = resume.firstChangedRow;
    for (let r = from - 1; r >= 0; r--) {
      if (holdsStitch[r]) {
        from = r;
        break;
      }
    }
    // Cast-on loops and the first stitch row are read before the walk: an edit at or under
    // them walks the whole chart.
    const firstStitchRow = holdsStitch.indexOf(true);
    const keptAt = checkpointAtOrBefore(earlier.checkpoints, from);
    const kept = earlier.checkpoints[keptAt];
    if (from > 0 && firstStitchRow >= 0 && resume.firstChangedRow > firstStitchRow && kept !== undefined) {
      firstRow = kept.row;
      // What was found before the walk's rows (the cast-on check above included) stands.
      problems.length = 0;
      takeOver(earlier, undefined, kept);
      for (let i = 0; i < keptAt; i++) checkpoints.push(earlier.checkpoints[i]!);
      restore(kept);
    }
  }
  // Where the walk may meet the earlier one again: a row past the edit that the earlier walk
  // kept a state before, from which on every row is an earlier row moved by one offset.
  const earlierAt = new Map<number, number>();
  if (earlier !== undefined) earlier.checkpoints.forEach((state, i) => earlierAt.set(state.row, i));
  const oldRowOf = (row: number): number => (moves === undefined ? row : moves.oldOfNew[row]!);
  let meetFrom = 0;
  if (moves !== undefined) {
    meetFrom = numRows;
    while (meetFrom > 0) {
      const old = moves.oldOfNew[meetFrom - 1]!;
      if (old < 0 || (meetFrom < numRows && moves.oldOfNew[meetFrom]! !== old + 1)) break;
      meetFrom--;
    }
  }
  /** From the earlier walk's state `at` on, its states, problems and depths stand, moved to
   *  where their rows went; false (nothing taken) when a row they name is gone. */
  const adopt = (state: Checkpoint, at: number): boolean => {
    const before = earlier!.checkpoints[at]!;
    const newRowOf = (row: number): number =>
      moves === undefined ? row : row >= 0 && row < moves.newOfOld.length ? moves.newOfOld[row]! : -1;
    const carried: ChartProblem[] = [];
    for (let i = before.reported; i < earlier!.reported.length; i++) {
      const moved = moves === undefined ? earlier!.reported[i]! : movedProblem(earlier!.reported[i]!, newRowOf);
      if (moved === undefined) return false;
      carried.push(moved);
    }
    if (moves !== undefined)
      for (let i = before.told; i < earlier!.toldCount; i += 3) if (newRowOf(earlier!.told[i]!) < 0) return false;
    const reportedShift = state.reported - before.reported;
    const toldShift = state.told - before.told;
    for (let i = at; i < earlier!.checkpoints.length; i++) {
      const old = earlier!.checkpoints[i]!;
      const moved = moves === undefined ? old : movedCheckpoint(old, newRowOf);
      checkpoints.push({ ...moved, reported: old.reported + reportedShift, told: old.told + toldShift });
    }
    for (const problem of carried) problems.push(problem);
    takeToldOver(earlier!, before.told, earlier!.toldCount, moves === undefined ? undefined : newRowOf);
    return true;
  };

  let converged = false;
  let cellsSincePause = 0;
  for (let r = firstRow; r < numRows; r++) {
    const regular = r % CHECKPOINT_ROWS === 0 || r === firstRow;
    const meeting =
      resume !== undefined && earlier !== undefined && r > firstRow && r > resume.lastChangedRow && r >= meetFrom
        ? earlierAt.get(oldRowOf(r))
        : undefined;
    if (r > firstRow && cellsSincePause >= STEP_CELLS) {
      cellsSincePause = 0;
      yield;
    }
    cellsSincePause += widths[r]! + 1;
    if (regular || meeting !== undefined) {
      const state = checkpoint(r);
      const old = meeting === undefined ? undefined : earlier!.checkpoints[meeting]!;
      // Moving a kept state costs a copy of its loops: the fields that need no moving go first.
      if (
        old !== undefined &&
        meeting !== undefined &&
        old.leftward === state.leftward &&
        old.cursor === state.cursor &&
        old.makers.length === state.makers.length
      ) {
        const before =
          moves === undefined ? old : movedCheckpoint(old, (row) => (row < 0 ? -1 : (moves.newOfOld[row] ?? -1)));
        // From here the walk goes as before: the earlier walk's states, problems and depths stand.
        if (sameCheckpoint(state, before) && adopt(state, meeting)) {
          converged = true;
          break;
        }
      }
      if (regular) checkpoints.push(state);
    }
    const cells = rows[r]!;
    const width = widths[r]!;
    const rowNumber = r + 1;
    const liveCount = loops.length;

    // Loops the row works and makes, its turn symbols and its stitch cells.
    let x = 0;
    let madeTotal = 0;
    let laysYarnOvers = false;
    let stitchCells = 0;
    let allBindOff = true;
    let turnCols: number[] | undefined;
    let workedCount = 0;
    if (workedCols.length < width) workedCols = new Int32Array(Math.max(width, workedCols.length * 2));
    for (let c = 0; c < width; c++) {
      const cell = cells[c]!;
      if (cell.type !== 'stitch') continue;
      stitchCells++;
      const f = facts(cell);
      cellFacts[c] = f;
      if (!f.bindOff) allBindOff = false;
      if (f.turn) {
        (turnCols ??= []).push(c);
        continue;
      }
      workedCols[workedCount] = c;
      workedFacts[workedCount++] = f;
      if (f.stitch !== undefined) {
        x += f.stitch.consumed;
        madeTotal += f.stitch.produced;
        if (f.stitch.laysYarnOver) laysYarnOvers = true;
      }
    }
    const turnRow = turnCols !== undefined;

    // Loops available on the side the yarn is, and where the row starts working them. A
    // row that works more loops than there are starts before the list (when worked
    // leftward) or runs past its end; loops outside the list are absent, never read.
    const available = leftward ? cursor : liveCount - cursor;
    const start = leftward ? cursor - x : cursor;
    const aligned = turnRow || x === available;
    const barBase = aligned ? start : 0;
    let failed = false;

    // Turn checks.
    if (turnCols !== undefined) {
      const turnCol = turnCols[0]!;
      if (slideMode) {
        report(r, turnCol, turnCols.at(-1)!, 'turn_in_slide_mode', { row: rowNumber });
        failed = true;
      } else if (turnCols.length > 1) {
        report(r, turnCols[1]!, turnCols.at(-1)!, 'turn_multiple', { row: rowNumber, count: turnCols.length });
        failed = true;
      } else {
        const id = (cells[turnCol] as StitchCell).stitchId;
        const expected = leftward ? 'turnl' : 'turnr';
        const params: Record<string, string | number> = { row: rowNumber };
        let check: string | undefined;
        if (id !== expected) {
          check = leftward ? 'turn_wrong_leftward' : 'turn_wrong_rightward';
          params.expected = expected;
        } else if (stitchBeyond(cells, width, turnCol, leftward)) check = 'turn_not_last';
        else if (stitchCells === 1) check = 'turn_without_stitch';
        else if (round && r === 0) check = 'turn_on_cast_on_round';
        else if (!round && x === available) check = 'turn_holds_nothing';
        if (check !== undefined) {
          report(r, turnCol, turnCol, check, params);
          failed = true;
        }
      }
    }

    // Passes in the round.
    if (round && !failed) {
      if (!turnRow && !leftward) {
        if (consecutiveTurns % 2 === 1) {
          report(lastTurnRow, lastTurnCol, lastTurnCol, 'round_block_odd', { row: lastTurnRow + 1 });
        } else {
          report(r, 0, lastCol(r), 'round_backward_pass', { row: rowNumber });
        }
        failed = true;
      } else if (turnCols !== undefined && r === numRows - 1) {
        report(r, turnCols[0]!, turnCols[0]!, 'round_ends_on_turn', { row: rowNumber });
        failed = true;
      }
    }

    // Stitch checks, in column order; `worked` counts the loops worked so far. The
    // loops made are written in column order, with the yarn overs they carry: those
    // passed on from the loops worked, then the stitch's own.
    const readOvers = aligned && loops.withOvers;
    made.reserve(madeTotal);
    made.length = madeTotal;
    const madeWithOvers = readOvers || laysYarnOvers;
    made.withOvers = madeWithOvers;
    const madeBy = made.makers;
    const madeOvers = made.overs;
    let madeCount = 0;
    let worked = 0;
    let overCol = -1;
    for (let k = 0; k < workedCount; k++) {
      const c = workedCols[k]!;
      const stitch = workedFacts[k]!.stitch;
      if (stitch === undefined) {
        report(r, c, c, 'unknown_stitch', { row: rowNumber, stitch: stitchIdAt(cells, c) });
        continue;
      }
      const consumed = stitch.consumed;
      if (overCol < 0 && worked + consumed > available) overCol = c;
      const from = start + worked;
      let passOn = false;
      if (readOvers) {
        const depth = mostYarnOvers(loops, from, consumed);
        if (depth > 0) onYarnOverDepth?.(r, c, depth);
        if (depth > stitch.yarnOverLimit) {
          report(r, c, c, stitch.yarnOverLimit === 0 ? 'on_yarn_over' : 'on_two_yarn_overs', {
            row: rowNumber,
            stitch: stitchIdAt(cells, c),
          });
        } else if (stitch.produced < consumed && sharesYarnOver(loops, from, consumed)) {
          report(r, c, c, 'joins_one_yarn_over', { row: rowNumber, stitch: stitchIdAt(cells, c) });
        } else {
          passOn = stitch.passesYarnOvers && depth > 0;
        }
      }
      worked += consumed;
      if (stitch.lifted && !hasBar(loops, barBase + worked)) {
        report(r, c, c, 'no_bar', { row: rowNumber, stitch: stitchIdAt(cells, c) });
      }
      const maker = (r + 1) * ID_STRIDE + c;
      const own: YarnOvers = stitch.laysYarnOver ? [r * ID_STRIDE + c] : undefined;
      for (let i = 0; i < stitch.produced; i++) {
        madeBy[madeCount] = maker;
        if (madeWithOvers) {
          const carried = passOn && i < consumed ? loops.oversAt(from + i) : undefined;
          madeOvers[madeCount] = own === undefined ? carried : carried === undefined ? own : [...carried, ...own];
        }
        madeCount++;
      }
    }

    // Counts.
    if (overCol >= 0) {
      const count = worked - available;
      report(r, overCol, lastCol(r), 'row_over', { row: rowNumber, prev: r, count }, 'over', count);
      failed = true;
    } else if (worked < available && !turnRow) {
      const count = available - worked;
      report(r, width, width + count - 1, 'row_under', { row: rowNumber, prev: r, count }, 'under', count);
      failed = true;
    }

    // Nested turn blocks: a narrower pass over loops a wider pass of the block worked.
    if (turnCols !== undefined && !failed) {
      let nested = false;
      for (let i = start; i < start + x; i++) {
        const before = blockWidth.get(i);
        if (before !== undefined) {
          if (x > before) grown.add(i);
          else if (x < before && grown.has(i)) nested = true;
        }
        blockWidth.set(i, x);
      }
      if (nested && !nestedReported) {
        report(r, turnCols[0]!, turnCols[0]!, 'nested_turn_block', { row: rowNumber });
        nestedReported = true;
      }
    } else if (!turnRow) {
      blockWidth.clear();
      grown.clear();
      nestedReported = false;
    }

    // The run of turn rows.
    if (turnCols !== undefined && !failed) {
      consecutiveTurns++;
      lastTurnRow = r;
      lastTurnCol = turnCols[0]!;
    } else {
      consecutiveTurns = 0;
      lastTurnRow = NO_TURN;
      lastTurnCol = NO_TURN;
    }

    // Advance. The loops made replace the ones worked (start .. start + worked, inside the
    // list when the row did not fail); after a failed row the flow restarts from this
    // row's loops alone, without yarn overs carried from below.
    if (failed || (start === 0 && worked === liveCount)) {
      // The row's loops become the live ones as they are; the old list's room is reused.
      [loops, made] = [made, loops];
      if (failed && laysYarnOvers) {
        // Only the row's own yarn overs: one on each loop a yarn-over stitch made.
        for (let i = 0; i < madeTotal; i++) {
          const col = loops.makers[i]! % ID_STRIDE;
          loops.overs[i] = cellFacts[col]!.stitch!.laysYarnOver ? [r * ID_STRIDE + col] : undefined;
        }
      } else if (failed) loops.withOvers = false;
    } else {
      const below = start;
      const above = liveCount - start - worked;
      joined.reserve(below + madeTotal + above);
      joined.length = below + madeTotal + above;
      joined.withOvers = made.withOvers || loops.withOvers;
      joined.makers.set(loops.makers.subarray(0, below), 0);
      joined.makers.set(made.makers.subarray(0, madeTotal), below);
      joined.makers.set(loops.makers.subarray(start + worked, start + worked + above), below + madeTotal);
      if (joined.withOvers) {
        const overs = joined.overs;
        for (let i = 0; i < below; i++) overs[i] = loops.oversAt(i);
        for (let i = 0; i < madeTotal; i++) overs[below + i] = made.oversAt(i);
        for (let i = 0; i < above; i++) overs[below + madeTotal + i] = loops.oversAt(start + worked + i);
      }
      [loops, joined] = [joined, loops];
    }
    if (failed) {
      leftward = round || isRightSideRow(mode, r + 1);
      cursor = leftward ? loops.length : 0;
    } else {
      cursor = leftward ? start : start + madeTotal;
      const transition = rowTransition(mode, r);
      if (turnRow || transition === 'turn') leftward = !leftward;
      else if (transition === 'slide') cursor = leftward ? loops.length : 0;
      else cursor = loops.length;
    }

    // Full bind-off.
    if (stitchCells > 0 && allBindOff) {
      const next = nextStitchRow[r]!;
      if (next >= 0) report(next, 0, lastCol(next), 'above_full_bind_off', { row: next + 1, below: rowNumber });
      else if (roundForm === 'hat') report(r, 0, lastCol(r), 'hat_bind_off', { row: rowNumber });
    }
  }

  if (!converged) {
    if (numRows > 0 && cursor !== 0 && cursor !== loops.length) {
      report(numRows - 1, 0, lastCol(numRows - 1), 'ends_inside_turn_block', { row: numRows }, 'under');
    }
    const endedOnTwo = new Set<number>();
    for (let i = 0; i < loops.length; i++) {
      const overs = loops.oversAt(i);
      const maker = loops.makers[i]!;
      if (overs === undefined || overs.length < 2 || endedOnTwo.has(maker)) continue;
      endedOnTwo.add(maker);
      const row = Math.floor(maker / ID_STRIDE) - 1;
      const col = maker % ID_STRIDE;
      report(row, col, col, 'ends_on_two_yarn_overs', { row: row + 1 });
    }
  }

  const record: WalkRecord = { numRows, checkpoints, reported: problems.slice(), told, toldCount };
  // Stable: problems of one row and column keep the order they were found in. Most are found
  // in that order already.
  if (!inProblemOrder(problems)) problems.sort(byRowThenColumn);
  return { problems, record };
}

function byRowThenColumn(a: ChartProblem, b: ChartProblem): number {
  return a.row - b.row || a.fromCol - b.fromCol;
}

function inProblemOrder(problems: readonly ChartProblem[]): boolean {
  for (let i = 1; i < problems.length; i++) if (byRowThenColumn(problems[i - 1]!, problems[i]!) > 0) return false;
  return true;
}

/** The stitch id of a column the walk found a stitch cell in. */
function stitchIdAt(cells: readonly ChartCell[], col: number): string {
  return (cells[col] as StitchCell).stitchId;
}

/** Whether a stitch cell lies past the turn in the working direction. */
export function stitchBeyond(cells: readonly ChartCell[], width: number, turnCol: number, leftward: boolean): boolean {
  const [from, to] = leftward ? [0, turnCol] : [turnCol + 1, width];
  for (let c = from; c < to; c++) if (cells[c]!.type === 'stitch') return true;
  return false;
}

function mostYarnOvers(loops: LoopList, from: number, count: number): number {
  let most = 0;
  for (let i = from; i < from + count; i++) most = Math.max(most, loops.oversAt(i)?.length ?? 0);
  return most;
}

/** Whether two of the loops carry the same yarn over (both loops of one sl2yo). */
function sharesYarnOver(loops: LoopList, from: number, count: number): boolean {
  let carrying = 0;
  for (let i = from; i < from + count; i++) if (loops.oversAt(i) !== undefined) carrying++;
  if (carrying < 2) return false;
  const seen = new Set<number>();
  for (let i = from; i < from + count; i++) {
    const overs = loops.oversAt(i);
    if (overs === undefined) continue;
    for (const id of new Set(overs)) {
      if (seen.has(id)) return true;
      seen.add(id);
    }
  }
  return false;
}

/** A bar runs between the loop at index and the one before it when both exist and two
 *  different stitches made them. */
function hasBar(loops: LoopList, index: number): boolean {
  const { makers } = loops;
  return index >= 1 && index < loops.length && makers[index] !== makers[index - 1];
}
