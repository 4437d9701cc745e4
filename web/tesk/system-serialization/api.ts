// SERIALIZATION_MANAGER@1: the document's sections, collected by priority and written as one
// .tesk archive (manifest.json, document.json and any binary files), and read back from one.
import { serviceToken } from '../kernel/service-token.ts';
import { topic } from '../system-events/api.ts';

import type { JsonPart } from '../chart-model/api.ts';
import type { DocumentEntries, PlainChartDocument } from './document-entries.ts';
import type { SerializedSection } from '../workers/api.ts';

export type { SerializedSection } from '../workers/api.ts';

export interface SectionBinaryFile {
  readonly filename: string;
  readonly data: ArrayBuffer;
}

export interface SerializablePlugin {
  getPluginName(): string;
  getSerializationPriority(): number;
  serialize(): Promise<{ serializedData: SerializedSection; binaryFiles?: SectionBinaryFile[] }>;
  /** A large section without binary files may give its data as JSON text, written straight
   *  into document.json; the text must be what JSON.stringify makes of serialize's data. */
  serializeJson?(): Promise<SerializedSectionJson>;
  /** The same text as parts, some of which (a chart's rows) the save workers write: preferred
   *  over serializeJson when saving. A section may spread its work over tasks through
   *  `yieldNow`, as long as its parts are the section of one moment. */
  serializeJsonParts?(yieldNow?: () => Promise<void>): Promise<SerializedSectionJsonParts>;
  /** Brings the section's own copy of its data up to date ahead of a collect, over tasks
   *  through `yieldNow` and holding nothing (edits may land meanwhile), so that a collect made
   *  in one task right after has little left to copy. */
  prepareJsonParts?(yieldNow: () => Promise<void>): Promise<void>;
  deserialize(data: unknown): Promise<void>;
}

export interface SerializedSectionJsonParts {
  readonly pluginName: string;
  readonly version: string;
  readonly dataParts: JsonPart[];
}

export interface SerializedSectionJson {
  readonly pluginName: string;
  readonly version: string;
  readonly dataJson: string;
}

export interface CollectedDocument {
  manifestJson: string;
  /** document.json in parts: texts, and rows the save workers write from a chart's codes. */
  documentParts: readonly JsonPart[];
  /** document.json as one text, written on the calling thread when first read. */
  readonly documentJson: string;
  binaryFiles: Array<{ filename: string; data: ArrayBuffer }>;
}

export interface WriteOptions {
  /** A write nobody waits on (the recovery archive): at each yield the page's queued tasks go
   *  first, so its slices never join into one block ahead of them. The document is already
   *  collected, so this holds nothing up but the write itself. */
  readonly background?: boolean;
}

export interface CollectOptions {
  /** No section spreads its work over tasks: for a caller that holds the document while it
   *  collects, so that no key or press of the knitter's lands while it is held. */
  readonly inOneTask?: boolean;
}

export interface SerializationManager {
  registerSerializablePlugin(provider: SerializablePlugin): void;
  getSerializablePlugins(): SerializablePlugin[];
  /** Lets each section copy its data ahead of a collect in one task (prepareJsonParts). */
  prepareDocument(): Promise<void>;
  collectDocument(options?: CollectOptions): Promise<CollectedDocument>;
  writeDocument(collected: CollectedDocument, options?: WriteOptions): Promise<Blob>;
  /** The archive's bytes, for a store that keeps them (no Blob is made on the way). */
  writeDocumentBytes(collected: CollectedDocument, options?: WriteOptions): Promise<ArrayBuffer>;
  deserializeDocument(file: File): Promise<void>;
  /** Loads the checked sections of an archive already read (readDocumentEntries) as
   *  deserializeDocument would, without unpacking it again; only for archives that hold no
   *  binary entries. */
  deserializeSections(sections: ReadonlyMap<string, SerializedSection>, restorers?: SectionRestorers): Promise<void>;
  /** The checked sections of a .tesk file's document.json, read as a load reads them but handed
   *  to no provider; null when the archive holds no document. */
  readDocumentSections(file: Blob): Promise<ReadonlyMap<string, SerializedSection> | null>;
  /** The first check of an open: the archive's directory and its two JSON entries, unpacked in
   *  the unzip worker and checked; null when the archive lacks manifest.json or document.json.
   *  A section no provider registered comes with null as its data (nothing would read it).
   *  A damaged or oversized archive rejects with the worker's sentence. With captureSection, the
   *  worker reads that chart section into a capture where it can (DocumentEntries.capturedSection). */
  readDocumentEntries(file: Blob, captureSection?: string): Promise<DocumentEntries | null>;
  /** Starts the worker that reads documents ahead of a read about to come (the recovery at
   *  start), so that its start overlaps what comes before the read. */
  prestartReader(): void;
  /** A plain chart file (the JSON of earlier versions) read in the unzip worker with the same
   *  bounds as a document's sections: never parsed on the page. Rejects with the chart reader's
   *  error (a ChartFileError) or the bound's sentence. */
  readPlainChart(file: Blob): Promise<PlainChartDocument>;
}

/** Sections put back by their own means (a captured chart) in place of their provider's
 *  deserialize, at that provider's turn. */
export type SectionRestorers = ReadonlyMap<string, () => void | Promise<void>>;

export const SERIALIZATION_MANAGER = serviceToken<SerializationManager>('SERIALIZATION_MANAGER@1');

export const DOCUMENT_DESERIALIZED = topic<Record<string, never>>('document-deserialized');
export const DOCUMENT_READY = topic<Record<string, never>>('document-ready');

export type { DocumentEntries, PlainChartDocument } from './document-entries.ts';
