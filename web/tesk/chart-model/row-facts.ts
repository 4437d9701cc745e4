// What readers of the whole chart ask of each row: the yarns its stitches use, whether it
// holds a turn stitch, whether it holds a continuation. The chart keeps them per row until the
// row changes, so a reader after a change of a few rows (or of rows moved) reads no cells of
// the others, and a writer that looks at every cell anyway hands them over as it writes.
import type { ChartCell } from './chart-types.ts';
import { isTurnStitch } from './stitch-library.ts';

export interface RowFacts {
  /** The yarn ids of the row's stitch cells, in order of first use from column 0. */
  readonly yarnIds: readonly string[];
  readonly holdsTurn: boolean;
  readonly holdsContinuation: boolean;
}

/** Gathers a row's facts from its cells in column order. Rows repeat a few shared cells, so
 *  a cell like the one before it is looked at once. */
export class RowFactsGatherer {
  private readonly yarnIds: string[] = [];
  private holdsTurn = false;
  private holdsContinuation = false;
  private last: ChartCell | undefined;

  add(cell: ChartCell): void {
    if (cell === this.last) return;
    this.last = cell;
    if (cell.type === 'continuation') this.holdsContinuation = true;
    else if (cell.type === 'stitch') {
      if (!this.yarnIds.includes(cell.yarnId)) this.yarnIds.push(cell.yarnId);
      if (!this.holdsTurn && isTurnStitch(cell.stitchId)) this.holdsTurn = true;
    }
  }

  facts(): RowFacts {
    return { yarnIds: this.yarnIds, holdsTurn: this.holdsTurn, holdsContinuation: this.holdsContinuation };
  }
}

export function readRowFacts(cells: readonly ChartCell[]): RowFacts {
  const gatherer = new RowFactsGatherer();
  for (const cell of cells) gatherer.add(cell);
  return gatherer.facts();
}
