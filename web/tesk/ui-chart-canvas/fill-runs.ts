// The rows of a fill with a one-cell stitch, each cell in the yarn of the cell it replaces (the
// pen's where that cell holds none). A row is read as runs of alike fills, and rows the fill
// replaces whole with the same runs share one list: a fill across a chart of alike rows makes
// a list per distinct row, not per row, and knows how many cells it changed without a second
// pass over the rows. Rows that share one list (a fill's rows, kept shared by the chart) are
// read once.
import {
  cellsEqual,
  EMPTY_CELL,
  resolvedStitchWidth,
  stitchCell,
  type ChartCell,
  type RowWrite,
  type StitchLibrary,
} from '../chart-model/api.ts';

const SEEN_LIST = 16;

interface MadeRow {
  readonly runs: readonly number[];
  readonly cells: readonly ChartCell[];
}

export class FillRuns {
  private readonly byYarn = new Map<string, ChartCell>();
  private readonly fills: ChartCell[] = [];
  /** The codes of the cells met (see codeFor): the first few in a list, the rest in a map. */
  private readonly seen: ChartCell[] = [];
  private readonly seenCodes: number[] = [];
  private readonly codeOf = new Map<ChartCell, number>();
  /** The lists made for rows replaced whole, by the hash of their runs. */
  private readonly made = new Map<number, MadeRow[]>();
  /** What each row list read so far became, over the columns `filledSpan` names. */
  private readonly filled = new Map<readonly ChartCell[], { cells: readonly ChartCell[]; changed: number }>();
  private filledSpan = '';

  constructor(
    private readonly library: StitchLibrary,
    private readonly stitchId: string,
    private readonly fallbackYarn: string,
    /** The chart's shared cell equal to a cell. */
    private readonly share: (cell: ChartCell) => ChartCell,
  ) {}

  /** The write that fills columns left..right-1 of a row whose cells are `old`, or null when a
   *  cell there is part of a wide stitch. The answer's list may be shared with other rows'
   *  writes: it is never to be changed. */
  fillRow(row: number, old: readonly ChartCell[], left: number, right: number): RowWrite | null {
    const span = `${left}:${right}`;
    if (span !== this.filledSpan) {
      this.filled.clear();
      this.filledSpan = span;
    }
    const known = this.filled.get(old);
    if (known !== undefined) return { row, cells: known.cells, changed: known.changed };
    const write = this.readRow(row, old, left, right);
    if (write !== null) this.filled.set(old, { cells: write.cells, changed: write.changed! });
    return write;
  }

  private readRow(row: number, old: readonly ChartCell[], left: number, right: number): RowWrite | null {
    // Pairs of (fill index, end column), one a run.
    const runs: number[] = [];
    let changed = 0;
    let last: ChartCell | undefined;
    let code = -2;
    let index = -1;
    // Where the cells alike in what they become (and whether that changes them) began.
    let from = left;
    // Past the row's end every cell is empty.
    const end = Math.min(right, old.length);
    for (let col = left; col < right; col++) {
      const was = col < end ? old[col]! : EMPTY_CELL;
      if (was === last) {
        // The rest of a run of one cell, read in a tight loop.
        while (col + 1 < end && old[col + 1] === was) col++;
        continue;
      }
      last = was;
      const next = this.codeFor(was);
      if (next === code) continue;
      if (next < 0) return null;
      if (code & 1) changed += col - from;
      from = col;
      code = next;
      if (next >> 1 !== index) {
        if (index >= 0) runs.push(index, col);
        index = next >> 1;
      }
    }
    if (code & 1) changed += right - from;
    runs.push(index, right);
    if (left === 0 && old.length <= right) return { row, cells: this.wholeRow(runs), changed };
    const cells = old.slice();
    while (cells.length < right) cells.push(EMPTY_CELL);
    let start = left;
    for (let i = 0; i < runs.length; i += 2) {
      cells.fill(this.fills[runs[i]!]!, start, runs[i + 1]!);
      start = runs[i + 1]!;
    }
    return { row, cells, changed };
  }

  /** A cell's fill index times two, plus one when the fill changes it; -1 for a cell of a wide
   *  stitch. The chart shares equal cells and mixes few distinct ones, so a short list answers
   *  most before the map. */
  private codeFor(was: ChartCell): number {
    const seen = this.seen;
    for (let i = 0; i < seen.length; i++) if (seen[i] === was) return this.seenCodes[i]!;
    let code = this.codeOf.get(was);
    if (code === undefined) {
      const index = this.indexFor(was);
      code = index < 0 ? -1 : index * 2 + (cellsEqual(was, this.fills[index]!) ? 0 : 1);
      if (seen.length < SEEN_LIST) {
        seen.push(was);
        this.seenCodes.push(code);
      } else this.codeOf.set(was, code);
    }
    return code;
  }

  /** What a cell becomes: the index of its fill, or -1 where a wide stitch needs the region
   *  road. */
  private indexFor(was: ChartCell): number {
    let index: number;
    if (was.type === 'continuation' || (was.type === 'stitch' && resolvedStitchWidth(was.stitchId, this.library) !== 1))
      index = -1;
    else {
      const yarnId = was.type === 'stitch' ? was.yarnId : this.fallbackYarn;
      let cell = this.byYarn.get(yarnId);
      if (cell === undefined) this.byYarn.set(yarnId, (cell = this.share(stitchCell(this.stitchId, yarnId))));
      index = this.fills.indexOf(cell);
      if (index < 0) index = this.fills.push(cell) - 1;
    }
    return index;
  }

  /** The list of a row replaced whole by these runs: the one made before for the same runs. */
  private wholeRow(runs: readonly number[]): readonly ChartCell[] {
    let hash = 0;
    for (const n of runs) hash = (Math.imul(hash, 31) + n) | 0;
    const candidates = this.made.get(hash);
    const found = candidates?.find((made) => sameRuns(made.runs, runs));
    if (found !== undefined) return found.cells;
    const cells: ChartCell[] = [];
    let start = 0;
    for (let i = 0; i < runs.length; i += 2) {
      const cell = this.fills[runs[i]!]!;
      for (let col = start; col < runs[i + 1]!; col++) cells.push(cell);
      start = runs[i + 1]!;
    }
    const made = { runs, cells };
    if (candidates === undefined) this.made.set(hash, [made]);
    else candidates.push(made);
    return cells;
  }
}

function sameRuns(a: readonly number[], b: readonly number[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}
