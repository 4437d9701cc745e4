// The bottom layer of our PDF files: numbered indirect objects, stream objects, and the whole
// file with its cross-reference table, trailer, information dictionary and identifier. It
// knows nothing of pages or fonts. Objects are kept as byte chunks and only joined once, in
// serialize, so a large document is never one giant string.
import { pdfDocumentId, pdfInfoDictionary, type PdfInfo } from './pdf-values.ts';
import { deflateChunks, type ByteChunks } from './zlib-stream.ts';

export class PdfRef {
  constructor(readonly id: number) {}
  toString(): string {
    return `${this.id} 0 R`;
  }
}

export interface StreamOptions {
  /** Deflate the data (default true); already-compressed data (JPEG) passes false. */
  readonly compress?: boolean;
}

type StreamData = Uint8Array | readonly Uint8Array[];

// "%PDF-1.7", then "%" and four U+00FF characters in UTF-8: binary bytes that tell transfer
// tools the file is not text.
const HEADER = new Uint8Array([
  ...new TextEncoder().encode('%PDF-1.7\n%'),
  0xc3,
  0xbf,
  0xc3,
  0xbf,
  0xc3,
  0xbf,
  0xc3,
  0xbf,
  0x0a,
]);

export class PdfObjectWriter {
  private readonly slots: (readonly Uint8Array[] | undefined)[] = [];
  private readonly encoder = new TextEncoder();

  reserveRef(): PdfRef {
    this.slots.push(undefined);
    return new PdfRef(this.slots.length);
  }

  addObject(body: string): PdfRef {
    const ref = this.reserveRef();
    this.setObject(ref, body);
    return ref;
  }

  addStreamObject(entries: string, data: StreamData, options: StreamOptions = {}): PdfRef {
    const ref = this.reserveRef();
    this.setStreamObject(ref, entries, data, options);
    return ref;
  }

  setObject(ref: PdfRef, body: string): void {
    this.store(ref, [this.encoder.encode(`${ref.id} 0 obj\n${body}\nendobj\n`)]);
  }

  setStreamObject(ref: PdfRef, entries: string, data: StreamData, options: StreamOptions = {}): void {
    const chunks = data instanceof Uint8Array ? [data] : data;
    if (options.compress ?? true) {
      this.setDeflatedStreamObject(ref, entries, deflateChunks(chunks));
      return;
    }
    const length = chunks.reduce((sum, c) => sum + c.length, 0);
    this.writeStream(ref, `<< ${entries} /Length ${length} >>`, chunks);
  }

  /** A stream whose data was already deflated in the zlib format (a streamed page). */
  setDeflatedStreamObject(ref: PdfRef, entries: string, data: ByteChunks): void {
    this.writeStream(ref, `<< ${entries} /Filter /FlateDecode /Length ${data.length} >>`, data.chunks);
  }

  get objectCount(): number {
    return this.slots.length;
  }

  /** The whole file. Fails with a clear message when it cannot be held in memory. */
  serialize(root: PdfRef, info?: PdfInfo): Uint8Array {
    const objects = [...this.slots];
    let infoRef: PdfRef | undefined;
    if (info !== undefined) {
      infoRef = new PdfRef(objects.length + 1);
      objects.push([this.encoder.encode(`${infoRef.id} 0 obj\n${pdfInfoDictionary(info)}\nendobj\n`)]);
    }
    const offsets: number[] = [];
    let offset = HEADER.length;
    for (const object of objects) {
      if (object === undefined) throw new Error('PDF export: attempted to serialize unset PDF object');
      offsets.push(offset);
      for (const chunk of object) offset += chunk.length;
    }
    const id = pdfDocumentId(objects.flatMap((object) => object!));
    const count = objects.length;
    const lines = ['xref', `0 ${count + 1}`, '0000000000 65535 f '];
    for (const at of offsets) lines.push(`${String(at).padStart(10, '0')} 00000 n `);
    lines.push(
      'trailer',
      `<< /Size ${count + 1} /Root ${root}${infoRef ? ` /Info ${infoRef}` : ''} /ID ${id} >>`,
      'startxref',
      String(offset),
      '%%EOF',
    );
    const tail = this.encoder.encode(`${lines.join('\n')}\n`);
    const file = allocate(offset + tail.length);
    file.set(HEADER, 0);
    let at = HEADER.length;
    for (const object of objects) {
      for (const chunk of object!) {
        file.set(chunk, at);
        at += chunk.length;
      }
    }
    file.set(tail, at);
    return file;
  }

  private writeStream(ref: PdfRef, dictionary: string, chunks: readonly Uint8Array[]): void {
    const head = this.encoder.encode(`${ref.id} 0 obj\n${dictionary}\nstream\n`);
    this.store(ref, [head, ...chunks, this.encoder.encode('\nendstream\nendobj\n')]);
  }

  private store(ref: PdfRef, chunks: readonly Uint8Array[]): void {
    if (!(Number.isInteger(ref.id) && ref.id >= 1 && ref.id <= this.slots.length)) {
      throw new Error(`PDF export: object ${ref.id} was never reserved`);
    }
    this.slots[ref.id - 1] = chunks;
  }
}

function allocate(length: number): Uint8Array {
  try {
    return new Uint8Array(length);
  } catch {
    throw new Error(`PDF export: the document is too large to build (${Math.round(length / 1e6)} MB)`);
  }
}
