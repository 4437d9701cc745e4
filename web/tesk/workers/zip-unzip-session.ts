// The unzip worker's work: takes the archive's bytes as CHUNKs, and after END reads it through
// its central directory (whose checks run here, off the page thread) and delivers, in this
// order, whether binary entries exist, manifest.json, document.json, the tile entries
// ("t_*.bin") and the plug-in files ("plugins/..."), each binary one only while fewer than
// maxInFlight deliveries await the page's ACK. A documentOnly session stops after the two JSON
// entries; with captureSection it reads that section of document.json into a chart capture
// (chart-section-capture.ts) and sends it as CHART before the document's text. The archive is
// capped at 512 MiB and every entry at 256 MiB unpacked; the two JSON entries are bounded in
// what they would parse into (document-bounds.ts) as they unpack, document.json's sections that
// the page does not read (those outside readSections) all together.
import { ChartFileError, findMemberSpan } from '../chart-model/api.ts';
import { captureBuffers, captureChartData, captureChartSection } from './chart-section-capture.ts';
import { CHART_FILE_BOUNDS, MANIFEST_JSON_BOUNDS, documentJsonBounds } from './document-bounds.ts';
import { JsonBoundsScanner } from './json-bounds.ts';
import { MAX_ARCHIVE_BYTES, MAX_ENTRY_BYTES, archiveTooLarge } from './limits.ts';
import { refusalOf } from './refusals.ts';
import { readPlainChart } from './plain-chart-read.ts';
import { messageOf, type JsonEntryName, type Post, type UnzipReply, type UnzipRequest } from './protocol.ts';
import { readCentralDirectory, readEntry, type ZipEntryInfo } from './zip-reader.ts';

const utf8 = new TextDecoder('utf-8', { fatal: true });

function entryText(name: JsonEntryName, data: Uint8Array): string {
  try {
    return utf8.decode(data);
  } catch {
    throw new Error(`[system-serialization] Invalid ${name}: not UTF-8 text`);
  }
}
// How often a long inflate tells the page it is still working.
const KEEP_ALIVE_MS = 1000;

/** document.json with the data of every section not in `read` written as null (a section
 *  whose data cannot be found with certainty is left as it is). */
function withoutData(text: string, sections: readonly string[], read: ReadonlySet<string>): string {
  let out = text;
  for (const section of new Set(sections)) {
    if (read.has(section)) continue;
    const span = findMemberSpan(out, [section, 'data']);
    if (span === undefined || out.slice(span.start, span.end) === 'null') continue;
    out = `${out.slice(0, span.start)}null${out.slice(span.end)}`;
  }
  return out;
}

export interface UnzipLimits {
  archiveBytes: number;
  entryBytes: number;
}

const DEFAULT_LIMITS: UnzipLimits = { archiveBytes: MAX_ARCHIVE_BYTES, entryBytes: MAX_ENTRY_BYTES };

export class ZipUnzipSession {
  private opened = false;
  private ended = false;
  private maxInFlight = 0;
  private documentOnly = false;
  private captureSection: string | null = null;
  // A plain chart file's bounds, checked as each chunk arrives; null for an archive.
  private plainChart: JsonBoundsScanner | null = null;
  private manifestText: string | null = null;
  private readSections: ReadonlySet<string> | null = null;
  private documentSections: readonly string[] = [];
  private readonly input: Uint8Array[] = [];
  private inputBytes = 0;
  private archive: Uint8Array | null = null;
  private json = new Map<JsonEntryName, ZipEntryInfo>();
  private readonly tiles: ZipEntryInfo[] = [];
  private readonly files: ZipEntryInfo[] = [];
  private jsonDelivered: JsonEntryName[] = [];
  private totalFiles = 0;
  private unacknowledged = 0;
  private filesProcessed = 0;
  private done = false;
  private failed = false;

  constructor(
    private readonly post: Post<UnzipReply>,
    private readonly limits: UnzipLimits = DEFAULT_LIMITS,
  ) {}

  handle(message: UnzipRequest): void {
    if (this.failed) return;
    try {
      this.dispatch(message);
      this.deliver();
    } catch (error) {
      // A chart's refusal keeps its kind (a newer version is told apart), and a refusal for size
      // its code and values (the page tells the user why).
      const chartError = error instanceof ChartFileError ? { chartError: error.kind } : {};
      const refusal = refusalOf(error);
      this.post({ type: 'ERROR', message: messageOf(error), ...chartError, ...(refusal ? { refusal } : {}) });
    }
  }

  private dispatch(message: UnzipRequest): void {
    switch (message.type) {
      case 'OPEN':
        if (this.opened) throw new Error('zip already opened');
        if (!Number.isInteger(message.maxInFlight) || message.maxInFlight <= 0) {
          throw new Error(`OPEN invariant: invalid maxInFlight ${String(message.maxInFlight)}`);
        }
        this.opened = true;
        this.maxInFlight = message.maxInFlight;
        this.documentOnly = message.documentOnly === true;
        this.captureSection = typeof message.captureSection === 'string' ? message.captureSection : null;
        if (message.plainChart === true) this.plainChart = new JsonBoundsScanner(CHART_FILE_BOUNDS);
        if (Array.isArray(message.readSections)) this.readSections = new Set(message.readSections);
        return this.post({ type: 'READY' });
      case 'CHUNK':
        if (!this.opened) throw new Error('zip not opened');
        if (this.ended) throw new Error('CHUNK after END');
        return this.chunk(message.buffer, message.offset, message.length);
      case 'END':
        if (!this.opened) throw new Error('zip not opened');
        if (this.ended) throw new Error('END already received');
        this.ended = true;
        return this.plainChart === null ? this.read() : this.readPlainChart();
      case 'ACK':
        if (this.unacknowledged === 0) throw new Error('ACK without an outstanding binary delivery');
        this.unacknowledged -= 1;
        this.filesProcessed += 1;
        if (this.totalFiles > 0) {
          this.post({ type: 'PROGRESS', filesProcessed: this.filesProcessed, totalFiles: this.totalFiles });
        }
        return;
      default:
        throw new Error('Unsupported message');
    }
  }

  private chunk(buffer: ArrayBuffer, offset: number, length: number): void {
    if (!Number.isInteger(offset) || offset < 0) throw new Error(`CHUNK invariant: invalid offset ${String(offset)}`);
    if (!Number.isInteger(length) || length < 0) throw new Error(`CHUNK invariant: invalid length ${String(length)}`);
    if (offset + length > buffer.byteLength) {
      throw new Error(`CHUNK invariant: offset+length exceeds buffer (${offset}+${length} > ${buffer.byteLength})`);
    }
    if (this.inputBytes + length > this.limits.archiveBytes) {
      this.failed = true;
      this.input.length = 0;
      throw archiveTooLarge();
    }
    const piece = new Uint8Array(buffer, offset, length);
    if (this.plainChart !== null) {
      try {
        this.plainChart.push(piece);
      } catch (error) {
        this.failed = true;
        this.input.length = 0;
        throw error;
      }
    }
    this.input.push(piece);
    this.inputBytes += length;
    this.post({ type: 'INPUT_CONSUMED', bytes: length });
  }

  private read(): void {
    const archive = this.joinInput();
    this.archive = archive;
    for (const entry of readCentralDirectory(archive)) {
      const name = entry.name;
      if (name.endsWith('/')) continue;
      if (name === 'manifest.json' || name === 'document.json') this.json.set(name, entry);
      else if (name.startsWith('t_') && name.endsWith('.bin')) this.tiles.push(entry);
      else if (name.startsWith('plugins/')) this.files.push(entry);
      else continue;
      if (name !== 'manifest.json' && name !== 'document.json') this.totalFiles += 1;
    }
    if (!this.json.has('manifest.json') || !this.json.has('document.json')) {
      this.failed = true;
      throw new Error('Missing JSON entries');
    }
    this.post({ type: 'DIRECTORY', binaryEntries: this.totalFiles > 0 });
    if (this.documentOnly) {
      this.tiles.length = 0;
      this.files.length = 0;
    }
  }

  private readPlainChart(): void {
    const bytes = this.joinInput();
    this.done = true;
    const read = readPlainChart(bytes);
    if (!read.ok) {
      this.failed = true;
      return this.post({ type: 'ERROR', message: read.message, chartError: read.kind });
    }
    this.post(
      { type: 'PLAIN_CHART', capture: read.capture, record: read.record, warnings: read.warnings },
      read.capture === null ? [] : captureBuffers(read.capture),
    );
    this.post({ type: 'DONE' });
  }

  private joinInput(): Uint8Array {
    const joined = new Uint8Array(this.inputBytes);
    let at = 0;
    for (const piece of this.input) {
      joined.set(piece, at);
      at += piece.length;
    }
    this.input.length = 0;
    return joined;
  }

  private deliver(): void {
    try {
      this.deliverNext();
    } catch (error) {
      this.failed = true;
      this.archive = null;
      throw error;
    }
  }

  // A large entry inflates for seconds on a busy machine: progress notes sent while it runs keep
  // the page from taking the worker for stalled.
  private lastKeepAlive = 0;
  private readonly keepAlive = (): void => {
    const now = Date.now();
    if (now - this.lastKeepAlive < KEEP_ALIVE_MS) return;
    this.lastKeepAlive = now;
    this.post({ type: 'PROGRESS', filesProcessed: this.filesProcessed, totalFiles: this.totalFiles });
  };

  /** An entry's text as the page gets it: document.json without the captured section's data,
   *  the capture sent ahead of it. The walk that bounded the entry says where that data lies. */
  private jsonText(name: JsonEntryName, data: Uint8Array, walked: JsonBoundsScanner): string {
    if (name === 'manifest.json') return (this.manifestText = entryText(name, data));
    const read = this.readSections;
    const unread = read !== null && this.documentSections.some((section) => !read.has(section));
    const span = this.captureSection === null || unread ? undefined : walked.dataSpan(this.captureSection);
    if (span !== undefined) {
      // Decoded in three parts, each starting at a delimiter, so that no character is cut.
      const before = entryText(name, data.subarray(0, span.start));
      const dataText = entryText(name, data.subarray(span.start, span.end));
      const after = entryText(name, data.subarray(span.end));
      this.post({ type: 'PROGRESS', filesProcessed: this.filesProcessed, totalFiles: this.totalFiles });
      const captured = captureChartData(dataText, `${before}null${after}`, this.manifestText ?? undefined);
      return this.captured(captured) ?? before + dataText + after;
    }
    const decoded = entryText(name, data);
    // Sections no provider on the page reads are handed to nobody: their data is not sent to
    // be parsed there.
    const text = read === null ? decoded : withoutData(decoded, this.documentSections, read);
    if (this.captureSection === null) return text;
    this.post({ type: 'PROGRESS', filesProcessed: this.filesProcessed, totalFiles: this.totalFiles });
    return this.captured(captureChartSection(text, this.captureSection, this.manifestText ?? undefined)) ?? text;
  }

  /** Sends a capture ahead of the document and answers the document's text without the
   *  section's data, or null without a capture. */
  private captured(captured: ReturnType<typeof captureChartData>): string | null {
    if (captured === null) return null;
    if ('refusal' in captured) {
      // Refused here, as the page would refuse it, without the page parsing the document.
      throw captured.refusal;
    }
    this.post(
      { type: 'CHART', name: this.captureSection!, capture: captured.capture },
      captureBuffers(captured.capture),
    );
    return captured.documentJson;
  }

  private deliverNext(): void {
    const archive = this.archive;
    if (!archive || this.done) return;
    this.lastKeepAlive = Date.now();
    for (const name of ['manifest.json', 'document.json'] as const) {
      if (this.jsonDelivered.includes(name)) continue;
      const entry = this.json.get(name)!;
      this.jsonDelivered.push(name);
      // Bounded as it unpacks: a text that would parse into more than any document holds
      // stops here, before the rest inflates and before anything parses it.
      const scanner = new JsonBoundsScanner(
        name === 'document.json' ? documentJsonBounds(this.readSections) : MANIFEST_JSON_BOUNDS,
      );
      const bytes = readEntry(archive, entry, this.limits.entryBytes, this.keepAlive, (piece) => scanner.push(piece));
      if (name === 'document.json') this.documentSections = scanner.sectionNames;
      this.post({ type: 'JSON', name, json: this.jsonText(name, bytes, scanner) });
    }
    while (this.unacknowledged < this.maxInFlight) {
      const tile = this.tiles.shift();
      const entry = tile ?? this.files.shift();
      if (!entry) break;
      const bytes = readEntry(archive, entry, this.limits.entryBytes, this.keepAlive);
      this.unacknowledged += 1;
      this.post({ type: tile ? 'TILE' : 'FILE', name: entry.name, buffer: bytes.buffer as ArrayBuffer }, [
        bytes.buffer,
      ]);
    }
    if (this.tiles.length === 0 && this.files.length === 0) {
      this.done = true;
      this.archive = null;
      this.post({ type: 'DONE' });
    }
  }
}
