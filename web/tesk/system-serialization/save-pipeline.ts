// writeArchive: streams a collected document into the kept ZIP save worker, keeping at most the
// device class's budget handed over and not yet consumed, and answers the archive. Binary files
// are transferred; the JSON texts go over as slices of text that the worker encodes, so the page
// thread never encodes or copies a whole document, and it yields between slices to keep frames.
import type { SaveReply, WarmWorker, WorkerLink } from '../workers/api.ts';
import type { CollectedDocument } from './api.ts';
import {
  BUDGET_WAKE_MS,
  CLASS_LIMITS,
  POLL_MS,
  PipelineSignal,
  SLICE_MS,
  StallWatch,
  yieldToPage,
  type PipelineDeps,
} from './pipeline-support.ts';

// UTF-16 code units per TEXT message: its copy into the message stays well within a frame.
export const TEXT_SLICE = 128 * 1024;

/** The end of the text slice starting at `start`, never between the halves of a surrogate pair. */
export function textSliceEnd(text: string, start: number, size: number = TEXT_SLICE): number {
  const end = Math.min(text.length, start + size);
  if (end >= text.length || end <= start + 1) return end;
  const last = text.charCodeAt(end - 1);
  return last >= 0xd800 && last <= 0xdbff ? end - 1 : end;
}

export function writeArchive(deps: PipelineDeps, worker: WarmWorker, collected: CollectedDocument): Promise<Blob> {
  deps.logger.log('Starting document serialization');
  const profile = deps.profile();
  const level = profile.zipTileCompressionLevel;
  if (!Number.isInteger(level) || level < 0 || level > 9)
    return Promise.reject(new Error(`Invalid zipTileCompressionLevel ${String(level)}`));
  return worker.run(new SaveJob(deps, collected, level, CLASS_LIMITS[profile.perfDeviceClass].budget));
}

class SaveJob {
  private readonly signal = new PipelineSignal();
  private readonly stall: StallWatch;
  private readonly now: () => number;
  private readonly chunks: Uint8Array[] = [];
  private readonly totalFiles: number;
  private inFlight = 0;
  private zipBytes = 0;
  private added = 0;
  private final = false;
  private lastProgressLog = 0;
  private lastYield = 0;

  constructor(
    private readonly deps: PipelineDeps,
    private readonly collected: CollectedDocument,
    private readonly level: number,
    private readonly budget: number,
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

  async run(link: WorkerLink): Promise<Blob> {
    try {
      this.stall.heard();
      link.post({ type: 'INIT', tileLevel: this.level });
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
      await this.addText(link, 'document.json', this.collected.documentJson);
      link.post({ type: 'END' });
      while (!this.final) {
        this.signal.throwIfFailed();
        this.stall.check('finalization');
        await this.signal.wait(POLL_MS);
      }
      this.signal.throwIfFailed();
      return new Blob(this.chunks as BlobPart[], { type: 'application/zip' });
    } finally {
      this.stall.dispose();
    }
  }

  private take(message: SaveReply): void {
    this.stall.heard();
    switch (message.type) {
      case 'CHUNK':
        this.chunks.push(message.chunk);
        this.zipBytes += message.chunk.byteLength;
        return this.progress('chunk');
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

  private async addText(link: WorkerLink, name: string, text: string): Promise<void> {
    link.post({ type: 'OPEN', name, kind: 'json' });
    for (let start = 0; start < text.length; ) {
      const end = textSliceEnd(text, start);
      await this.waitForBudget(end - start);
      this.inFlight += end - start;
      link.post({ type: 'TEXT', text: text.slice(start, end) });
      start = end;
      await this.pause();
    }
    link.post({ type: 'CLOSE' });
    this.added += 1;
  }

  // Yields to the page once this task has run for a slice's time.
  private async pause(): Promise<void> {
    if (this.now() - this.lastYield < SLICE_MS) return;
    await yieldToPage();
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
