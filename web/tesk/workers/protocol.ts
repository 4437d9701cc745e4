// The messages between the page and its three archive workers. Byte buffers are transferred.
// Each worker announces itself with BOOT once its script has loaded.
import type { ChartCapture, ChartFileErrorKind, ChartFileV5, JsonPart } from '../chart-model/api.ts';
import type { FileRefusal } from './refusals.ts';

export type EntryKind = 'json' | 'tile';

/** A part of a JSON entry sent to a worker: JSON text, or that text already as UTF-8. */
export type PiecePart = JsonPart | Uint8Array;

export type SaveRequest =
  // output: the archive as one transferred buffer (CHUNK, the default) or as a Blob (an archive
  // of at most PAGE_BLOB_BYTES comes as its buffer all the same: the page makes that Blob).
  | { type: 'INIT'; tileLevel?: number; output?: 'bytes' | 'blob' }
  | { type: 'ADD'; name: string; buffer: ArrayBuffer; kind: EntryKind }
  // `rows`: PARTS with a chart's rows follow, whose CRCs their writer sums (a repeated row at
  // next to no cost), so the entry's text chunks are summed here too and the deflate sums none.
  | { type: 'OPEN'; name: string; kind: EntryKind; rows?: boolean }
  // Bytes of the open entry (a JSON entry's text as UTF-8).
  | { type: 'CHUNK'; buffer: ArrayBuffer }
  // JSON parts of an open entry, written as UTF-8 here; CONSUMED answers `weight`.
  | { type: 'PARTS'; parts: JsonPart[]; weight: number }
  // An entry whose data arrives deflated in pieces (DEFLATED, in order), then CLOSE.
  | { type: 'OPEN_DEFLATED'; name: string }
  | { type: 'DEFLATED'; buffer: ArrayBuffer; crc: number; size: number }
  | { type: 'CLOSE' }
  | { type: 'END' }
  // A piece of an entry to deflate apart (any save worker between archives): answers PIECE.
  | { type: 'PIECE'; parts: PiecePart[]; last: boolean };

export type SaveReply =
  | { type: 'BOOT' }
  | { type: 'READY' }
  // The finished archive, just before FINAL.
  | { type: 'CHUNK'; chunk: Uint8Array }
  | { type: 'ARCHIVE_BLOB'; blob: Blob }
  | { type: 'CONSUMED'; bytes: number }
  | { type: 'PROGRESS'; filesAdded: number }
  | { type: 'FINALIZING' }
  | { type: 'FINAL' }
  | { type: 'PIECE'; buffer: ArrayBuffer; crc: number; size: number }
  | { type: 'ERROR'; message: string };

export type UnzipRequest =
  // documentOnly: deliver manifest.json and document.json, then DONE; no binary entry unpacks.
  // captureSection: that section of document.json comes as a chart capture (CHART) when it can.
  // plainChart: the bytes are a plain chart file, not an archive; answered by PLAIN_CHART.
  // readSections: the sections the page reads; any other comes with null as its data.
  | {
      type: 'OPEN';
      maxInFlight: number;
      documentOnly?: boolean;
      captureSection?: string;
      plainChart?: boolean;
      readSections?: string[];
    }
  | { type: 'CHUNK'; buffer: ArrayBuffer; offset: number; length: number }
  | { type: 'END' }
  | { type: 'ACK' };

export type JsonEntryName = 'manifest.json' | 'document.json';

export type UnzipReply =
  | { type: 'BOOT' }
  | { type: 'READY' }
  | { type: 'INPUT_CONSUMED'; bytes: number }
  // After the directory's checks: whether the archive holds tiles or plug-in files.
  | { type: 'DIRECTORY'; binaryEntries: boolean }
  | { type: 'JSON'; name: JsonEntryName; json: string }
  // The captured section's chart, sent before document.json, whose text then holds null as its data.
  | { type: 'CHART'; name: string; capture: ChartCapture }
  | { type: 'TILE'; name: string; buffer: ArrayBuffer }
  | { type: 'FILE'; name: string; buffer: ArrayBuffer }
  | { type: 'PROGRESS'; filesProcessed: number; totalFiles: number }
  // A plain chart file read: its capture, or its checked record when the page must read it;
  // then DONE.
  | { type: 'PLAIN_CHART'; capture: ChartCapture | null; record: ChartFileV5 | null; warnings: string[] }
  | { type: 'DONE' }
  // chartError: the chart reader's kind of a plain chart file's refusal; refusal: why a file was
  // refused for its size or what it would become.
  | { type: 'ERROR'; message: string; chartError?: ChartFileErrorKind; refusal?: FileRefusal };

export type GzipRequest = { type: 'COMPRESS'; requestId: number; raw: ArrayBuffer };

export type GzipReply =
  | { type: 'BOOT' }
  | { type: 'COMPRESSED'; requestId: number; compressed: ArrayBuffer }
  | { type: 'ERROR'; requestId: number; error: string; stack?: string };

// How a worker's core answers: the message and the buffers to transfer with it.
export type Post<Reply> = (message: Reply, transfer?: Transferable[]) => void;

export function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
