// The ZIP save worker's work: a streaming archive writer fed whole entries (ADD) or pieces of
// one open entry (OPEN, then CHUNK bytes or TEXT, then CLOSE), posting the archive's bytes as
// they are produced. CONSUMED counts a CHUNK's bytes and a TEXT's UTF-16 code units.
// Messages are handled one at a time in arrival order; a failed one answers ERROR and the
// session goes on with the next.
import { Zip, ZipDeflate } from 'fflate';
import { messageOf, type EntryKind, type Post, type SaveReply, type SaveRequest } from './protocol.ts';

const JSON_LEVEL = 3;
type DeflateLevel = 0 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9;

export class ZipSaveSession {
  private zip: Zip | null = null;
  private tileLevel: DeflateLevel = 3;
  private open: { name: string; entry: ZipDeflate } | null = null;
  private filesAdded = 0;
  private ending = false;
  private readonly encoder = new TextEncoder();
  // Reused for every TEXT: the entry copies what it is given before push returns.
  private textBuffer = new Uint8Array(0);

  constructor(private readonly post: Post<SaveReply>) {}

  handle(message: SaveRequest): void {
    try {
      this.dispatch(message);
    } catch (error) {
      this.post({ type: 'ERROR', message: messageOf(error) });
    }
  }

  private dispatch(message: SaveRequest): void {
    if (message.type === 'INIT') return this.init(message.tileLevel);
    const known = ['ADD', 'OPEN', 'CHUNK', 'TEXT', 'CLOSE', 'END'];
    if (!known.includes((message as { type: string }).type)) return;
    if (!this.zip) throw new Error('zip not initialized');
    switch (message.type) {
      case 'ADD': {
        if (this.open) throw new Error(`zip file already open (${this.open.name})`);
        const entry = this.startEntry(this.zip, message.name, message.kind);
        entry.push(new Uint8Array(message.buffer), true);
        this.completed();
        this.post({ type: 'CONSUMED', bytes: message.buffer.byteLength });
        return this.post({ type: 'PROGRESS', filesAdded: this.filesAdded });
      }
      case 'OPEN':
        if (this.open) throw new Error(`zip file already open (${this.open.name})`);
        this.open = { name: message.name, entry: this.startEntry(this.zip, message.name, message.kind) };
        return;
      case 'CHUNK':
        if (!this.open) throw new Error('CHUNK without OPEN');
        this.open.entry.push(new Uint8Array(message.buffer), false);
        return this.post({ type: 'CONSUMED', bytes: message.buffer.byteLength });
      case 'TEXT':
        if (!this.open) throw new Error('TEXT without OPEN');
        this.open.entry.push(this.encode(message.text), false);
        return this.post({ type: 'CONSUMED', bytes: message.text.length });
      case 'CLOSE':
        if (!this.open) throw new Error('CLOSE without OPEN');
        this.open.entry.push(new Uint8Array(0), true);
        this.open = null;
        this.completed();
        return this.post({ type: 'PROGRESS', filesAdded: this.filesAdded });
      case 'END':
        if (this.open) throw new Error(`END received while file open (${this.open.name})`);
        this.post({ type: 'FINALIZING' });
        this.ending = true;
        this.zip.end();
        return;
    }
  }

  private init(tileLevel: number | undefined): void {
    if (this.zip) throw new Error('zip already initialized');
    const level = tileLevel ?? 3;
    if (!Number.isInteger(level) || level < 0 || level > 9) throw new Error(`invalid tileLevel ${String(level)}`);
    this.tileLevel = level as DeflateLevel;
    this.filesAdded = 0;
    this.zip = new Zip((error, chunk, final) => {
      if (error) return this.post({ type: 'ERROR', message: messageOf(error) });
      if (chunk.length > 0) {
        const own = chunk.byteOffset === 0 && chunk.byteLength === chunk.buffer.byteLength ? chunk : chunk.slice();
        this.post({ type: 'CHUNK', chunk: own }, [own.buffer]);
      }
      if (final && this.ending) this.post({ type: 'FINAL' });
    });
    this.post({ type: 'READY' });
  }

  private startEntry(zip: Zip, name: string, kind: EntryKind): ZipDeflate {
    const entry = new ZipDeflate(name, { level: kind === 'json' ? JSON_LEVEL : this.tileLevel });
    entry.mtime = new Date();
    zip.add(entry);
    return entry;
  }

  // encodeInto a kept buffer: several times faster than encode, which makes a new buffer and
  // an intermediate copy for each text.
  private encode(text: string): Uint8Array {
    const most = text.length * 3;
    if (this.textBuffer.length < most) this.textBuffer = new Uint8Array(most);
    const { written } = this.encoder.encodeInto(text, this.textBuffer);
    return this.textBuffer.subarray(0, written);
  }

  private completed(): void {
    this.filesAdded += 1;
  }
}
