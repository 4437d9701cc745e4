// The save workers that deflate pieces of a large entry side by side: kept between saves,
// started on first use, each taking one piece at a time. A piece that fails (an error, a crash)
// rejects and has its worker replaced; reset() replaces them all, for a save that gave up on a
// piece still running.
import type { PiecePart, SaveReply, WarmWorker } from '../workers/api.ts';

export interface DeflatedPiece {
  buffer: ArrayBuffer;
  crc: number;
  size: number;
}

export class PiecePool {
  private workers: WarmWorker[] = [];
  private queued: number[] = [];

  constructor(
    private readonly size: number,
    private readonly makeWorker: (index: number) => WarmWorker,
  ) {}

  get workerCount(): number {
    return this.size;
  }

  /** Deflates the parts as a piece of one entry (`last` ends the deflate stream). */
  deflate(parts: PiecePart[], last: boolean): Promise<DeflatedPiece> {
    if (this.workers.length === 0) {
      this.workers = Array.from({ length: this.size }, (_, index) => this.makeWorker(index));
      this.queued = this.workers.map(() => 0);
    }
    let index = 0;
    for (let i = 1; i < this.queued.length; i++) if (this.queued[i]! < this.queued[index]!) index = i;
    const worker = this.workers[index]!;
    const queued = this.queued;
    queued[index]! += 1;
    return worker.run(new PieceJob(parts, last)).finally(() => {
      queued[index]! -= 1;
    });
  }

  reset(): void {
    for (const worker of this.workers) worker.dispose();
    this.workers = [];
    this.queued = [];
  }
}

class PieceJob {
  private done = false;
  private settle: { resolve(piece: DeflatedPiece): void; reject(error: Error): void } | null = null;
  private early: { piece?: DeflatedPiece; error?: Error } | null = null;

  constructor(
    private readonly parts: PiecePart[],
    private readonly last: boolean,
  ) {}

  finished(): boolean {
    return this.done;
  }

  onCrash(error: Error): void {
    this.finish({ error: new Error(`ZIP worker crashed: ${error.message}`) });
  }

  onMessage(raw: unknown): void {
    const message = raw as SaveReply;
    if (message.type === 'PIECE') {
      this.done = true;
      this.finish({ piece: { buffer: message.buffer, crc: message.crc, size: message.size } });
    } else if (message.type === 'ERROR') {
      this.finish({ error: new Error(message.message || 'zip worker error') });
    }
  }

  run(link: { post(message: unknown, transfer?: Transferable[]): void }): Promise<DeflatedPiece> {
    const transfer: Transferable[] = [];
    for (const part of this.parts) {
      if (part instanceof Uint8Array) transfer.push(part.buffer);
      else if (typeof part !== 'string')
        transfer.push(part.codes.buffer, part.rowLengths.buffer, part.continuations.buffer);
    }
    return new Promise((resolve, reject) => {
      this.settle = { resolve, reject };
      if (this.early) return this.finish(this.early);
      link.post({ type: 'PIECE', parts: this.parts, last: this.last }, transfer);
    });
  }

  private finish(outcome: { piece?: DeflatedPiece; error?: Error }): void {
    if (!this.settle) {
      this.early ??= outcome;
      return;
    }
    if (outcome.piece) this.settle.resolve(outcome.piece);
    else this.settle.reject(outcome.error ?? new Error('zip worker error'));
    this.settle = null;
  }
}
