// writeArchive: streams a collected document into the kept ZIP save worker, keeping at most the
// device class's budget handed over and not yet consumed, and answers the archive, as one
// buffer or as a Blob the worker made. Binary files are transferred; the JSON texts go over as
// UTF-8 slices encoded here (cheaper than posting the text, which is copied on both threads),
// and a chart's rows as its codes, which the worker writes as text, so the page thread never
// writes or copies a whole document, and it yields between slices to keep frames. A large
// document.json is cut into pieces that the piece workers deflate side by side; the save worker
// joins them into the one entry.
import { cellRowRuns, jsonPartSize, type JsonPart } from '../chart-model/api.ts';
import type { PiecePart, SaveReply, WarmWorker, WorkerLink } from '../workers/api.ts';
import type { CollectedDocument, WriteOptions } from './api.ts';
import type { DeflatedPiece, PiecePool } from './piece-pool.ts';
import {
  BUDGET_WAKE_MS,
  CLASS_LIMITS,
  POLL_MS,
  PipelineSignal,
  SLICE_MS,
  StallWatch,
  yieldBehindTasks,
  yieldToPage,
  type PipelineDeps,
} from './pipeline-support.ts';
import { utf8Bytes } from './utf8-bytes.ts';

// UTF-16 code units per message of text: encoding them stays well within a frame.
export const TEXT_SLICE = 256 * 1024;
// A write's first slice of text is smaller, and each after it as large as all text sent before
// it, up to TEXT_SLICE, so that the worker starts deflating almost at once rather than after a
// whole slice has been encoded (the worker's deflate, not the page's encoding, is the longer of
// the two).
export const FIRST_TEXT_SLICE = 16 * 1024;

/** The end of the text slice starting at `start`, never between the halves of a surrogate pair. */
export function textSliceEnd(text: string, start: number, size: number = TEXT_SLICE): number {
  const end = Math.min(text.length, start + size);
  if (end >= text.length || end <= start + 1) return end;
  const last = text.charCodeAt(end - 1);
  return last >= 0xd800 && last <= 0xdbff ? end - 1 : end;
}

// Cells of a chart's rows per PARTS message (a few MB of text for the worker to write).
const CELLS_PER_MESSAGE = 128 * 1024;
// A document.json of at least MIN_PIECES_BYTES of UTF-8 is deflated in pieces, about one per
// piece worker and at most PIECE_BYTES each (fewer pieces mean fewer messages between threads;
// larger ones lose less to the deflate restarting at each). Below it one save worker is as
// fast or faster: a 1 MiB document deflates in tens of milliseconds, which the pieces' extra
// round trips and the other workers' share of a busy machine eat up (bench/document `ways`).
export const PIECE_BYTES = 2 * 1024 * 1024;
const MIN_PIECE_BYTES = 128 * 1024;
export const MIN_PIECES_BYTES = 4 * 1024 * 1024;

export function pieceBytes(total: number, workers: number): number {
  return Math.min(PIECE_BYTES, Math.max(MIN_PIECE_BYTES, Math.ceil(total / workers)));
}

/** The parts cut into pieces of about `bytes` each, one at a time, texts encoded and rows
 *  copied out of the chart's arrays only when their piece is reached (so no step copies a whole
 *  chart or text). */
export function* jsonPieces(parts: readonly JsonPart[], bytes: number): Generator<PiecePart[]> {
  let piece: PiecePart[] = [];
  let room = bytes;
  let any = false;
  // Answers the piece once it is full.
  const put = (part: PiecePart, size: number): PiecePart[] | null => {
    piece.push(part);
    room -= size;
    if (room > 0) return null;
    const full = piece;
    piece = [];
    room = bytes;
    any = true;
    return full;
  };
  for (const part of parts) {
    if (typeof part === 'string') {
      for (let start = 0; start < part.length; ) {
        // At least two units, so that a surrogate pair is never cut.
        const end = textSliceEnd(part, start, Math.max(2, Math.min(room, TEXT_SLICE)));
        const full = put(utf8Bytes(part, start, end), end - start);
        if (full) yield full;
        start = end;
      }
    } else {
      const perCell = jsonPartSize(part) / Math.max(1, part.codes.length);
      for (const run of cellRowRuns(part, Math.max(1, Math.floor(bytes / 8 / perCell)))) {
        const full = put(run, jsonPartSize(run));
        if (full) yield full;
      }
    }
  }
  if (piece.length > 0 || !any) yield piece;
}

/** How the archive is answered: its bytes in one buffer, or a Blob (made by the worker). */
export type ArchiveOutput = 'bytes' | 'blob';
type Archive<Output extends ArchiveOutput> = Output extends 'blob' ? Blob : ArrayBuffer;

export async function writeArchive<Output extends ArchiveOutput>(
  deps: PipelineDeps,
  worker: WarmWorker,
  pieces: PiecePool | null,
  collected: CollectedDocument,
  output: Output,
  options: WriteOptions = {},
): Promise<Archive<Output>> {
  // A background write begins behind the page's queued tasks: the collect before it ran its
  // slices ahead of them, and the write's first slice would otherwise make one block with the
  // collect's last.
  if (options.background) await yieldBehindTasks();
  deps.logger.log('Starting document serialization');
  const profile = deps.profile();
  const level = profile.zipTileCompressionLevel;
  if (!Number.isInteger(level) || level < 0 || level > 9)
    throw new Error(`Invalid zipTileCompressionLevel ${String(level)}`);
  const budget = CLASS_LIMITS[profile.perfDeviceClass].budget;
  const yieldNow = options.background ? yieldBehindTasks : yieldToPage;
  const job = new SaveJob(deps, collected, level, budget, pieces, output, yieldNow);
  return (await worker.run(job)) as Archive<Output>;
}

class SaveJob {
  private readonly signal = new PipelineSignal();
  private readonly stall: StallWatch;
  private readonly now: () => number;
  private archive: Uint8Array | Blob | null = null;
  private readonly totalFiles: number;
  private inFlight = 0;
  private zipBytes = 0;
  private added = 0;
  private final = false;
  private lastProgressLog = 0;
  private lastYield = 0;
  // UTF-16 code units of text sent so far.
  private textSent = 0;

  constructor(
    private readonly deps: PipelineDeps,
    private readonly collected: CollectedDocument,
    private readonly level: number,
    private readonly budget: number,
    private readonly pool: PiecePool | null,
    private readonly output: ArchiveOutput,
    private readonly yieldNow: () => Promise<void>,
  ) {
    this.now = deps.now ?? (() => Date.now());
    this.stall = new StallWatch(
      this.now,
      (phase) => `ZIP worker stopped responding during ${phase}`,
      deps.watchVisibility,
    );
    this.totalFiles = 2 + collected.binaryFiles.length;
  }

  finished(): boolean {
    return this.final;
  }

  onCrash(error: Error): void {
    this.signal.fail(new Error(`ZIP worker crashed: ${error.message}`));
  }

  onMessage(raw: unknown): void {
    try {
      this.take(raw as SaveReply);
    } catch (error) {
      this.signal.fail(error as Error);
    }
  }

  async run(link: WorkerLink): Promise<ArrayBuffer | Blob> {
    try {
      this.stall.heard();
      // The first slice of page work starts now: a small save posts everything in one task.
      this.lastYield = this.now();
      link.post({ type: 'INIT', tileLevel: this.level, output: this.output });
      for (const file of this.collected.binaryFiles) {
        if (!(file.data instanceof ArrayBuffer)) {
          throw new Error(
            `addBufferedFile(${file.filename}): the data must be its whole buffer, which is transferred to the ZIP worker`,
          );
        }
        await this.waitForBudget(file.data.byteLength);
        this.inFlight += file.data.byteLength;
        const kind = file.filename.endsWith('.json') ? 'json' : 'tile';
        link.post({ type: 'ADD', name: file.filename, buffer: file.data, kind }, [file.data]);
        this.added += 1;
        await this.pause();
      }
      await this.addText(link, 'manifest.json', this.collected.manifestJson);
      await this.addParts(link, 'document.json', this.collected.documentParts);
      link.post({ type: 'END' });
      while (!this.final) {
        this.signal.throwIfFailed();
        this.stall.check('finalization');
        await this.signal.wait(POLL_MS);
      }
      this.signal.throwIfFailed();
      return this.answer();
    } finally {
      this.stall.dispose();
    }
  }

  private take(message: SaveReply): void {
    this.stall.heard();
    switch (message.type) {
      case 'CHUNK':
      case 'ARCHIVE_BLOB': {
        if (this.archive !== null) throw new Error('ZIP worker sent its archive twice');
        this.archive = message.type === 'CHUNK' ? message.chunk : message.blob;
        this.zipBytes = message.type === 'CHUNK' ? message.chunk.byteLength : message.blob.size;
        return this.progress('archive');
      }
      case 'CONSUMED': {
        if (!Number.isFinite(message.bytes) || message.bytes < 0) {
          throw new Error(`ZIP worker CONSUMED invariant: invalid bytes ${String(message.bytes)}`);
        }
        this.inFlight -= message.bytes;
        if (this.inFlight < 0)
          throw new Error(`ZIP worker CONSUMED invariant: inFlightBytes underflow (${this.inFlight})`);
        this.signal.wake();
        return this.progress('consumed');
      }
      case 'READY':
      case 'PROGRESS':
      case 'FINALIZING':
        return;
      case 'FINAL':
        this.final = true;
        return this.signal.wake();
      case 'ERROR':
        return this.signal.fail(new Error(message.message || 'zip worker error'));
      default:
        throw new Error(`ZIP worker: unknown message type ${String((message as { type?: unknown }).type)}`);
    }
  }

  private answer(): ArrayBuffer | Blob {
    const archive = this.archive;
    if (archive === null) throw new Error('ZIP worker finished without its archive');
    if (archive instanceof Blob) {
      if (this.output !== 'blob') throw new Error('ZIP worker sent a Blob where its bytes were asked for');
      return archive;
    }
    const whole =
      archive.byteOffset === 0 && archive.byteLength === archive.buffer.byteLength
        ? (archive.buffer as ArrayBuffer)
        : (archive.slice().buffer as ArrayBuffer);
    return this.output === 'blob' ? new Blob([whole], { type: 'application/zip' }) : whole;
  }

  private async addText(link: WorkerLink, name: string, text: string): Promise<void> {
    link.post({ type: 'OPEN', name, kind: 'json' });
    await this.sendText(link, text);
    link.post({ type: 'CLOSE' });
    this.added += 1;
  }

  private async sendText(link: WorkerLink, text: string): Promise<void> {
    for (let start = 0; start < text.length; ) {
      const end = textSliceEnd(text, start, Math.min(TEXT_SLICE, Math.max(FIRST_TEXT_SLICE, this.textSent)));
      this.textSent += end - start;
      const bytes = utf8Bytes(text, start, end);
      await this.waitForBudget(bytes.length);
      this.inFlight += bytes.length;
      link.post({ type: 'CHUNK', buffer: bytes.buffer }, [bytes.buffer]);
      start = end;
      await this.pause();
    }
  }

  private async addParts(link: WorkerLink, name: string, parts: readonly JsonPart[]): Promise<void> {
    let total = 0;
    for (const part of parts) total += jsonPartSize(part);
    if (this.pool !== null && total >= (this.deps.piecesFromBytes ?? MIN_PIECES_BYTES)) {
      return this.addPieces(link, name, jsonPieces(parts, pieceBytes(total, this.pool.workerCount)), this.pool);
    }
    const rows = parts.some((part) => typeof part !== 'string');
    link.post({ type: 'OPEN', name, kind: 'json', rows });
    for (const part of parts) {
      if (typeof part === 'string') {
        await this.sendText(link, part);
        continue;
      }
      for (const run of cellRowRuns(part, CELLS_PER_MESSAGE)) {
        const weight = jsonPartSize(run);
        await this.waitForBudget(weight);
        this.inFlight += weight;
        link.post({ type: 'PARTS', parts: [run], weight }, [run.codes.buffer, run.rowLengths.buffer]);
        await this.pause();
      }
    }
    link.post({ type: 'CLOSE' });
    this.added += 1;
  }

  // The pieces go to the piece workers, at most two per worker at a time, and their deflated
  // bytes to the save worker in order. Each piece is cut when it is sent.
  private async addPieces(
    link: WorkerLink,
    name: string,
    pieces: Iterator<PiecePart[]>,
    pool: PiecePool,
  ): Promise<void> {
    const results: Array<Promise<DeflatedPiece>> = [];
    const most = 2 * pool.workerCount;
    let sent = 0;
    link.post({ type: 'OPEN_DEFLATED', name });
    const forward = async () => {
      const piece = await this.awaitPiece(results[sent]!);
      await this.waitForBudget(piece.buffer.byteLength);
      this.inFlight += piece.buffer.byteLength;
      link.post({ type: 'DEFLATED', buffer: piece.buffer, crc: piece.crc, size: piece.size }, [piece.buffer]);
      sent += 1;
    };
    try {
      for (let next = pieces.next(); !next.done; ) {
        while (results.length - sent >= most) await forward();
        const piece = next.value;
        next = pieces.next();
        const result = pool.deflate(piece, next.done === true);
        result.catch(() => undefined);
        results.push(result);
        await this.pause();
      }
      while (sent < results.length) await forward();
    } catch (error) {
      // A piece may still be running in a worker nobody waits for any more.
      pool.reset();
      throw error;
    }
    link.post({ type: 'CLOSE' });
    this.added += 1;
  }

  private async awaitPiece(result: Promise<DeflatedPiece>): Promise<DeflatedPiece> {
    let piece: DeflatedPiece | null = null;
    let failure: unknown = null;
    const settled = result.then(
      (value) => (piece = value),
      (error: unknown) => (failure = error ?? new Error('zip worker error')),
    );
    while (piece === null && failure === null) {
      this.signal.throwIfFailed();
      this.stall.check('compression');
      await Promise.race([settled, this.signal.wait(POLL_MS)]);
    }
    if (failure !== null) throw failure;
    this.stall.heard();
    return piece!;
  }

  // Yields to the page once this task has run for a slice's time.
  private async pause(): Promise<void> {
    if (this.now() - this.lastYield < SLICE_MS) return;
    await this.yieldNow();
    this.lastYield = this.now();
    this.signal.throwIfFailed();
    this.stall.check('compression');
  }

  private async waitForBudget(bytes: number): Promise<void> {
    while (this.inFlight + bytes > this.budget && !(bytes > this.budget && this.inFlight === 0)) {
      this.signal.throwIfFailed();
      this.stall.check('compression backpressure');
      await this.signal.wait(BUDGET_WAKE_MS);
    }
    this.signal.throwIfFailed();
  }

  private progress(what: string): void {
    if (this.now() - this.lastProgressLog < 1000) return;
    this.lastProgressLog = this.now();
    this.deps.logger.debug(
      `Save pipeline (${what}): inFlightBytes=${this.inFlight} zipBytes=${this.zipBytes} files=${this.added}/${this.totalFiles}`,
    );
  }
}
