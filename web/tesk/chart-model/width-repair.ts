// Width repair of loaded rows: every multi-cell stitch gets the continuation cells its width
// needs. Files are not checked against the library, so a stitch head may arrive with too few
// continuation cells (an older library, a hand-edited file); the missing ones are inserted
// after it and the rest of the row moves right, repeat spans moving with their cells.
import {
  CHART_LIMITS,
  PLAIN_CELLS,
  contentWidth,
  type CellFactory,
  type ChartCell,
  type RepeatGroup,
  type RepeatSpan,
} from './chart-types.ts';
import { resolvedStitchWidth } from './stitch-library.ts';
import type { StitchDefinition } from './stitch-types.ts';

export interface WidthRepairResult {
  readonly rows: ChartCell[][];
  readonly groups: RepeatGroup[];
}

/** A repaired row would pass the column limit. */
export class RowTooWideError extends Error {
  constructor(readonly row: number) {
    super(`Row ${row} is wider than ${CHART_LIMITS.maxColumns} cells after width repair.`);
    this.name = 'RowTooWideError';
  }
}

/** Cells a stitch needs; a width that is not a whole number within the column limit (a
 *  damaged custom record) counts as 1, like an unknown stitch. */
function neededWidth(stitchId: string, library: ReadonlyMap<string, StitchDefinition>): number {
  const width = resolvedStitchWidth(stitchId, library);
  return Number.isInteger(width) && width >= 1 && width <= CHART_LIMITS.maxColumns ? width : 1;
}

/** Whether any head of the row is followed by fewer continuation cells than its width. */
function rowNeedsRepair(row: readonly ChartCell[], widthOf: (stitchId: string) => number): boolean {
  // Rows repeat a few shared cells: the width is looked up again only when the cell changes.
  let last: ChartCell | undefined;
  let width = 1;
  for (let i = 0; i < row.length; i++) {
    const cell = row[i]!;
    if (cell.type !== 'stitch') continue;
    if (cell !== last) {
      last = cell;
      width = widthOf(cell.stitchId);
    }
    let k = 0;
    while (k < width - 1 && row[i + 1 + k]?.type === 'continuation') k++;
    if (k < width - 1) return true;
    i += k;
  }
  return false;
}

interface RepairedRow {
  readonly cells: ChartCell[];
  /** Old index to new index, for every old cell. */
  readonly moved: Int32Array;
}

function repairRow(
  row: readonly ChartCell[],
  rowIndex: number,
  library: ReadonlyMap<string, StitchDefinition>,
  make: CellFactory,
): RepairedRow {
  const cells: ChartCell[] = [];
  const moved = new Int32Array(row.length);
  let head = -1;
  let i = 0;
  while (i < row.length) {
    const cell = row[i]!;
    if (cell.type === 'stitch') {
      head = cells.length;
      moved[i] = head;
      cells.push(cell);
      const width = neededWidth(cell.stitchId, library);
      let k = 0;
      i++;
      while (k < width - 1 && row[i]?.type === 'continuation') {
        moved[i] = cells.length;
        cells.push(make.continuation(head, rowIndex));
        k++;
        i++;
      }
      const missing = width - 1 - k;
      // Inserted cells are content, so the row's content would end at the new length.
      if (cells.length + missing > CHART_LIMITS.maxColumns) throw new RowTooWideError(rowIndex);
      for (let m = 0; m < missing; m++) cells.push(make.continuation(head, rowIndex));
      continue;
    }
    moved[i] = cells.length;
    cells.push(cell.type === 'continuation' ? make.continuation(head >= 0 ? head : cell.anchorCol, rowIndex) : cell);
    i++;
  }
  if (cells.length > CHART_LIMITS.maxColumns) {
    const width = contentWidth(cells);
    if (width > CHART_LIMITS.maxColumns) throw new RowTooWideError(rowIndex);
    cells.length = CHART_LIMITS.maxColumns;
  }
  return { cells, moved };
}

/**
 * A span of a repaired row, moved with its cells: both ends go through the same old-to-new
 * index map, so a span that ended after a widened stitch still ends after all of it. An end
 * at or past the old row length moves by the row's gain. A span starting at or past the old
 * row's end, or one that is not a pair of whole numbers, is left as it is.
 */
function movedSpan(span: RepeatSpan, oldLength: number, repaired: RepairedRow): RepeatSpan {
  const { startCol, endCol } = span ?? ({} as RepeatSpan);
  if (!Number.isInteger(startCol) || !Number.isInteger(endCol) || startCol < 0 || startCol >= oldLength) return span;
  const gain = repaired.cells.length - oldLength;
  const at = (col: number): number => (col < oldLength ? repaired.moved[col]! : col + gain);
  return { startCol: at(startCol), endCol: endCol >= startCol ? at(endCol) : endCol };
}

/**
 * Repairs every row (rows that need nothing are kept exactly as given) and moves the repeat
 * spans of repaired rows. Raises RowTooWideError when a repaired row would pass the column
 * limit; nothing beyond the limit is allocated first.
 */
export function fillStitchWidths(
  rows: readonly ChartCell[][],
  groups: readonly RepeatGroup[],
  library: ReadonlyMap<string, StitchDefinition>,
  make: CellFactory = PLAIN_CELLS,
): WidthRepairResult {
  const out = [...rows];
  const repairedRows = new Map<number, { oldLength: number; repaired: RepairedRow }>();
  // A cable's width is parsed from its id: each stitch's width is worked out once.
  const widths = new Map<string, number>();
  const widthOf = (stitchId: string): number => {
    let width = widths.get(stitchId);
    if (width === undefined) {
      width = neededWidth(stitchId, library);
      widths.set(stitchId, width);
    }
    return width;
  };
  for (let r = 0; r < rows.length; r++) {
    const row = rows[r]!;
    if (!rowNeedsRepair(row, widthOf)) continue;
    const repaired = repairRow(row, r, library, make);
    out[r] = repaired.cells;
    repairedRows.set(r, { oldLength: row.length, repaired });
  }
  if (repairedRows.size === 0) return { rows: out, groups: [...groups] };
  const movedGroups = groups.map((group) => {
    let rowsCopy: Record<string, RepeatSpan> | undefined;
    for (const key of Object.keys(group.rows)) {
      const entry = repairedRows.get(Number(key));
      if (entry === undefined) continue;
      rowsCopy ??= { ...group.rows };
      rowsCopy[key] = movedSpan(group.rows[key]!, entry.oldLength, entry.repaired);
    }
    return rowsCopy === undefined ? group : { ...group, rows: rowsCopy };
  });
  return { rows: out, groups: movedGroups };
}
