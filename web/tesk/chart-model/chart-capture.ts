// A compact copy of the chart's cells for undo: one code per cell in a typed array, the
// distinct (stitch, yarn) pairs interned in small tables, continuations as a side list. A full
// chart's two million cells take 4 MB and are copied and written back without making a record
// or parsing text. Captures are never changed after they are made, so two snapshots may share
// one.
import {
  CHART_LIMITS,
  EMPTY_CELL,
  type CellFactory,
  type ChartCell,
  type ChartMeta,
  type Gauge,
  type KnittingMode,
  type RepeatGroup,
  type RoundForm,
  type Yarn,
} from './chart-types.ts';
import type { ChartContents } from './chart-types.ts';
import type { StitchDefinition } from './stitch-types.ts';

/** The code of a cell with no stitch; continuations are CONTINUATION_CODE, stitch pair i is i + 2. */
const EMPTY_CODE = 0;
const CONTINUATION_CODE = 1;
const FIRST_PAIR_CODE = 2;

export interface CellsCapture {
  /** The length of each row's cell list (trailing empty cells included). */
  readonly rowLengths: Uint32Array;
  /** One code per cell, rows one after another. */
  readonly codes: Uint16Array | Uint32Array;
  /** Pair i is (stitchIds[pairStitch[i]], yarnIds[pairYarn[i]]). */
  readonly pairStitch: Uint32Array;
  readonly pairYarn: Uint32Array;
  readonly stitchIds: readonly string[];
  readonly yarnIds: readonly string[];
  /** Three numbers per continuation: its cell's index in codes, anchor column, anchor row. */
  readonly continuations: Int32Array;
}

/** Whether two typed lists hold the same numbers of the same kind, compared word by word. */
function sameNumbers(a: Uint16Array | Uint32Array | Int32Array, b: Uint16Array | Uint32Array | Int32Array): boolean {
  if (a.constructor !== b.constructor || a.length !== b.length) return false;
  const words = (list: Uint16Array | Uint32Array | Int32Array) =>
    list.byteLength % 4 === 0 && list.byteOffset % 4 === 0
      ? new Int32Array(list.buffer, list.byteOffset, list.byteLength / 4)
      : new Uint8Array(list.buffer, list.byteOffset, list.byteLength);
  const x = words(a);
  const y = words(b);
  if (x.constructor !== y.constructor) {
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
  return true;
}

/** Whether two captures hold the same cells (one read back from bytes, say, and the chart's
 *  own): same rows, codes, pairs and continuations. */
export function sameCellsCapture(a: CellsCapture, b: CellsCapture): boolean {
  if (a === b) return true;
  return (
    sameNumbers(a.rowLengths, b.rowLengths) &&
    sameNumbers(a.pairStitch, b.pairStitch) &&
    sameNumbers(a.pairYarn, b.pairYarn) &&
    a.stitchIds.length === b.stitchIds.length &&
    a.stitchIds.every((id, i) => id === b.stitchIds[i]) &&
    a.yarnIds.length === b.yarnIds.length &&
    a.yarnIds.every((id, i) => id === b.yarnIds[i]) &&
    sameNumbers(a.continuations, b.continuations) &&
    sameNumbers(a.codes, b.codes)
  );
}

/** The continuation side list as it is built: three numbers per continuation in a growing
 *  typed list (a full chart holds hundreds of thousands of them). */
class ContinuationList {
  private list: Int32Array;
  length = 0;

  /** `expected`: about how many numbers the list will hold (an earlier capture's count). */
  constructor(expected = 0) {
    this.list = new Int32Array(Math.max(3 * 1024, expected + 3 * 1024));
  }

  push(index: number, anchorCol: number, anchorRow: number): void {
    this.reserve(3);
    this.list[this.length++] = index;
    this.list[this.length++] = anchorCol;
    this.list[this.length++] = anchorRow;
  }

  /** Entries of another list from `from` to `to`, their cell index moved by `shift` and, when
   *  `row` is given, naming that row. */
  copy(source: Int32Array, from: number, to: number, shift: number, row?: number): void {
    this.reserve(to - from);
    const list = this.list;
    let at = this.length;
    for (let k = from; k < to; k += 3, at += 3) {
      list[at] = source[k]! + shift;
      list[at + 1] = source[k + 1]!;
      list[at + 2] = row ?? source[k + 2]!;
    }
    this.length = at;
  }

  done(): Int32Array {
    return this.list.slice(0, this.length);
  }

  private reserve(count: number): void {
    if (this.length + count <= this.list.length) return;
    const grown = new Int32Array(Math.max(this.length + count, this.list.length * 2));
    grown.set(this.list.subarray(0, this.length));
    this.list = grown;
  }
}

/** Interns strings in order of first appearance. */
class Interned {
  readonly list: string[];
  private readonly index = new Map<string, number>();
  constructor(start: readonly string[] = []) {
    this.list = [...start];
    this.list.forEach((text, i) => this.index.set(text, i));
  }
  of(text: string): number {
    let i = this.index.get(text);
    if (i === undefined) {
      i = this.list.length;
      this.list.push(text);
      this.index.set(text, i);
    }
    return i;
  }
}

/** Gives cells their codes, keeping the tables of an earlier capture (their codes stay). */
class CellEncoder {
  readonly stitches: Interned;
  readonly yarns: Interned;
  readonly pairStitch: number[];
  readonly pairYarn: number[];
  private readonly pairCode = new Map<string, number>();
  // Cells are mostly a chart's shared objects: each distinct object is looked up once.
  private readonly codeOf = new Map<ChartCell, number>();

  constructor(start?: CellsCapture) {
    this.stitches = new Interned(start?.stitchIds);
    this.yarns = new Interned(start?.yarnIds);
    this.pairStitch = start ? [...start.pairStitch] : [];
    this.pairYarn = start ? [...start.pairYarn] : [];
    for (let i = 0; i < this.pairStitch.length; i++) {
      this.pairCode.set(`${this.pairStitch[i]},${this.pairYarn[i]}`, FIRST_PAIR_CODE + i);
    }
  }

  get pairs(): number {
    return this.pairStitch.length;
  }

  /** The code of a stitch or empty cell. */
  code(cell: ChartCell): number {
    let code = this.codeOf.get(cell);
    if (code !== undefined) return code;
    code = EMPTY_CODE;
    if (cell.type === 'stitch') {
      const s = this.stitches.of(cell.stitchId);
      const y = this.yarns.of(cell.yarnId);
      const key = `${s},${y}`;
      code = this.pairCode.get(key);
      if (code === undefined) {
        code = FIRST_PAIR_CODE + this.pairStitch.length;
        this.pairStitch.push(s);
        this.pairYarn.push(y);
        this.pairCode.set(key, code);
      }
    }
    this.codeOf.set(cell, code);
    return code;
  }

  /**
   * Writes one row's codes from `at`, its continuations to the side list; answers false when a
   * code does not fit the array (more distinct pairs than 16 bits hold).
   */
  encodeRow(
    row: readonly ChartCell[],
    codes: Uint16Array | Uint32Array,
    at: number,
    continuations: ContinuationList,
  ): boolean {
    const limit = codes instanceof Uint16Array ? 0xffff : 0xffffffff;
    // The two cells met last, with their codes: rows mostly alternate among a few cells.
    let last: ChartCell | undefined;
    let lastCode = EMPTY_CODE;
    let previous: ChartCell | undefined;
    let previousCode = EMPTY_CODE;
    for (let c = 0; c < row.length; c++, at++) {
      const cell = row[c]!;
      if (cell === last) {
        codes[at] = lastCode;
        continue;
      }
      let code: number;
      if (cell === previous) {
        code = previousCode;
      } else if (cell.type === 'continuation') {
        codes[at] = CONTINUATION_CODE;
        continuations.push(at, cell.anchorCol, cell.anchorRow);
        continue;
      } else {
        code = this.code(cell);
        if (code > limit) return false;
      }
      codes[at] = code;
      previous = last;
      previousCode = lastCode;
      last = cell;
      lastCode = code;
    }
    return true;
  }

  finish(rowLengths: Uint32Array, codes: Uint16Array | Uint32Array, continuations: ContinuationList): CellsCapture {
    return {
      rowLengths,
      codes,
      pairStitch: Uint32Array.from(this.pairStitch),
      pairYarn: Uint32Array.from(this.pairYarn),
      stitchIds: this.stitches.list,
      yarnIds: this.yarns.list,
      continuations: continuations.done(),
    };
  }
}

function newCodeArray(length: number, wide: boolean): Uint16Array | Uint32Array {
  return wide ? new Uint32Array(length) : new Uint16Array(length);
}

export function captureCells(rows: readonly (readonly ChartCell[])[]): CellsCapture {
  return new CellsCaptureBuilder(rows, null, null).run();
}

/**
 * The capture of `rows`, given an earlier capture and the rows changed since it (every other
 * row's cells are as it holds them): unchanged rows are copied as codes, changed rows encoded
 * again. Codes keep the earlier tables, so the arrays may differ from a fresh capture's for the
 * same cells; cellsCapturesEqual compares through the tables.
 */
export function recaptureCells(
  earlier: CellsCapture,
  rows: readonly (readonly ChartCell[])[],
  changedRows: Iterable<number>,
): CellsCapture {
  return new CellsCaptureBuilder(rows, earlier, changedRows).run();
}

/**
 * A capture made a few rows at a time, so that its work can be spread over several tasks (a
 * full chart's code array alone is 4 MB of fresh memory to write). The rows must not change
 * until it is finished; a caller that yields between steps checks that itself.
 */
export class CellsCaptureBuilder {
  private earlier: CellsCapture | null;
  /** 1 for each row encoded again; null when every row is (no earlier capture). */
  private changed: Uint8Array | null;
  private wide: boolean;
  private rowLengths!: Uint32Array;
  private encoder!: CellEncoder;
  private codeArray!: Uint16Array | Uint32Array;
  private continuations = new ContinuationList();
  private row = 0;
  private from = 0;
  private at = 0;
  private earlierContinuation = 0;
  /** Where each earlier row's codes begin (and the end), when rows moved. */
  private earlierStarts: Float64Array | null = null;

  /**
   * `spare` is the code array of an abandoned builder, written over when it has the size and
   * width this capture needs (its memory is already the page's, which a fresh array's is not).
   * `oldOfNew`, when rows were inserted or deleted since the earlier capture, gives each row's
   * index then (-1 for a new row; the rows kept keep their order); `changedRows` are then
   * indexes of now.
   */
  constructor(
    private readonly rows: readonly (readonly ChartCell[])[],
    earlier: CellsCapture | null,
    changedRows: Iterable<number> | null,
    private spare?: Uint16Array | Uint32Array,
    private readonly oldOfNew?: Int32Array,
  ) {
    const fits =
      earlier !== null &&
      (oldOfNew === undefined
        ? rows.length === earlier.rowLengths.length
        : oldOfNew.length === rows.length && oldOfNew.every((old) => old < earlier.rowLengths.length));
    this.earlier = fits && changedRows !== null ? earlier : null;
    this.changed = null;
    if (this.earlier !== null && oldOfNew !== undefined) {
      const lengths = this.earlier.rowLengths;
      const starts = new Float64Array(lengths.length + 1);
      for (let r = 0; r < lengths.length; r++) starts[r + 1] = starts[r]! + lengths[r]!;
      this.earlierStarts = starts;
    }
    if (this.earlier !== null) {
      this.changed = new Uint8Array(rows.length);
      for (const r of changedRows!) if (r >= 0 && r < rows.length) this.changed[r] = 1;
    }
    this.wide = this.earlier?.codes instanceof Uint32Array;
    this.start();
  }

  get done(): boolean {
    return this.row >= this.rows.length;
  }

  /** The array the codes are written to, to hand an abandoned builder's memory to the next. */
  get codes(): Uint16Array | Uint32Array {
    return this.codeArray;
  }

  /** Captures up to `count` more rows. */
  step(count: number): void {
    const { rows, rowLengths, changed, earlier } = this;
    const end = Math.min(rows.length, this.row + count);
    for (; this.row < end; this.row++) {
      const r = this.row;
      if (this.earlierStarts !== null) {
        if (!this.stepMoved(r)) return;
        continue;
      }
      if (earlier === null || changed![r]) {
        if (earlier !== null) this.skipEarlierContinuations(this.from + earlier.rowLengths[r]!);
        if (!this.encoder.encodeRow(rows[r]!, this.codeArray, this.at, this.continuations)) {
          // More distinct cells than 16-bit codes hold: every row again, in 32 bits.
          this.earlier = null;
          this.changed = null;
          this.wide = true;
          this.start();
          return;
        }
      } else {
        const oldLength = earlier.rowLengths[r]!;
        this.codeArray.set(earlier.codes.subarray(this.from, this.from + oldLength), this.at);
        this.copyEarlierContinuations(this.from + oldLength);
      }
      if (earlier !== null) this.from += earlier.rowLengths[r]!;
      this.at += rowLengths[r]!;
    }
  }

  /** One row when rows moved: a row kept since the earlier capture is copied from where it
   *  stood (its continuations naming their new row), any other encoded. */
  private stepMoved(r: number): boolean {
    const earlier = this.earlier!;
    const old = this.oldOfNew![r]!;
    if (old < 0 || this.changed![r]) {
      if (!this.encoder.encodeRow(this.rows[r]!, this.codeArray, this.at, this.continuations)) {
        this.earlier = null;
        this.changed = null;
        this.earlierStarts = null;
        this.wide = true;
        this.start();
        return false;
      }
    } else {
      const from = this.earlierStarts![old]!;
      const end = this.earlierStarts![old + 1]!;
      this.skipEarlierContinuations(from);
      this.codeArray.set(earlier.codes.subarray(from, end), this.at);
      this.from = from;
      this.copyEarlierContinuations(end, old === r ? undefined : r);
    }
    this.at += this.rowLengths[r]!;
    return true;
  }

  /** Captures every row left and answers the capture. */
  run(): CellsCapture {
    while (!this.done) this.step(this.rows.length);
    return this.finish();
  }

  finish(): CellsCapture {
    if (!this.done) throw new Error('The chart capture was finished before all of its rows were taken.');
    return this.encoder.finish(this.rowLengths, this.codeArray, this.continuations);
  }

  private start(): void {
    const { rows, earlier, changed } = this;
    const moved = this.earlierStarts !== null;
    this.rowLengths = earlier !== null && !moved ? earlier.rowLengths.slice() : new Uint32Array(rows.length);
    let total = 0;
    for (let r = 0; r < rows.length; r++) {
      if (changed === null || changed[r] || moved) this.rowLengths[r] = rows[r]!.length;
      total += this.rowLengths[r]!;
    }
    const spare = this.spare;
    const fits = spare !== undefined && spare.length === total && spare instanceof Uint32Array === this.wide;
    this.codeArray = fits ? spare : newCodeArray(total, this.wide);
    this.spare = undefined;
    this.encoder = new CellEncoder(earlier ?? undefined);
    this.continuations = new ContinuationList(earlier?.continuations.length);
    this.row = 0;
    this.from = 0;
    this.at = 0;
    this.earlierContinuation = 0;
  }

  private skipEarlierContinuations(before: number): void {
    const list = this.earlier!.continuations;
    while (this.earlierContinuation < list.length && list[this.earlierContinuation]! < before) {
      this.earlierContinuation += 3;
    }
  }

  /** The earlier continuations from the next one to `before`, moved to where their row now
   *  starts (and naming `row` when the row moved). */
  private copyEarlierContinuations(before: number, row?: number): void {
    const list = this.earlier!.continuations;
    let k = this.earlierContinuation;
    while (k < list.length && list[k]! < before) k += 3;
    this.continuations.copy(list, this.earlierContinuation, k, this.at - this.from, row);
    this.earlierContinuation = k;
  }
}

/**
 * The rows a capture holds, made of the factory's cells. Row lists of `reuse` with the length a
 * captured row has are written over in place (a full chart's rows are not made again for the
 * collector to take); everything that allocates happens before the first write, so a failure
 * (memory) leaves `reuse` as it was.
 */
export function restoreCells(
  capture: CellsCapture,
  cells: CellFactory,
  /** Lists that may be written over; a row without one (undefined) gets a new list. */
  reuse: readonly (ChartCell[] | undefined)[] = [],
): ChartCell[][] {
  const { rowLengths, codes, pairStitch, pairYarn, stitchIds, yarnIds, continuations } = capture;
  const byCode: ChartCell[] = [EMPTY_CELL, EMPTY_CELL];
  for (let i = 0; i < pairStitch.length; i++) {
    byCode.push(cells.stitch(stitchIds[pairStitch[i]!]!, yarnIds[pairYarn[i]!]!));
  }
  const rows: ChartCell[][] = new Array(rowLengths.length);
  for (let r = 0; r < rowLengths.length; r++) {
    const length = rowLengths[r]!;
    const old = reuse[r];
    rows[r] = old !== undefined && old.length === length ? old : new Array<ChartCell>(length);
  }
  const continuationCells: ChartCell[] = [];
  for (let i = 0; i < continuations.length; i += 3) {
    continuationCells.push(cells.continuation(continuations[i + 1]!, continuations[i + 2]!));
  }
  let at = 0;
  for (let r = 0; r < rowLengths.length; r++) {
    const length = rowLengths[r]!;
    const row = rows[r]!;
    for (let c = 0; c < length; c++) row[c] = byCode[codes[at + c]!]!;
    at += length;
  }
  if (continuations.length > 0) {
    let r = 0;
    let rowStart = 0;
    for (let i = 0; i < continuations.length; i += 3) {
      const index = continuations[i]!;
      while (rowStart + rowLengths[r]! <= index) rowStart += rowLengths[r++]!;
      rows[r]![index - rowStart] = continuationCells[i / 3]!;
    }
  }
  return rows;
}

function sameArray(a: ArrayLike<number>, b: ArrayLike<number>): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function sameTexts(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((text, i) => text === b[i]);
}

/** Whether two captures hold the same cells, also when their tables were built in another
 *  order (a capture updated row by row keeps its earlier tables). */
export function cellsCapturesEqual(a: CellsCapture, b: CellsCapture): boolean {
  if (a === b) return true;
  if (!sameArray(a.rowLengths, b.rowLengths) || !sameArray(a.continuations, b.continuations)) return false;
  if (
    sameArray(a.pairStitch, b.pairStitch) &&
    sameArray(a.pairYarn, b.pairYarn) &&
    sameTexts(a.stitchIds, b.stitchIds) &&
    sameTexts(a.yarnIds, b.yarnIds)
  ) {
    return sameArray(a.codes, b.codes);
  }
  // b's codes in a's terms; a pair a does not have makes b's code -1, equal to nothing.
  const key = (c: CellsCapture, i: number) => `${c.stitchIds[c.pairStitch[i]!]}\u0000${c.yarnIds[c.pairYarn[i]!]}`;
  const inA = new Map<string, number>();
  for (let i = 0; i < a.pairStitch.length; i++) inA.set(key(a, i), FIRST_PAIR_CODE + i);
  const toA = new Int32Array(FIRST_PAIR_CODE + b.pairStitch.length);
  toA[EMPTY_CODE] = EMPTY_CODE;
  toA[CONTINUATION_CODE] = CONTINUATION_CODE;
  for (let i = 0; i < b.pairStitch.length; i++) toA[FIRST_PAIR_CODE + i] = inA.get(key(b, i)) ?? -1;
  const { codes } = a;
  for (let i = 0; i < codes.length; i++) if (codes[i] !== toA[b.codes[i]!]) return false;
  return true;
}

/** The bytes a capture holds, for the memory account. */
export function cellsCaptureBytes(capture: CellsCapture): number {
  let texts = 0;
  for (const id of capture.stitchIds) texts += 2 * id.length;
  for (const id of capture.yarnIds) texts += 2 * id.length;
  return (
    capture.rowLengths.byteLength +
    capture.codes.byteLength +
    capture.pairStitch.byteLength +
    capture.pairYarn.byteLength +
    capture.continuations.byteLength +
    texts
  );
}

/** Everything the chart holds, as of one moment. Fields other than cells are the chart's own
 *  values, which it replaces rather than changes. */
export interface ChartCapture {
  readonly cells: CellsCapture;
  readonly castOnWidth: number;
  readonly knittingMode: KnittingMode;
  readonly roundForm: RoundForm | null;
  readonly gauge: Gauge;
  readonly yarns: readonly Yarn[];
  readonly repeatGroups: readonly RepeatGroup[];
  readonly repeatMultiplier: number;
  readonly meta: ChartMeta;
  readonly thumbnail: unknown;
  readonly customStitches: readonly StitchDefinition[] | undefined;
}

type CaptureFields = Omit<ChartCapture, 'cells'>;

function fieldsText(capture: CaptureFields): string {
  const { castOnWidth, knittingMode, roundForm, gauge, yarns, repeatGroups, repeatMultiplier } = capture;
  const { thumbnail, customStitches } = capture;
  return JSON.stringify([
    castOnWidth,
    knittingMode,
    roundForm,
    gauge,
    yarns,
    repeatGroups,
    repeatMultiplier,
    thumbnail ?? null,
    thumbnail === undefined,
    customStitches ?? null,
    customStitches === undefined,
  ]);
}

/** Whether two captures hold the same chart, its title and dates left out (a snapshot that
 *  changed only those is no change to undo). */
export function capturesEqual(a: ChartCapture, b: ChartCapture): boolean {
  if (a === b) return true;
  if (!cellsCapturesEqual(a.cells, b.cells)) return false;
  const same =
    a.castOnWidth === b.castOnWidth &&
    a.knittingMode === b.knittingMode &&
    a.roundForm === b.roundForm &&
    a.repeatMultiplier === b.repeatMultiplier &&
    a.yarns === b.yarns &&
    a.repeatGroups === b.repeatGroups &&
    a.gauge === b.gauge &&
    a.thumbnail === b.thumbnail &&
    a.customStitches === b.customStitches;
  return same || fieldsText(a) === fieldsText(b);
}

/** The bytes a capture holds, for the memory account (its small fields at their text's size). */
export function captureBytes(capture: ChartCapture): number {
  return cellsCaptureBytes(capture.cells) + 2 * fieldsText(capture).length;
}

/** The capture of a chart just given `contents` (replaceContents): each continuation anchored
 *  on its own row and the multiplier taken from the first repeat group, as the chart keeps them.
 *  A chart read away from the page comes back this way without its cells being made again. */
export function captureContents(contents: ChartContents): ChartCapture {
  const cells = captureCells(contents.cells);
  const { rowLengths, continuations } = cells;
  let r = 0;
  let rowStart = 0;
  for (let i = 0; i < continuations.length; i += 3) {
    while (rowStart + rowLengths[r]! <= continuations[i]!) rowStart += rowLengths[r++]!;
    continuations[i + 2] = r;
  }
  return {
    cells,
    castOnWidth: contents.castOnWidth,
    knittingMode: contents.knittingMode,
    roundForm: contents.knittingMode === 'round' ? contents.roundForm : null,
    gauge: { ...contents.gauge },
    yarns: contents.yarns,
    repeatGroups: contents.repeatGroups,
    repeatMultiplier: contents.repeatGroups[0]?.repeatCount ?? CHART_LIMITS.defaultMultiplier,
    meta: { ...contents.meta },
    thumbnail: contents.thumbnail,
    customStitches: contents.customStitches,
  };
}

const PACK_MAGIC = 0x54434331; // "TCC1"
const utf8Encoder = new TextEncoder();
const utf8Decoder = new TextDecoder('utf-8');

/** One buffer holding a capture: a header, its fields as JSON, then the typed arrays. The
 *  capture starts `at` bytes in (a multiple of 4), leaving the caller room for its own head. */
export function packCapture(capture: ChartCapture, at = 0): ArrayBuffer {
  const { cells, ...fields } = capture;
  const head = utf8Encoder.encode(
    JSON.stringify({
      fields: { ...fields, thumbnailAbsent: fields.thumbnail === undefined },
      stitchIds: cells.stitchIds,
      yarnIds: cells.yarnIds,
      wideCodes: cells.codes instanceof Uint32Array,
      counts: [cells.rowLengths.length, cells.codes.length, cells.pairStitch.length, cells.continuations.length],
    }),
  );
  const arrays = [cells.rowLengths, cells.codes, cells.pairStitch, cells.pairYarn, cells.continuations];
  if (at !== align4(at)) throw new Error(`A capture is packed at a multiple of 4 bytes, not at ${at}.`);
  const headBytes = align4(8 + head.byteLength);
  let size = at + headBytes;
  for (const array of arrays) size += align4(array.byteLength);
  const buffer = new ArrayBuffer(size);
  const words = new DataView(buffer, at);
  words.setUint32(0, PACK_MAGIC, true);
  words.setUint32(4, head.byteLength, true);
  new Uint8Array(buffer, at + 8, head.byteLength).set(head);
  at += headBytes;
  for (const array of arrays) {
    new Uint8Array(buffer, at, array.byteLength).set(new Uint8Array(array.buffer, array.byteOffset, array.byteLength));
    at += align4(array.byteLength);
  }
  return buffer;
}

/** The capture packCapture wrote `from` bytes into the buffer; the arrays are views of the
 *  buffer, which must not change. */
export function unpackCapture(buffer: ArrayBuffer, from = 0): ChartCapture {
  if (from !== align4(from) || buffer.byteLength < from + 8) {
    throw new Error('The undo copy of the chart is not readable.');
  }
  const words = new DataView(buffer, from);
  if (words.getUint32(0, true) !== PACK_MAGIC) {
    throw new Error('The undo copy of the chart is not readable.');
  }
  const headLength = words.getUint32(4, true);
  const head = JSON.parse(utf8Decoder.decode(new Uint8Array(buffer, from + 8, headLength))) as {
    fields: CaptureFields & { thumbnailAbsent: boolean };
    stitchIds: string[];
    yarnIds: string[];
    wideCodes: boolean;
    counts: [number, number, number, number];
  };
  const [rows, total, pairs, continuationNumbers] = head.counts;
  let at = from + align4(8 + headLength);
  const take = <T>(make: (offset: number) => T, bytes: number): T => {
    const array = make(at);
    at += align4(bytes);
    return array;
  };
  const rowLengths = take((o) => new Uint32Array(buffer, o, rows), 4 * rows);
  const codes = head.wideCodes
    ? take((o) => new Uint32Array(buffer, o, total), 4 * total)
    : take((o) => new Uint16Array(buffer, o, total), 2 * total);
  const pairStitch = take((o) => new Uint32Array(buffer, o, pairs), 4 * pairs);
  const pairYarn = take((o) => new Uint32Array(buffer, o, pairs), 4 * pairs);
  const continuations = take((o) => new Int32Array(buffer, o, continuationNumbers), 4 * continuationNumbers);
  const { thumbnailAbsent, ...fields } = head.fields;
  return {
    ...fields,
    thumbnail: thumbnailAbsent ? undefined : fields.thumbnail,
    customStitches: fields.customStitches ?? undefined,
    cells: { rowLengths, codes, pairStitch, pairYarn, stitchIds: head.stitchIds, yarnIds: head.yarnIds, continuations },
  };
}

function align4(n: number): number {
  return (n + 3) & ~3;
}
