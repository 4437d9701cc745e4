// The chart's rows as JSON, written from its capture rather than from its cell objects: the
// page hands the capture's typed arrays to a worker, which writes the text as UTF-8 bytes. The
// text is exactly what JSON.stringify makes of the rows of the chart's record. Pure: runs on
// the page and in workers.
import type { CellsCapture } from './chart-capture.ts';

/** A run of rows, written `[cell,cell],[cell]` (with a comma first when `leadingComma`). */
export interface CellRowsJson {
  readonly kind: 'cell-rows';
  readonly rowLengths: Uint32Array;
  readonly codes: Uint16Array | Uint32Array;
  /** The JSON text of each code; a continuation's code is written from `continuations`. */
  readonly codeTexts: readonly string[];
  /** Three numbers per continuation: its cell's index in codes, anchor column, anchor row. */
  readonly continuations: Int32Array;
  readonly leadingComma: boolean;
}

/** A piece of a JSON text: text as it stands, or rows written from codes. */
export type JsonPart = string | CellRowsJson;

/** The rows of a capture (all of them), to be put between `[` and `]`. */
export function cellRowsJson(cells: CellsCapture): CellRowsJson {
  const codeTexts = ['{}', ''];
  for (let i = 0; i < cells.pairStitch.length; i++) {
    codeTexts.push(JSON.stringify({ s: cells.stitchIds[cells.pairStitch[i]!], y: cells.yarnIds[cells.pairYarn[i]!] }));
  }
  return {
    kind: 'cell-rows',
    rowLengths: cells.rowLengths,
    codes: cells.codes,
    codeTexts,
    continuations: cells.continuations,
    leadingComma: false,
  };
}

/** The UTF-8 size a part is expected to take, for sharing work out (not exact for rows). */
export function jsonPartSize(part: JsonPart): number {
  if (typeof part === 'string') return part.length;
  let text = 0;
  for (const code of part.codeTexts) text += code.length;
  return Math.round(part.codes.length * (text / Math.max(1, part.codeTexts.length - 1) + 1)) + part.rowLengths.length;
}

/**
 * The rows split into runs of about `cellsPerRun` cells each (whole rows), with their own
 * copies of the codes and continuations, so each can be transferred to a worker.
 */
export function splitCellRows(part: CellRowsJson, cellsPerRun: number): CellRowsJson[] {
  return [...cellRowRuns(part, cellsPerRun)];
}

/** The runs of splitCellRows one at a time, each copied only when it is reached. */
export function* cellRowRuns(part: CellRowsJson, cellsPerRun: number): Generator<CellRowsJson> {
  const { rowLengths, codes, continuations } = part;
  let row = 0;
  let cell = 0;
  let k = 0;
  let runs = 0;
  while (row < rowLengths.length || runs === 0) {
    const firstRow = row;
    const firstCell = cell;
    while (row < rowLengths.length && (row === firstRow || cell - firstCell + rowLengths[row]! <= cellsPerRun)) {
      cell += rowLengths[row++]!;
    }
    const firstContinuation = k;
    while (k < continuations.length && continuations[k]! < cell) k += 3;
    const ownContinuations = continuations.slice(firstContinuation, k);
    for (let i = 0; i < ownContinuations.length; i += 3) ownContinuations[i]! -= firstCell;
    runs += 1;
    yield {
      kind: 'cell-rows',
      rowLengths: rowLengths.slice(firstRow, row),
      codes: codes.slice(firstCell, cell),
      codeTexts: part.codeTexts,
      continuations: ownContinuations,
      leadingComma: part.leadingComma || firstRow > 0,
    };
    if (row >= rowLengths.length) break;
  }
}

const COMMA = 0x2c;
const OPEN = 0x5b;
const CLOSE = 0x5d;

/**
 * A running checksum of the chunks a writer hands out. A row written again is taken in from
 * what was kept of its first copy, so a chart's repeated rows are not read a second time.
 */
export interface ChunkChecksum<Kept = unknown> {
  /** Takes in bytes, in order. */
  update(bytes: Uint8Array): void;
  /** What to keep of bytes (not taken in by this) to take the same bytes in again later. */
  keep(bytes: Uint8Array): Kept;
  /** Takes in again the bytes `kept` stands for. */
  repeat(kept: Kept): void;
  /** The checksum of what was taken in since the last take. */
  take(): number;
}

/**
 * Writes JSON parts as UTF-8, handing `emit` views of one reused buffer of `chunkBytes` (the
 * receiver takes what it needs before it returns), each with its checksum when the writer has
 * one. Text is never split inside a character.
 */
export class Utf8JsonWriter {
  private buffer: Uint8Array;
  private at = 0;
  // The buffer's bytes before this have been taken in by the checksum.
  private summed = 0;
  private readonly encoder = new TextEncoder();

  constructor(
    private readonly emit: (bytes: Uint8Array, checksum?: number) => void,
    private readonly chunkBytes = 1 << 20,
    private readonly checksum?: ChunkChecksum,
  ) {
    this.buffer = new Uint8Array(chunkBytes);
  }

  write(part: JsonPart): void {
    if (typeof part === 'string') this.text(part);
    else this.rows(part);
  }

  /** Text already written as UTF-8, handed over as it stands after what came before it. */
  writeBytes(bytes: Uint8Array): void {
    this.flush();
    if (bytes.length === 0) return;
    if (!this.checksum) return this.emit(bytes);
    this.checksum.update(bytes);
    this.emit(bytes, this.checksum.take());
  }

  /** Hands over what is left in the buffer. */
  flush(): void {
    if (this.at > 0) {
      const bytes = this.buffer.subarray(0, this.at);
      if (!this.checksum) this.emit(bytes);
      else {
        this.sum();
        this.emit(bytes, this.checksum.take());
      }
    }
    this.at = 0;
    this.summed = 0;
  }

  // Takes the bytes written since the last call into the checksum.
  private sum(): void {
    if (this.at > this.summed) this.checksum!.update(this.buffer.subarray(this.summed, this.at));
    this.summed = this.at;
  }

  private room(bytes: number): void {
    if (this.at + bytes <= this.buffer.length) return;
    this.flush();
    if (bytes > this.buffer.length) this.buffer = new Uint8Array(Math.max(bytes, this.chunkBytes));
  }

  private text(text: string): void {
    // Pieces of at most a quarter of the buffer: their UTF-8 never exceeds 3 bytes a unit.
    const step = Math.max(1, Math.floor(this.chunkBytes / 12));
    for (let start = 0; start < text.length; ) {
      let end = Math.min(text.length, start + step);
      const last = text.charCodeAt(end - 1);
      if (end < text.length && end > start + 1 && last >= 0xd800 && last <= 0xdbff) end -= 1;
      this.room(3 * (end - start));
      const { written } = this.encoder.encodeInto(text.slice(start, end), this.buffer.subarray(this.at));
      this.at += written;
      start = end;
    }
  }

  private rows(part: CellRowsJson): void {
    const texts = new CodeTexts(part.codeTexts, this.encoder);
    const { rowLengths, codes, continuations } = part;
    const walk = { cell: 0, k: 0 };
    const seen = new RowCache(codes);
    for (let r = 0; r < rowLengths.length; r++) {
      const length = rowLengths[r]!;
      const comma = r > 0 || part.leadingComma;
      // A row that fits the buffer is written with its room taken once; a longer one cell by cell.
      const most = 3 + length * texts.longest;
      if (most > this.chunkBytes) {
        this.longRow(comma, length, codes, continuations, texts, walk);
        continue;
      }
      this.room(most);
      const first = walk.cell;
      // Charts repeat rows: a row of the same cells as one written lately is copied from its
      // bytes. A row with a continuation is never the same (its anchors name its own row).
      const plain = walk.k >= continuations.length || continuations[walk.k]! >= first + length;
      const hash = plain ? seen.hash(first, length) : 0;
      const known = plain ? seen.find(first, length, hash) : null;
      if (known !== null) {
        if (comma) this.buffer[this.at++] = COMMA;
        this.buffer.set(known.bytes, this.at);
        if (this.checksum) {
          this.sum();
          this.checksum.repeat(known.kept);
          this.summed += known.bytes.length;
        }
        this.at += known.bytes.length;
        walk.cell += length;
        continue;
      }
      const start = this.at + (comma ? 1 : 0);
      this.at = writeRow(this.buffer, this.at, comma, length, codes, continuations, texts, walk);
      if (plain) {
        const bytes = this.buffer.slice(start, this.at);
        const kept = this.checksum?.keep(bytes);
        seen.keep(first, length, hash, { bytes, kept });
        // The row is taken into the checksum from what was kept of it, not read a second time.
        if (this.checksum) {
          this.at = start;
          this.sum();
          this.checksum.repeat(kept);
          this.at += bytes.length;
          this.summed = this.at;
        }
      }
    }
  }

  private longRow(
    comma: boolean,
    length: number,
    codes: Uint16Array | Uint32Array,
    continuations: Int32Array,
    texts: CodeTexts,
    walk: { cell: number; k: number },
  ): void {
    this.room(2);
    if (comma) this.buffer[this.at++] = COMMA;
    this.buffer[this.at++] = OPEN;
    const end = walk.cell + length;
    for (; walk.cell < end; ) {
      this.room(texts.longest);
      const first = walk.cell === end - length;
      this.at = writeCell(this.buffer, this.at, !first, codes, continuations, texts, walk);
    }
    this.room(1);
    this.buffer[this.at++] = CLOSE;
  }
}

/** A row's bytes as written, and what the checksum kept of them. */
interface WrittenRow {
  bytes: Uint8Array;
  kept: unknown;
}

/** The last few distinct rows written from one part's codes, found by a hash of their codes. */
class RowCache {
  private static readonly SIZE = 16;
  private readonly rows: Array<{ hash: number; first: number; length: number; written: WrittenRow }> = [];
  private next = 0;

  constructor(private readonly codes: Uint16Array | Uint32Array) {}

  hash(first: number, length: number): number {
    const codes = this.codes;
    let hash = length | 0;
    for (let i = first, end = first + length; i < end; i++) hash = (Math.imul(hash, 31) + codes[i]!) | 0;
    return hash;
  }

  /** An earlier row of the same codes, or null. */
  find(first: number, length: number, hash: number): WrittenRow | null {
    const codes = this.codes;
    for (const row of this.rows) {
      if (row.hash !== hash || row.length !== length) continue;
      let i = 0;
      while (i < length && codes[row.first + i] === codes[first + i]) i++;
      if (i === length) return row.written;
    }
    return null;
  }

  keep(first: number, length: number, hash: number, written: WrittenRow): void {
    const row = { hash, first, length, written };
    if (this.rows.length < RowCache.SIZE) this.rows.push(row);
    else this.rows[this.next] = row;
    this.next = (this.next + 1) % RowCache.SIZE;
  }
}

/** The UTF-8 of each code's text, end to end in one array (code i at starts[i]..starts[i+1]). */
class CodeTexts {
  readonly bytes: Uint8Array;
  readonly starts: Uint32Array;
  /** Bytes a cell may take with its comma (a continuation's two numbers at most 11 characters). */
  readonly longest: number;

  constructor(texts: readonly string[], encoder: TextEncoder) {
    const encoded = texts.map((text) => encoder.encode(text));
    this.starts = new Uint32Array(encoded.length + 1);
    let total = 0;
    let longest = 32;
    for (let i = 0; i < encoded.length; i++) {
      this.starts[i] = total;
      total += encoded[i]!.length;
      longest = Math.max(longest, encoded[i]!.length);
    }
    this.starts[encoded.length] = total;
    this.bytes = new Uint8Array(total);
    for (let i = 0; i < encoded.length; i++) this.bytes.set(encoded[i]!, this.starts[i]!);
    this.longest = longest + 1;
  }
}

/** Writes one row `[cell,...]` (with a comma first when `comma`) at `at`, where there is room
 *  for it; answers the end. `walk` is the next cell and the next continuation's place. */
function writeRow(
  out: Uint8Array,
  at: number,
  comma: boolean,
  length: number,
  codes: Uint16Array | Uint32Array,
  continuations: Int32Array,
  texts: CodeTexts,
  walk: { cell: number; k: number },
): number {
  if (comma) out[at++] = COMMA;
  out[at++] = OPEN;
  const { bytes, starts } = texts;
  const first = walk.cell;
  const end = first + length;
  let next = walk.k < continuations.length ? continuations[walk.k]! : -1;
  for (let cell = first; cell < end; cell++) {
    if (cell !== first) out[at++] = COMMA;
    if (cell === next) {
      at = writeContinuation(out, at, continuations[walk.k + 1]!, continuations[walk.k + 2]!);
      walk.k += 3;
      next = walk.k < continuations.length ? continuations[walk.k]! : -1;
    } else {
      const code = codes[cell]!;
      for (let i = starts[code]!, stop = starts[code + 1]!; i < stop; i++) out[at++] = bytes[i]!;
    }
  }
  out[at++] = CLOSE;
  walk.cell = end;
  return at;
}

/** Writes the cell at walk.cell (with a comma first when `comma`); answers the end. */
function writeCell(
  out: Uint8Array,
  at: number,
  comma: boolean,
  codes: Uint16Array | Uint32Array,
  continuations: Int32Array,
  texts: CodeTexts,
  walk: { cell: number; k: number },
): number {
  if (comma) out[at++] = COMMA;
  const cell = walk.cell++;
  if (walk.k < continuations.length && continuations[walk.k] === cell) {
    at = writeContinuation(out, at, continuations[walk.k + 1]!, continuations[walk.k + 2]!);
    walk.k += 3;
    return at;
  }
  const code = codes[cell]!;
  for (let i = texts.starts[code]!, stop = texts.starts[code + 1]!; i < stop; i++) out[at++] = texts.bytes[i]!;
  return at;
}

// {"c":[col,row]}
const CONTINUATION_HEAD = [0x7b, 0x22, 0x63, 0x22, 0x3a, 0x5b];

function writeContinuation(out: Uint8Array, at: number, col: number, row: number): number {
  for (const byte of CONTINUATION_HEAD) out[at++] = byte;
  at = writeInteger(out, at, col);
  out[at++] = COMMA;
  at = writeInteger(out, at, row);
  out[at++] = CLOSE;
  out[at++] = 0x7d;
  return at;
}

function writeInteger(out: Uint8Array, at: number, value: number): number {
  const text = String(value);
  for (let i = 0; i < text.length; i++) out[at++] = text.charCodeAt(i);
  return at;
}

/** The parts as one text, written on the calling thread (small documents and tests). */
export function jsonPartsText(parts: readonly JsonPart[]): string {
  const chunks: string[] = [];
  const decoder = new TextDecoder();
  const writer = new Utf8JsonWriter((bytes) => chunks.push(decoder.decode(bytes, { stream: true })));
  for (const part of parts) writer.write(part);
  writer.flush();
  chunks.push(decoder.decode());
  return chunks.join('');
}
