// The ZIP save worker's work: a streaming archive writer fed whole entries (ADD) or pieces of
// one open entry (OPEN, then CHUNK bytes, then CLOSE). CONSUMED counts a CHUNK's bytes. The
// archive is gathered here and handed over once, at the end: as one transferred buffer (CHUNK),
// or as a Blob made here (ARCHIVE_BLOB) when INIT asks for one, since making a Blob of a few
// MB blocks its thread for tens of milliseconds and the page thread should not pay that. An
// archive of at most PAGE_BLOB_BYTES (a document of a MiB or two) goes back as its bytes even
// then: the page makes the Blob of one buffer that size in about a millisecond, where a Blob
// made here of the writer's many pieces costs this thread several (bench/document/blob.ts).
// Entries are deflated by the WebAssembly deflate (raw-deflate.ts); fflate lays out the archive.
// PARTS writes JSON parts (rows from a chart's codes included) into the open entry; an entry
// opened for rows has its CHUNKs summed here as well, so that its deflate sums nothing (the
// module's own CRC costs about as much as its deflate, the rows' next to nothing). An entry
// opened with OPEN_DEFLATED takes pieces deflated elsewhere (see json-piece.ts) and joins their
// CRCs. Messages are handled one at a time in arrival order; a failed one answers ERROR and the
// session goes on with the next.
import { Zip, type AsyncFlateStreamHandler, type ZipInputFile } from 'fflate';
import { crc32Combine, crc32Of } from './crc32.ts';
import { JSON_LEVEL, servePiece, writeJsonParts } from './json-piece.ts';
import { RawDeflater, deflateFlag, type DeflateLevel } from './raw-deflate.ts';
import { sessionPerJob } from './worker-sessions.ts';
import { messageOf, type EntryKind, type Post, type SaveReply, type SaveRequest } from './protocol.ts';

/** An entry whose data arrives deflated, in order; sizes and CRC go in its data descriptor. */
class DeflatedEntry implements ZipInputFile {
  size = 0;
  crc = 0;
  readonly compression = 8;
  readonly mtime = new Date();
  ondata?: AsyncFlateStreamHandler;
  constructor(
    readonly filename: string,
    readonly flag: number,
  ) {}

  /** Deflated bytes of `size` bytes whose CRC is `crc` (a piece deflated elsewhere). */
  push(deflated: Uint8Array<ArrayBuffer>, crc: number, size: number): void {
    this.crc = this.size === 0 ? crc >>> 0 : crc32Combine(this.crc, crc, size);
    this.size += size;
    if (this.size > 0xffffffff) throw new Error(`${this.filename} is larger than a ZIP entry holds`);
    if (deflated.length > 0) this.ondata!(null, deflated, false);
  }

  end(): void {
    this.ondata!(null, new Uint8Array(0), true);
  }
}

/** An entry deflated here as its bytes arrive. */
class DeflatingEntry {
  private readonly deflater: RawDeflater;

  constructor(
    private readonly entry: DeflatedEntry,
    level: DeflateLevel,
  ) {
    this.deflater = new RawDeflater(level, (deflated) => entry.ondata!(null, deflated, false));
  }

  get name(): string {
    return this.entry.filename;
  }

  push(bytes: Uint8Array, crc?: number): void {
    this.deflater.push(bytes, crc);
  }

  /** False once the deflater sums the entry's bytes itself, so pushes need bring no CRC. */
  takesCrc(): boolean {
    return this.deflater.usesGivenCrc() !== false;
  }

  close(): void {
    this.deflater.finish();
    this.entry.crc = this.deflater.crcValue();
    this.entry.size = this.deflater.size;
    this.entry.end();
  }

  dispose(): void {
    this.deflater.dispose();
  }
}

/** The largest archive answered as bytes when a Blob is asked for. */
export const PAGE_BLOB_BYTES = 256 * 1024;

export class ZipSaveSession {
  private zip: Zip | null = null;
  private tileLevel: DeflateLevel = 3;
  private open: DeflatingEntry | null = null;
  // Whether the open entry's chunks come with their CRCs (rows follow).
  private openSumsChunks = false;
  private openDeflated: DeflatedEntry | null = null;
  private filesAdded = 0;
  private ending = false;
  private asBlob = false;
  // The archive's bytes so far.
  private output: Uint8Array<ArrayBuffer>[] = [];

  constructor(private readonly post: Post<SaveReply>) {}

  handle(message: SaveRequest): void {
    try {
      this.dispatch(message);
    } catch (error) {
      this.post({ type: 'ERROR', message: messageOf(error) });
    }
  }

  private dispatch(message: SaveRequest): void {
    if (message.type === 'INIT') return this.init(message.tileLevel, message.output === 'blob');
    const known = ['ADD', 'OPEN', 'CHUNK', 'PARTS', 'OPEN_DEFLATED', 'DEFLATED', 'CLOSE', 'END'];
    if (!known.includes((message as { type: string }).type)) return;
    if (!this.zip) throw new Error('zip not initialized');
    switch (message.type) {
      case 'ADD': {
        this.requireNoneOpen();
        const entry = this.startEntry(this.zip, message.name, message.kind);
        entry.push(new Uint8Array(message.buffer));
        entry.close();
        this.completed();
        this.post({ type: 'CONSUMED', bytes: message.buffer.byteLength });
        return this.post({ type: 'PROGRESS', filesAdded: this.filesAdded });
      }
      case 'OPEN':
        this.requireNoneOpen();
        this.open = this.startEntry(this.zip, message.name, message.kind);
        this.openSumsChunks = message.rows === true;
        return;
      case 'CHUNK':
        if (!this.open) throw new Error('CHUNK without OPEN');
        const bytes = new Uint8Array(message.buffer);
        this.open.push(bytes, this.openSumsChunks ? crc32Of(bytes) : undefined);
        return this.post({ type: 'CONSUMED', bytes: message.buffer.byteLength });
      case 'PARTS': {
        const open = this.open;
        if (!open) throw new Error('PARTS without OPEN');
        writeJsonParts(message.parts, (bytes, crc) => open.push(bytes, crc), message.weight, open.takesCrc());
        return this.post({ type: 'CONSUMED', bytes: message.weight });
      }
      case 'OPEN_DEFLATED': {
        this.requireNoneOpen();
        const entry = new DeflatedEntry(message.name, deflateFlag(JSON_LEVEL));
        this.zip.add(entry);
        this.openDeflated = entry;
        return;
      }
      case 'DEFLATED':
        if (!this.openDeflated) throw new Error('DEFLATED without OPEN_DEFLATED');
        this.openDeflated.push(new Uint8Array(message.buffer), message.crc, message.size);
        return this.post({ type: 'CONSUMED', bytes: message.buffer.byteLength });
      case 'CLOSE':
        if (this.openDeflated) {
          this.openDeflated.end();
          this.openDeflated = null;
          this.completed();
          return this.post({ type: 'PROGRESS', filesAdded: this.filesAdded });
        }
        if (!this.open) throw new Error('CLOSE without OPEN');
        const open = this.open;
        this.open = null;
        open.close();
        this.completed();
        return this.post({ type: 'PROGRESS', filesAdded: this.filesAdded });
      case 'END':
        if (this.open || this.openDeflated) {
          throw new Error(`END received while file open (${this.open?.name ?? this.openDeflated?.filename})`);
        }
        this.post({ type: 'FINALIZING' });
        this.ending = true;
        this.zip.end();
        return;
    }
  }

  private requireNoneOpen(): void {
    const name = this.open?.name ?? this.openDeflated?.filename;
    if (name !== undefined) throw new Error(`zip file already open (${name})`);
  }

  private init(tileLevel: number | undefined, asBlob: boolean): void {
    if (this.zip) throw new Error('zip already initialized');
    const level = tileLevel ?? 3;
    if (!Number.isInteger(level) || level < 0 || level > 9) throw new Error(`invalid tileLevel ${String(level)}`);
    this.tileLevel = level as DeflateLevel;
    this.asBlob = asBlob;
    this.filesAdded = 0;
    this.zip = new Zip((error, chunk, final) => {
      if (error) return this.post({ type: 'ERROR', message: messageOf(error) });
      if (chunk.length > 0) this.output.push(chunk);
      if (final && this.ending) {
        this.postOutput();
        this.post({ type: 'FINAL' });
      }
    });
    this.post({ type: 'READY' });
  }

  private startEntry(zip: Zip, name: string, kind: EntryKind): DeflatingEntry {
    const level = kind === 'json' ? JSON_LEVEL : this.tileLevel;
    const entry = new DeflatedEntry(name, deflateFlag(level));
    zip.add(entry);
    return new DeflatingEntry(entry, level);
  }

  // The whole archive in one message.
  private postOutput(): void {
    const chunks = this.output;
    this.output = [];
    const size = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
    if (this.asBlob && size > PAGE_BLOB_BYTES) {
      return this.post({ type: 'ARCHIVE_BLOB', blob: new Blob(chunks, { type: 'application/zip' }) });
    }
    const only = chunks.length === 1 ? chunks[0]! : null;
    let out: Uint8Array<ArrayBuffer>;
    if (only && only.byteOffset === 0 && only.byteLength === only.buffer.byteLength) out = only;
    else {
      out = new Uint8Array(size);
      let at = 0;
      for (const chunk of chunks) {
        out.set(chunk, at);
        at += chunk.length;
      }
    }
    this.post({ type: 'CHUNK', chunk: out }, [out.buffer]);
  }

  private completed(): void {
    this.filesAdded += 1;
  }
}

/** How a save worker takes its messages: a fresh session for each archive (INIT), and PIECE
 *  requests of a large entry answered apart from any archive. */
export function saveWorkerMessages(post: Post<SaveReply>): (message: SaveRequest) => void {
  const handle = sessionPerJob<SaveRequest>('INIT', () => new ZipSaveSession(post));
  return (message) => {
    if (message?.type === 'PIECE') servePiece(message, post);
    else handle(message);
  };
}
