// Pure transforms over rectangular blocks of cells ("regions"), with which the canvas carries
// out the selection operations. Continuation anchors inside a region are relative to its
// top-left cell. A transform that moves cells also answers where each output cell came from
// (source[r][c]), so callers can skip clipped cells and carry repeat brackets along.
import { cableColumnContent, tryParseCableId } from './cables.ts';
import { EMPTY_CELL, continuationCell, stitchCell, type ChartCell, type StitchCell } from './chart-types.ts';
import { lookupStitch, resolvedStitchWidth } from './stitch-library.ts';
import type { StitchDefinition } from './stitch-types.ts';

export type Region = ChartCell[][];
export type RegionLibrary = ReadonlyMap<string, StitchDefinition>;
export type Affect = 'both' | 'stitches' | 'colors';

export interface Rect {
  readonly col: number;
  readonly row: number;
  readonly width: number;
  readonly height: number;
}

export interface CellSource {
  readonly col: number;
  readonly row: number;
}

export interface TransformResult {
  cells: Region;
  source: CellSource[][];
}

export type ClipReason = 'anchor-outside' | 'span-overruns';

export interface ClippedCell {
  col: number;
  row: number;
  reason: ClipReason;
}

export interface CellWrite {
  col: number;
  row: number;
  cell: ChartCell;
}

function definitionOf(id: string, library: RegionLibrary): StitchDefinition {
  const definition = lookupStitch(id, library);
  if (definition === undefined) throw new Error(`region: unknown stitch "${id}"`);
  return definition;
}

const widthOf = (id: string, library: RegionLibrary) => Math.max(1, definitionOf(id, library).width);

/** The cells a stitch already on the chart covers, as the chart's readers see it: a stitch the
 *  library does not know (from a file) covers one. Stitches being written use `widthOf`. */
const cellWidth = (id: string, library: RegionLibrary) => Math.max(1, resolvedStitchWidth(id, library));

/** Cells of every stitch cell, the rest passed through. */
function mapStitches(cells: readonly (readonly ChartCell[])[], fn: (cell: StitchCell) => ChartCell): Region {
  return cells.map((row) => row.map((cell) => (cell.type === 'stitch' ? fn(cell) : cell)));
}

function cellAt(rows: readonly (readonly ChartCell[])[], col: number, row: number): ChartCell {
  return rows[row]?.[col] ?? EMPTY_CELL;
}

/** The rect's cells with anchors made relative. In mode "blank" cells of stitches cut by the
 *  rect's edge become empty; in mode "live" they keep their cell. */
export function extractRegion(
  chartRows: readonly (readonly ChartCell[])[],
  rect: Rect,
  library: RegionLibrary,
  mode: 'blank' | 'live',
): { cells: Region; clipped: ClippedCell[] } {
  const cells: Region = [];
  const clipped: ClippedCell[] = [];
  for (let r = 0; r < rect.height; r++) {
    const chartRow = rect.row + r;
    const out: ChartCell[] = [];
    for (let c = 0; c < rect.width; c++) {
      const col = rect.col + c;
      const cell = cellAt(chartRows, col, chartRow);
      let kept: ChartCell = cell;
      let reason: ClipReason | null = null;
      if (cell.type === 'continuation') {
        kept = continuationCell(cell.anchorCol - rect.col, r);
        const head = cellAt(chartRows, cell.anchorCol, chartRow);
        if (cell.anchorCol < rect.col || cell.anchorCol >= col || head.type !== 'stitch') reason = 'anchor-outside';
        else if (cell.anchorCol + cellWidth(head.stitchId, library) > rect.col + rect.width) reason = 'span-overruns';
      } else if (cell.type === 'stitch' && c + cellWidth(cell.stitchId, library) > rect.width) {
        reason = 'span-overruns';
      }
      if (reason !== null) clipped.push({ col, row: chartRow, reason });
      out.push(reason !== null && mode === 'blank' ? EMPTY_CELL : kept);
    }
    cells.push(out);
  }
  return { cells, clipped };
}

/** The writes that put the region back at rect, continuation anchors made absolute. */
export function regionToWrites(rect: Pick<Rect, 'col' | 'row'>, cells: readonly (readonly ChartCell[])[]): CellWrite[] {
  const writes: CellWrite[] = [];
  cells.forEach((row, r) =>
    row.forEach((cell, c) => {
      const out =
        cell.type === 'continuation' ? continuationCell(cell.anchorCol + rect.col, cell.anchorRow + rect.row) : cell;
      writes.push({ col: rect.col + c, row: rect.row + r, cell: out });
    }),
  );
  return writes;
}

/** Every stitch replaced by its twin in field (none, or itself: unchanged), yarn kept. */
export function substituteTwins(
  cells: readonly (readonly ChartCell[])[],
  library: RegionLibrary,
  field: 'mirrorStitch' | 'wrongSideStitch',
): Region {
  return mapStitches(cells, (cell) => {
    const definition = definitionOf(cell.stitchId, library);
    const twin = definition[field];
    if (twin === null || twin === cell.stitchId) return cell;
    const twinDefinition = lookupStitch(twin, library);
    if (twinDefinition === undefined) {
      throw new Error(`region: "${cell.stitchId}".${field} names "${twin}", which is not in the library`);
    }
    if (twinDefinition.width !== definition.width) {
      throw new Error(
        `region: "${cell.stitchId}".${field} is "${twin}", whose width ${twinDefinition.width} differs from ${definition.width}`,
      );
    }
    return stitchCell(twin, cell.yarnId);
  });
}

interface Unit {
  start: number;
  width: number;
}

/** A row cut into whole stitches (a head and its width; an empty cell is a unit of 1). */
function rowUnits(row: readonly ChartCell[], r: number, library: RegionLibrary): Unit[] {
  const units: Unit[] = [];
  let c = 0;
  while (c < row.length) {
    const cell = row[c]!;
    if (cell.type === 'continuation') throw new Error(`region: continuation at (${c},${r}) has no anchor ahead of it`);
    const width = cell.type === 'stitch' ? Math.min(widthOf(cell.stitchId, library), row.length - c) : 1;
    units.push({ start: c, width });
    c += width;
  }
  return units;
}

/** Writes a unit of row (source row r) at column to of out, re-anchoring its continuations. */
function placeUnit(
  row: readonly ChartCell[],
  r: number,
  unit: Unit,
  to: number,
  out: ChartCell[],
  source: CellSource[],
): void {
  out[to] = row[unit.start]!;
  source[to] = { col: unit.start, row: r };
  for (let k = 1; k < unit.width; k++) {
    out[to + k] = continuationCell(to, r);
    source[to + k] = { col: unit.start + k, row: r };
  }
}

/** Each row's stitches in reverse order, kept whole (no mirroring). */
export function reverseColumns(cells: readonly (readonly ChartCell[])[], library: RegionLibrary): TransformResult {
  const out: Region = [];
  const source: CellSource[][] = [];
  cells.forEach((row, r) => {
    const nextRow: ChartCell[] = [];
    const nextSource: CellSource[] = [];
    let to = 0;
    for (const unit of rowUnits(row, r, library).reverse()) {
      placeUnit(row, r, unit, to, nextRow, nextSource);
      to += unit.width;
    }
    out.push(nextRow);
    source.push(nextSource);
  });
  return { cells: out, source };
}

const mod = (n: number, m: number) => ((n % m) + m) % m;

/** Rows or columns rolled by amount with wrap. A row in which a stitch would wrap across the
 *  row end, or an empty row, stays as it is. */
export function shiftRegion(
  cells: readonly (readonly ChartCell[])[],
  library: RegionLibrary,
  axis: 'rows' | 'columns' | 'cols',
  amount: number,
): TransformResult {
  if (axis === 'rows') {
    const height = cells.length;
    const order = cells.map((_, d) => mod(d - amount, height));
    return moveRows(cells, order);
  }
  const out: Region = [];
  const source: CellSource[][] = [];
  cells.forEach((row, r) => {
    const length = row.length;
    const units = rowUnits(row, r, library);
    const wraps = length === 0 || units.some((u) => mod(u.start + amount, length) + u.width > length);
    if (wraps) {
      out.push([...row]);
      source.push(row.map((_, c) => ({ col: c, row: r })));
      return;
    }
    const nextRow: ChartCell[] = new Array<ChartCell>(length);
    const nextSource: CellSource[] = new Array<CellSource>(length);
    for (const unit of units) placeUnit(row, r, unit, mod(unit.start + amount, length), nextRow, nextSource);
    out.push(nextRow);
    source.push(nextSource);
  });
  return { cells: out, source };
}

/** Output row d is input row order[d], continuation anchor rows updated. */
function moveRows(cells: readonly (readonly ChartCell[])[], order: readonly number[]): TransformResult {
  const out = order.map((from, d) =>
    cells[from]!.map((cell) => (cell.type === 'continuation' ? continuationCell(cell.anchorCol, d) : cell)),
  );
  const source = order.map((from) => cells[from]!.map((_, c) => ({ col: c, row: from })));
  return { cells: out, source };
}

/** The rows in reverse order. */
export function reverseRows(cells: readonly (readonly ChartCell[])[]): TransformResult {
  return moveRows(
    cells,
    cells.map((_, d) => cells.length - 1 - d),
  );
}

/** Rows (relative to rect, when given) whose stitches consume and produce different totals. */
export function unbalancedRows(
  cells: readonly (readonly ChartCell[])[],
  library: RegionLibrary,
  rect?: Rect,
): { row: number; consumed: number; produced: number }[] {
  const rowCount = rect?.height ?? cells.length;
  const result: { row: number; consumed: number; produced: number }[] = [];
  for (let r = 0; r < rowCount; r++) {
    const row = cells[(rect?.row ?? 0) + r] ?? [];
    const first = rect?.col ?? 0;
    const end = rect === undefined ? row.length : Math.min(row.length, first + rect.width);
    let consumed = 0;
    let produced = 0;
    for (let c = first; c < end; c++) {
      const cell = row[c]!;
      if (cell.type !== 'stitch') continue;
      const definition = definitionOf(cell.stitchId, library);
      consumed += definition.stitchesConsumed;
      produced += definition.stitchesProduced;
    }
    if (consumed !== produced) result.push({ row: r, consumed, produced });
  }
  return result;
}

/** A copy of the rect where every cell of a cable becomes a plain knit or purl of that
 *  column's content, other wide stitches become empty, and single stitches stay. */
export function singleWidthRegion(
  chartRows: readonly (readonly ChartCell[])[],
  rect: Rect,
  library: RegionLibrary,
): Region {
  const cells: Region = [];
  for (let r = 0; r < rect.height; r++) {
    const chartRow = rect.row + r;
    const out: ChartCell[] = [];
    for (let c = 0; c < rect.width; c++) {
      const col = rect.col + c;
      const cell = cellAt(chartRows, col, chartRow);
      let headCol = col;
      let head: ChartCell = cell;
      if (cell.type === 'continuation') {
        headCol = cell.anchorCol;
        head = cellAt(chartRows, headCol, chartRow);
        if (head.type !== 'stitch') {
          throw new Error(
            `region: continuation at (${col},${chartRow}) names (${headCol},${chartRow}), which is not a stitch`,
          );
        }
      }
      if (head.type !== 'stitch') {
        out.push(EMPTY_CELL);
        continue;
      }
      const definition = definitionOf(head.stitchId, library);
      const cable = tryParseCableId(head.stitchId);
      if (cable !== null) out.push(stitchCell(cableColumnContent(cable, col - headCol), head.yarnId));
      else if (definition.width > 1) out.push(EMPTY_CELL);
      else out.push(cell);
    }
    cells.push(out);
  }
  return cells;
}

/** A quarter turn: output row l, column d is input row d, column (width − 1 − l). The origin
 *  re-centres the turned block on the old rectangle. */
export function rotateRegion(
  cells: readonly (readonly ChartCell[])[],
  library: RegionLibrary,
): TransformResult & { origin: CellSource } {
  const height = cells.length;
  const width = cells[0]?.length ?? 0;
  cells.forEach((row, r) =>
    row.forEach((cell, c) => {
      const wide = cell.type === 'continuation' || (cell.type === 'stitch' && widthOf(cell.stitchId, library) > 1);
      if (wide) throw new Error(`rotateRegion: the cell at (${c},${r}) is part of a multi-width stitch`);
    }),
  );
  const out: Region = [];
  const source: CellSource[][] = [];
  for (let l = 0; l < width; l++) {
    const row: ChartCell[] = [];
    const rowSource: CellSource[] = [];
    for (let d = 0; d < height; d++) {
      row.push(cells[d]![width - 1 - l] ?? EMPTY_CELL);
      rowSource.push({ col: width - 1 - l, row: d });
    }
    out.push(row);
    source.push(rowSource);
  }
  const o = Math.floor(Math.abs(width - height) / 2);
  const origin = width >= height ? { col: o, row: 0 - o } : { col: 0 - o, row: o };
  return { cells: out, source, origin };
}

/** The yarn a cell shows: its own for a head, its head's for a continuation. */
function yarnAt(rows: readonly (readonly ChartCell[])[], col: number, row: number): string | null {
  const cell = cellAt(rows, col, row);
  if (cell.type === 'stitch') return cell.yarnId;
  if (cell.type === 'continuation') {
    const head = cellAt(rows, cell.anchorCol, row);
    return head.type === 'stitch' ? head.yarnId : null;
  }
  return null;
}

/** What a cell of the old rectangle that the turned block does not cover becomes; null leaves
 *  it as it is. */
export function vacatedCellAfterRotation(
  chartRows: readonly (readonly ChartCell[])[],
  col: number,
  row: number,
  affect: Affect,
  firstYarnId: string,
): ChartCell | null {
  if (affect === 'both') return EMPTY_CELL;
  const cell = cellAt(chartRows, col, row);
  if (affect === 'colors') return cell.type === 'stitch' ? stitchCell(cell.stitchId, firstYarnId) : null;
  const yarn = yarnAt(chartRows, col, row);
  return yarn === null ? null : stitchCell('knit', yarn);
}

/** The clipboard's rotate: single-width, turned, then combined with the untransformed block by
 *  affect (positions compared after the origin offset). */
export function rotateRegionWithAffect(
  region: readonly (readonly ChartCell[])[],
  library: RegionLibrary,
  affect: Affect,
  fallbackYarnId: string,
): Region {
  const rect = { col: 0, row: 0, width: region[0]?.length ?? 0, height: region.length };
  const flat = singleWidthRegion(region, rect, library);
  const { cells: turned, origin } = rotateRegion(flat, library);
  if (affect === 'both') return turned;
  const beforeYarn = (c: number, r: number) => yarnAt(flat, c + origin.col, r + origin.row);
  if (affect === 'stitches') {
    return turned.map((row, r) =>
      row.map((cell, c) =>
        cell.type === 'stitch' ? stitchCell(cell.stitchId, beforeYarn(c, r) ?? cell.yarnId) : cell,
      ),
    );
  }
  return flat.map((row, r) =>
    row.map((cell, c) => {
      if (cell.type !== 'stitch') return cell;
      return stitchCell(cell.stitchId, yarnAt(turned, c - origin.col, r - origin.row) ?? fallbackYarnId);
    }),
  );
}

/** Combines a transformed block with the block before it: all of it, its stitches in the old
 *  yarns, or the old stitches in its yarns. */
export function mergeByAffect(
  before: readonly (readonly ChartCell[])[],
  transformed: readonly (readonly ChartCell[])[],
  affect: Affect,
): Region {
  if (affect === 'both') return transformed.map((row) => [...row]);
  if (affect === 'stitches') {
    return transformed.map((row, r) =>
      row.map((cell, c) => {
        if (cell.type !== 'stitch') return cell;
        return stitchCell(cell.stitchId, yarnAt(before, c, r) ?? cell.yarnId);
      }),
    );
  }
  return before.map((row, r) =>
    row.map((cell, c) => {
      if (cell.type !== 'stitch') return cell;
      const yarn = yarnAt(transformed, c, r);
      return yarn === null ? cell : stitchCell(cell.stitchId, yarn);
    }),
  );
}

export function recolorRegion(cells: readonly (readonly ChartCell[])[], yarnId: string): Region {
  return mapStitches(cells, (cell) => stitchCell(cell.stitchId, yarnId));
}

export function replaceStitchInRegion(
  cells: readonly (readonly ChartCell[])[],
  library: RegionLibrary,
  from: string,
  to: string,
): Region {
  if (cellWidth(from, library) !== widthOf(to, library)) {
    throw new Error(`replaceStitchInRegion: "${to}" does not span the same width as "${from}"`);
  }
  return mapStitches(cells, (cell) => (cell.stitchId === from ? stitchCell(to, cell.yarnId) : cell));
}

export function replaceYarnInRegion(
  cells: readonly (readonly ChartCell[])[],
  fromYarnId: string,
  toYarnId: string,
): Region {
  return mapStitches(cells, (cell) => (cell.yarnId === fromYarnId ? stitchCell(cell.stitchId, toYarnId) : cell));
}

function distinct(cells: readonly (readonly ChartCell[])[], pick: (cell: StitchCell) => string): string[] {
  const seen = new Set<string>();
  for (const row of cells) for (const cell of row) if (cell.type === 'stitch') seen.add(pick(cell));
  return [...seen];
}

export const stitchIdsInRegion = (cells: readonly (readonly ChartCell[])[]) => distinct(cells, (c) => c.stitchId);
export const yarnIdsInRegion = (cells: readonly (readonly ChartCell[])[]) => distinct(cells, (c) => c.yarnId);

export function clearRegion(cells: readonly (readonly ChartCell[])[]): Region {
  return cells.map((row) => row.map(() => EMPTY_CELL));
}

/** Per row, the stitch at columns 0, w, 2w … while a whole stitch fits, each in the yarn of the
 *  cell it replaces (or the fallback); cells after the last whole fit keep their content. */
export function fillRegionWithStitch(
  cells: readonly (readonly ChartCell[])[],
  library: RegionLibrary,
  stitchId: string,
  fallbackYarnId: string,
): Region {
  const width = widthOf(stitchId, library);
  // Cells are values never changed in place: one head per yarn serves the whole region, so a
  // fill of the full chart makes a few cells rather than two million.
  const heads = new Map<string, ChartCell>();
  const headIn = (yarnId: string): ChartCell => {
    let head = heads.get(yarnId);
    if (head === undefined) heads.set(yarnId, (head = stitchCell(stitchId, yarnId)));
    return head;
  };
  return cells.map((row, r) => {
    const out = [...row];
    for (let c = 0; c + width <= row.length; c += width) {
      out[c] = headIn(yarnAt(cells, c, r) ?? fallbackYarnId);
      for (let k = 1; k < width; k++) out[c + k] = continuationCell(c, r);
    }
    return out;
  });
}
