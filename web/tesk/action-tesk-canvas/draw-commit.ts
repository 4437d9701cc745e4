// tesk.draw.commit run as a command: a replayed log is outside input, so the whole commit is
// read back into a cell edit, checked against the chart it would leave, before a single cell
// is written; the write is the edit's own, as for a live stroke and its undo.
import { CellEdit, type CellEditSource, type CellEditTarget } from '../chart-model/api.ts';

const TAG = 'tesk.draw.commit';

export type DrawCommitChart = CellEditSource & CellEditTarget;

/** The commit's cells as an edit of the chart; throws naming the first bad cell. */
export function readDrawCommit(args: unknown, chart: CellEditSource): CellEdit {
  const list = typeof args === 'object' && args !== null ? (args as { cells?: unknown }).cells : undefined;
  if (!Array.isArray(list)) throw new Error(`${TAG}: args.cells required`);
  try {
    return CellEdit.fromLog(list, chart);
  } catch (error) {
    throw new Error(`${TAG}: ${error instanceof Error ? error.message : String(error)}`);
  }
}

/** Checks, then writes every cell as it is in one chart batch; answers how many cells changed. */
export function applyDrawCommit(args: unknown, chart: DrawCommitChart): number {
  const edit = readDrawCommit(args, chart);
  edit.apply(chart);
  return edit.size;
}
