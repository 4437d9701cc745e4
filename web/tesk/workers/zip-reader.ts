// Reads a whole ZIP archive held in memory through its central directory (never by scanning
// local headers, whose data-descriptor entries cannot be delimited reliably). Stored and
// deflated entries only. The directory is checked before anything unpacks: the number of
// entries, the sum of their declared sizes and its ratio to the file's size. Every entry then
// unpacks with a cap at its declared size (a directory that lies is caught at the first byte
// past it, not after inflating a slab) and is checked against its CRC. Any thread; the unzip
// worker uses it (its inflate is a WebAssembly module's, raw-inflate.ts).
import { Crc32 } from './crc32.ts';
import { InflateError, RawInflater } from './raw-inflate.ts';
import {
  MAX_ARCHIVE_ENTRIES,
  MAX_ENTRY_BYTES,
  MAX_TOTAL_UNPACKED_BYTES,
  MAX_UNPACK_RATIO,
  UNPACK_RATIO_FLOOR_BYTES,
  entryTooLarge,
  ratioTooHigh,
  tooManyEntries,
  totalTooLarge,
} from './limits.ts';

export interface ZipEntryInfo {
  name: string;
  method: number;
  compressedSize: number;
  uncompressedSize: number;
  crc: number;
  localHeaderOffset: number;
}

const EOCD_SIGNATURE = 0x06054b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;
const EOCD_MIN = 22;
const INFLATE_SLICE = 64 * 1024;
const MIN_INFLATE_SLICE = 1024;
// Deflate packs at most about 1032 bytes into one, so a slice of cap/1024 compressed bytes
// cannot unpack to much past the cap before the check sees it: a lying directory costs
// little memory however far the entry's real data would go.
const DEFLATE_MAX_RATIO = 1024;

function inflateSlice(cap: number): number {
  return Math.min(INFLATE_SLICE, Math.max(MIN_INFLATE_SLICE, Math.ceil(cap / DEFLATE_MAX_RATIO)));
}

class ZipFormatError extends Error {}

function fail(message: string): never {
  throw new ZipFormatError(message);
}

function view(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

const utf8 = new TextDecoder('utf-8');
// Names without the UTF-8 flag are code page 437 in the standard; the printable ASCII subset is
// all a document uses, so both decode the same way there.
const latin1 = new TextDecoder('latin1');

function findEndRecord(bytes: Uint8Array, data: DataView): number {
  const lowest = Math.max(0, bytes.length - EOCD_MIN - 0xffff);
  for (let at = bytes.length - EOCD_MIN; at >= lowest; at--) {
    if (data.getUint32(at, true) === EOCD_SIGNATURE && at + EOCD_MIN + data.getUint16(at + 20, true) === bytes.length) {
      return at;
    }
  }
  return fail('The file is not a ZIP archive (no end of central directory record).');
}

// The entries in central-directory order.
export function readCentralDirectory(bytes: Uint8Array): ZipEntryInfo[] {
  if (bytes.length < EOCD_MIN) fail('The file is too short to be a ZIP archive.');
  const data = view(bytes);
  const end = findEndRecord(bytes, data);
  const count = data.getUint16(end + 10, true);
  const size = data.getUint32(end + 12, true);
  const offset = data.getUint32(end + 16, true);
  if (count === 0xffff || size === 0xffffffff || offset === 0xffffffff) fail('ZIP64 archives are not supported.');
  if (offset + size > end) fail('The ZIP central directory lies outside the file.');
  if (count > MAX_ARCHIVE_ENTRIES) throw tooManyEntries(count);
  const entries: ZipEntryInfo[] = [];
  let declared = 0;
  let at = offset;
  for (let i = 0; i < count; i++) {
    if (at + 46 > end || data.getUint32(at, true) !== CENTRAL_SIGNATURE) fail('The ZIP central directory is damaged.');
    const flags = data.getUint16(at + 8, true);
    const nameLength = data.getUint16(at + 28, true);
    const extraLength = data.getUint16(at + 30, true);
    const commentLength = data.getUint16(at + 32, true);
    if (at + 46 + nameLength > end) fail('The ZIP central directory is damaged.');
    const rawName = bytes.subarray(at + 46, at + 46 + nameLength);
    if (flags & 1) fail('Encrypted ZIP entries are not supported.');
    entries.push({
      name: (flags & 0x800 ? utf8 : latin1).decode(rawName),
      method: data.getUint16(at + 10, true),
      crc: data.getUint32(at + 16, true),
      compressedSize: data.getUint32(at + 20, true),
      uncompressedSize: data.getUint32(at + 24, true),
      localHeaderOffset: data.getUint32(at + 42, true),
    });
    declared += entries.at(-1)!.uncompressedSize;
    at += 46 + nameLength + extraLength + commentLength;
  }
  if (declared > MAX_TOTAL_UNPACKED_BYTES) throw totalTooLarge();
  if (declared > Math.max(UNPACK_RATIO_FLOOR_BYTES, MAX_UNPACK_RATIO * bytes.length)) throw ratioTooHigh();
  return entries;
}

function compressedBytes(bytes: Uint8Array, entry: ZipEntryInfo): Uint8Array {
  const data = view(bytes);
  const at = entry.localHeaderOffset;
  if (at + 30 > bytes.length || data.getUint32(at, true) !== LOCAL_SIGNATURE) {
    fail(`The ZIP entry "${entry.name}" has no local header.`);
  }
  const start = at + 30 + data.getUint16(at + 26, true) + data.getUint16(at + 28, true);
  if (start + entry.compressedSize > bytes.length) fail(`The ZIP entry "${entry.name}" runs past the end of the file.`);
  return bytes.subarray(start, start + entry.compressedSize);
}

/** Sees each piece of an entry's bytes as it unpacks; what it throws ends the read. */
export type EntryInspector = (piece: Uint8Array) => void;

class InspectorRefused extends Error {
  constructor(readonly reason: unknown) {
    super('refused by the inspector');
  }
}

function inflateCapped(
  entry: ZipEntryInfo,
  input: Uint8Array,
  onSlice?: () => void,
  inspect?: EntryInspector,
): Uint8Array[] {
  const { name, uncompressedSize: cap } = entry;
  const pieces: Uint8Array[] = [];
  let total = 0;
  const take = (chunk: Uint8Array) => {
    if (chunk.length === 0) return;
    total += chunk.length;
    if (total > cap)
      throw new ZipFormatError(`The ZIP entry "${name}" unpacks to more than the ${cap} bytes its directory says.`);
    if (inspect) {
      try {
        inspect(chunk);
      } catch (error) {
        throw new InspectorRefused(error);
      }
    }
    pieces.push(chunk);
  };
  const inflater = new RawInflater();
  try {
    // Fed in slices so that a bomb stops at the cap rather than after inflating a whole slab;
    // an inspected entry in the smallest, which unpack to at most about 1 MiB each, so the
    // inspector refuses a text within a MiB of the byte it refuses (it costs a real entry
    // nothing to see).
    const slice = inspect === undefined ? inflateSlice(cap) : MIN_INFLATE_SLICE;
    for (let at = 0; at < input.length && !inflater.ended; at += slice) {
      take(inflater.push(input.subarray(at, Math.min(input.length, at + slice))));
      onSlice?.();
    }
    try {
      take(inflater.finish());
    } catch (error) {
      if (error instanceof InflateError) fail(`The ZIP entry "${name}" ends before its compressed data does.`);
      throw error;
    }
  } finally {
    inflater.dispose();
  }
  return pieces;
}

function joined(pieces: Uint8Array[], total: number): Uint8Array {
  if (pieces.length === 1 && pieces[0]!.length === total) return pieces[0]!;
  const out = new Uint8Array(total);
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

// The unpacked bytes of one entry, as a fresh buffer the caller may transfer.
// `onSlice` runs after each inflated slice, so a caller can show it is still alive during a
// long entry; `inspect` sees the bytes as they unpack and may refuse them (its error is thrown
// as it is, before the rest unpacks).
export function readEntry(
  bytes: Uint8Array,
  entry: ZipEntryInfo,
  cap: number = MAX_ENTRY_BYTES,
  onSlice?: () => void,
  inspect?: EntryInspector,
): Uint8Array {
  if (entry.uncompressedSize > cap) throw entryTooLarge(entry.name);
  const input = compressedBytes(bytes, entry);
  let pieces: Uint8Array[];
  if (entry.method === 0) {
    inspect?.(input);
    pieces = [input.slice()];
  } else if (entry.method === 8) {
    try {
      pieces = inflateCapped(entry, input, onSlice, inspect);
    } catch (error) {
      if (error instanceof InspectorRefused) throw error.reason;
      if (error instanceof ZipFormatError) throw error;
      fail(`The ZIP entry "${entry.name}" holds damaged deflate data (${(error as Error).message}).`);
    }
  } else fail(`The ZIP entry "${entry.name}" uses compression method ${entry.method}, which is not supported.`);
  const total = pieces.reduce((sum, piece) => sum + piece.length, 0);
  if (total !== entry.uncompressedSize) {
    fail(`The ZIP entry "${entry.name}" unpacks to ${total} bytes where its directory says ${entry.uncompressedSize}.`);
  }
  const out = joined(pieces, total);
  const crc = new Crc32();
  crc.update(out);
  if (crc.value() !== entry.crc) fail(`The ZIP entry "${entry.name}" fails its CRC check.`);
  return out.byteOffset === 0 && out.byteLength === out.buffer.byteLength ? out : out.slice();
}
