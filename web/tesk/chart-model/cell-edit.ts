// One change of chart cells as a value: each cell's position, what it was and what it becomes.
// The pens' strokes build it, the undo entries keep it and invert it, and a logged stroke is
// read back into it; every one of them writes the chart through `apply`. The logged form is
// the list of cells as they become ({col, row, cell}); reading it back checks the whole list
// against the chart it would leave before anything is written.
import { CHART_LIMITS, EMPTY_CELL, continuationCell, stitchCell, type ChartCell } from './chart-types.ts';
import type { CellWrite } from './region-transforms.ts';
import { resolveStitch } from './stitch-library.ts';
import type { StitchDefinition } from './stitch-types.ts';

/** One cell of a change. */
export interface CellDelta {
  col: number;
  row: number;
  before: ChartCell;
  after: ChartCell;
}

/** What applying an edit needs of the chart. */
export interface CellEditTarget {
  setCellRaw(col: number, row: number, cell: ChartCell): void;
  batch<T>(fn: () => T): T;
}

/** What reading a logged edit needs of the chart. */
export interface CellEditSource {
  readonly numRows: number;
  readonly yarns: readonly { id: string }[];
  readonly stitchLibrary: ReadonlyMap<string, StitchDefinition>;
  getCell(col: number, row: number): ChartCell;
  getRowWidth(row: number): number;
}

export function cellsEqual(a: ChartCell, b: ChartCell): boolean {
  if (a === b) return true;
  if (a.type !== b.type) return false;
  if (a.type === 'continuation') {
    return b.type === 'continuation' && a.anchorCol === b.anchorCol && a.anchorRow === b.anchorRow;
  }
  if (a.type === 'stitch') return b.type === 'stitch' && a.stitchId === b.stitchId && a.yarnId === b.yarnId;
  return true;
}

/** Edits of at least this many cells are kept packed. */
const PACK_FROM = 1024;
const POSITION_STRIDE = 65536;

/** The deltas of a large edit in typed lists: a position and two cell codes each, the cells
 *  themselves once in a table (an edit over a whole chart holds a few distinct cells), about
 *  12 bytes a cell instead of an object each. */
class PackedDeltas {
  readonly length: number;
  private readonly positions: Uint32Array;
  /** Before and after of delta i at 2i and 2i + 1. */
  private readonly codes: Uint32Array;
  private readonly cells: ChartCell[] = [];

  private constructor(deltas: readonly CellDelta[]) {
    this.length = deltas.length;
    this.positions = new Uint32Array(deltas.length);
    this.codes = new Uint32Array(2 * deltas.length);
    const index = new Map<ChartCell, number>();
    let last: ChartCell | undefined;
    let lastCode = 0;
    const code = (cell: ChartCell): number => {
      if (cell === last) return lastCode;
      let found = index.get(cell);
      if (found === undefined) {
        found = this.cells.length;
        this.cells.push(cell);
        index.set(cell, found);
      }
      last = cell;
      lastCode = found;
      return found;
    };
    for (let i = 0; i < deltas.length; i++) {
      const d = deltas[i]!;
      this.positions[i] = d.row * POSITION_STRIDE + d.col;
      this.codes[2 * i] = code(d.before);
      this.codes[2 * i + 1] = code(d.after);
    }
  }

  /** The deltas packed, or null when a position does not fit the packed form. */
  static of(deltas: readonly CellDelta[]): PackedDeltas | null {
    for (const d of deltas) {
      if (!(d.col >= 0 && d.col < POSITION_STRIDE && d.row >= 0 && d.row < POSITION_STRIDE)) return null;
    }
    return new PackedDeltas(deltas);
  }

  visit(inverted: boolean, fn: (col: number, row: number, before: ChartCell, after: ChartCell) => void): void {
    const { positions, codes, cells } = this;
    const n = this.length;
    for (let k = 0; k < n; k++) {
      const i = inverted ? n - 1 - k : k;
      const at = positions[i]!;
      const before = cells[codes[2 * i]!]!;
      const after = cells[codes[2 * i + 1]!]!;
      if (inverted) fn(at % POSITION_STRIDE, Math.floor(at / POSITION_STRIDE), after, before);
      else fn(at % POSITION_STRIDE, Math.floor(at / POSITION_STRIDE), before, after);
    }
  }

  apply(chart: CellEditTarget, inverted: boolean): void {
    const { positions, codes, cells } = this;
    const n = this.length;
    chart.batch(() => {
      if (inverted) {
        for (let i = n - 1; i >= 0; i--) {
          const at = positions[i]!;
          chart.setCellRaw(at % POSITION_STRIDE, Math.floor(at / POSITION_STRIDE), cells[codes[2 * i]!]!);
        }
      } else {
        for (let i = 0; i < n; i++) {
          const at = positions[i]!;
          chart.setCellRaw(at % POSITION_STRIDE, Math.floor(at / POSITION_STRIDE), cells[codes[2 * i + 1]!]!);
        }
      }
    });
  }
}

export class CellEdit {
  private readonly source: readonly CellDelta[] | PackedDeltas;

  /** `deltas` in the order they were made; later ones may write a cell an earlier one wrote.
   *  An inverted edit shares its source's deltas and reads them backwards, swapped. A large
   *  edit keeps them packed (see PackedDeltas), not the list it was given. */
  constructor(
    deltas: readonly CellDelta[] | PackedDeltas,
    private readonly inverted = false,
  ) {
    this.source = Array.isArray(deltas) && deltas.length >= PACK_FROM ? (PackedDeltas.of(deltas) ?? deltas) : deltas;
  }

  /** The deltas that change something. */
  static changed(deltas: readonly CellDelta[]): CellEdit {
    return new CellEdit(deltas.filter((d) => !cellsEqual(d.before, d.after)));
  }

  /** A logged list of {col, row, cell} as an edit of this chart: every entry checked, and every
   *  row it touches checked as it would be left (wide stitches whole). Throws naming the first
   *  bad entry or cell; the chart is not touched. */
  static fromLog(list: readonly unknown[], chart: CellEditSource): CellEdit {
    return editFromLog(list, chart);
  }

  get size(): number {
    return this.source.length;
  }

  /** The deltas in the order they are applied. */
  get deltas(): readonly CellDelta[] {
    if (!this.inverted && Array.isArray(this.source)) return this.source as readonly CellDelta[];
    const out: CellDelta[] = [];
    this.forEach((col, row, before, after) => out.push({ col, row, before, after }));
    return out;
  }

  /** The logged form: each cell as it becomes. */
  cells(): CellWrite[] {
    const out: CellWrite[] = [];
    this.forEach((col, row, _before, cell) => out.push({ col, row, cell }));
    return out;
  }

  /** Writes every cell's new form, in order, in one chart batch. */
  apply(chart: CellEditTarget): void {
    const source = this.source;
    if (source instanceof PackedDeltas) source.apply(chart, this.inverted);
    else applyCellDeltas(chart, source, this.inverted);
  }

  /** The edit that takes the chart back: befores and afters swapped, last delta first. */
  invert(): CellEdit {
    return new CellEdit(this.source, !this.inverted);
  }

  private forEach(visit: (col: number, row: number, before: ChartCell, after: ChartCell) => void): void {
    const source = this.source;
    if (source instanceof PackedDeltas) {
      source.visit(this.inverted, visit);
      return;
    }
    if (this.inverted) {
      for (let i = source.length - 1; i >= 0; i--) {
        const d = source[i]!;
        visit(d.col, d.row, d.after, d.before);
      }
    } else {
      for (const d of source) visit(d.col, d.row, d.before, d.after);
    }
  }
}

/** The one cell-list write: each delta's after (its before when inverted, last delta first)
 *  through setCellRaw, in one chart batch. Hot for large region writes: no closure per cell. */
export function applyCellDeltas(chart: CellEditTarget, deltas: readonly CellDelta[], inverted = false): void {
  const n = deltas.length;
  if (n === 0) return;
  if (n === 1) {
    const d = deltas[0]!;
    chart.setCellRaw(d.col, d.row, inverted ? d.before : d.after);
    return;
  }
  chart.batch(() => {
    if (inverted) {
      for (let i = n - 1; i >= 0; i--) {
        const d = deltas[i]!;
        chart.setCellRaw(d.col, d.row, d.before);
      }
    } else {
      for (let i = 0; i < n; i++) {
        const d = deltas[i]!;
        chart.setCellRaw(d.col, d.row, d.after);
      }
    }
  });
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

function readCell(value: unknown): ChartCell | null {
  if (!isRecord(value)) return null;
  if (value.type === 'no-stitch') return EMPTY_CELL;
  if (value.type === 'stitch' && typeof value.stitchId === 'string' && typeof value.yarnId === 'string') {
    return stitchCell(value.stitchId, value.yarnId);
  }
  if (value.type === 'continuation' && Number.isInteger(value.anchorCol) && Number.isInteger(value.anchorRow)) {
    return continuationCell(value.anchorCol as number, value.anchorRow as number);
  }
  return null;
}

function editFromLog(list: readonly unknown[], chart: CellEditSource): CellEdit {
  const limit = CHART_LIMITS.maxColumns * CHART_LIMITS.maxRows;
  if (list.length > limit) throw new Error(`${list.length} cells is more than a chart holds (${limit})`);
  const yarns = new Set(chart.yarns.map((yarn) => yarn.id));
  const widths = new Map<string, number | undefined>();
  const widthOf = (stitchId: string): number | undefined => {
    if (!widths.has(stitchId)) {
      const definition = resolveStitch(stitchId, chart.stitchLibrary);
      widths.set(stitchId, definition === undefined ? undefined : Math.max(1, definition.width));
    }
    return widths.get(stitchId);
  };
  const deltas: CellDelta[] = [];
  // Per row, the cells as the edit leaves them (a later entry for a cell wins).
  const byRow = new Map<number, Map<number, ChartCell>>();
  for (let i = 0; i < list.length; i++) {
    const entry: unknown = list[i];
    const where = `cells[${i}]`;
    if (!isRecord(entry)) throw new Error(`${where} is not a {col, row, cell} entry`);
    const { col, row } = entry;
    if (!Number.isInteger(col) || (col as number) < 0 || (col as number) >= CHART_LIMITS.maxColumns) {
      throw new Error(`${where} has column ${String(col)}; a column is a whole number from 0 to 999`);
    }
    if (!Number.isInteger(row) || (row as number) < 0 || (row as number) >= chart.numRows) {
      throw new Error(`${where} has row ${String(row)}, which is not a row of this chart`);
    }
    const cell = readCell(entry.cell);
    if (cell === null) throw new Error(`${where} is not a stitch, continuation or no-stitch cell`);
    if (cell.type === 'stitch') {
      if (widthOf(cell.stitchId) === undefined) throw new Error(`${where} has unknown stitch '${cell.stitchId}'`);
      if (!yarns.has(cell.yarnId)) {
        throw new Error(`unknown yarn '${cell.yarnId}' — the recording's yarn does not exist in this document`);
      }
    }
    const c = col as number;
    const r = row as number;
    let overlay = byRow.get(r);
    if (overlay === undefined) byRow.set(r, (overlay = new Map()));
    deltas.push({ col: c, row: r, before: overlay.get(c) ?? chart.getCell(c, r), after: cell });
    overlay.set(c, cell);
  }
  for (const [row, overlay] of [...byRow].sort((a, b) => a[0] - b[0])) checkRowLeft(row, overlay, chart, widthOf);
  return CellEdit.changed(deltas);
}

/** Wide stitches stay whole on a row as the edit would leave it. */
function checkRowLeft(
  row: number,
  overlay: ReadonlyMap<number, ChartCell>,
  chart: CellEditSource,
  widthOf: (stitchId: string) => number | undefined,
): void {
  let end = chart.getRowWidth(row);
  for (const col of overlay.keys()) end = Math.max(end, col + 1);
  const at = (col: number): ChartCell => overlay.get(col) ?? chart.getCell(col, row);
  const bad = (col: number, why: string) =>
    new Error(`the cell at column ${col}, row ${row} ${why}; nothing was written`);
  for (let col = 0; col < end; col++) {
    const cell = at(col);
    if (cell.type === 'stitch') {
      const width = widthOf(cell.stitchId) ?? 1;
      if (col + width > CHART_LIMITS.maxColumns) throw bad(col, `holds a stitch ${width} wide that passes column 999`);
      for (let k = 1; k < width; k++) {
        const next = at(col + k);
        if (next.type !== 'continuation' || next.anchorCol !== col || next.anchorRow !== row) {
          throw bad(col + k, `must continue the ${width}-wide stitch '${cell.stitchId}' at column ${col}`);
        }
      }
      col += width - 1;
    } else if (cell.type === 'continuation') {
      throw bad(col, 'is a continuation that no stitch covers');
    }
  }
}
