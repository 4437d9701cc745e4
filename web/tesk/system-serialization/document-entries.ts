// The two JSON entries of a .tesk archive (manifest.json and document.json), checked as a load
// checks them, and whether the archive holds entries only a full load reads. The unzip worker
// unpacks them (readArchiveDocument); the page thread only parses and checks the texts.
import type { ChartCapture, ChartFileV5 } from '../chart-model/api.ts';
import type { ManifestEntry, SerializedSection } from '../workers/api.ts';

export interface DocumentEntries {
  manifest: ManifestEntry[];
  sections: Map<string, SerializedSection>;
  warnings: string[];
  /** Whether the archive holds entries that only a full load reads (tiles, section files). */
  binaryEntries: boolean;
  /** The section the worker read into a chart capture, when asked and able; its entry in
   *  `sections` then holds null as its data. */
  capturedSection?: CapturedSection;
}

export interface CapturedSection {
  readonly name: string;
  readonly capture: ChartCapture;
}

/** A plain chart file as the unzip worker read it: a capture, or else the checked record for
 *  the page to read; and what the chart's reader warned of. */
export interface PlainChartDocument {
  readonly capture: ChartCapture | null;
  readonly record: ChartFileV5 | null;
  readonly warnings: readonly string[];
}
