// Row inserts and deletes kept as they were made, so that an undo entry can move the same rows
// back and forth instead of holding the whole chart twice. The chart state keeps the journal
// while one is open and replays it; the journal itself is only the record.
import type { ChartCell, RepeatGroup } from './chart-types.ts';

/** A continuation that named another row than its own until a move gave it its new row. */
export interface StrayAnchor {
  /** The row it lies on after the move. */
  readonly row: number;
  readonly col: number;
  readonly cell: ChartCell;
}

export interface RowMove {
  readonly kind: 'insert' | 'delete';
  readonly index: number;
  /** The row a delete took out, kept while it is out of the chart (replaced when it is
   *  taken out again). */
  removed: readonly ChartCell[] | undefined;
  /** The continuations the move gave their new row that did not name their old one. */
  strays: StrayAnchor[];
}

/** A row taken out is the chart's own list of shared cells: one reference a cell. */
const BYTES_PER_ROW_CELL = 8;
/** A stray continuation is kept as a record of its row, column and cell. */
const BYTES_PER_STRAY = 48;
const BYTES_PER_MOVE = 64;

export class RowJournal {
  readonly moves: RowMove[] = [];
  /** The repeat groups as the last move left them; set when the journal is closed. */
  groupsAfter: readonly RepeatGroup[];

  constructor(
    /** The chart's revision when the journal was opened. */
    readonly revision: number,
    readonly groupsBefore: readonly RepeatGroup[],
  ) {
    this.groupsAfter = groupsBefore;
  }

  /** What the journal holds of its own, for an undo entry's memory account: the rows taken out,
   *  the stray continuations, and the repeat groups when the moves changed them. */
  estimateBytes(): number {
    let bytes = BYTES_PER_MOVE * this.moves.length;
    for (const move of this.moves)
      bytes += BYTES_PER_ROW_CELL * (move.removed?.length ?? 0) + BYTES_PER_STRAY * move.strays.length;
    const groups =
      this.groupsAfter === this.groupsBefore
        ? 0
        : 2 * (JSON.stringify(this.groupsBefore).length + JSON.stringify(this.groupsAfter).length);
    return bytes + groups;
  }
}
