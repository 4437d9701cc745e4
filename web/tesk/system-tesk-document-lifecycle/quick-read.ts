// The quick reader, the first step of every load: a plain chart file (JSON, any version), which
// the unzip worker reads with the bounds of a document's chart, or a .tesk archive whose
// directory and two JSON entries the unzip worker reads through the capped archive reader, and whose chart and simulation sections are checked before anything is
// replaced. An archive's bytes never unpack on the page thread, and the worker reads the chart
// section into a capture where it can (its checks then ran there, and `capture` is set).
import {
  CHART_SECTION_NAME,
  checkChartFile,
  isPlainChartFile,
  type ChartCapture,
  type ChartFileV5,
} from '../chart-model/api.ts';
import { SIM_SECTION_NAME, readSimSection } from '../store-tesk-sim/api.ts';
import type { DocumentEntries, PlainChartDocument, SerializedSection } from '../system-serialization/api.ts';
import { openSizeRefusal } from './size-refusal.ts';

export type QuickReadResult =
  /** A plain chart file: the capture the worker read it into, or else its checked record. */
  | { kind: 'legacy'; chart: ChartFileV5 | null; capture: ChartCapture | null }
  | {
      kind: 'archive';
      /** The checked chart record, or the capture the worker read it into. */
      chart: ChartFileV5 | null;
      capture: ChartCapture | null;
      sections: Map<string, SerializedSection>;
      binaryEntries: boolean;
    };

export const MISSING_ENTRIES_TEXT = 'Invalid Tesk archive: missing manifest.json or document.json';
export const NO_CHART_TEXT = 'This archive does not contain a Tesk chart';

export interface QuickReadOptions {
  /** Reads an archive's checked JSON entries (the serialization manager's worker read), the
   *  named chart section as a capture where the worker can. */
  readEntries(file: Blob, captureSection?: string): Promise<DocumentEntries | null>;
  /** Reads a plain chart file in the worker (the serialization manager's readPlainChart). */
  readPlainChart(file: Blob): Promise<PlainChartDocument>;
  warn?: (message: string) => void;
}

/** An archive is told by its first two bytes; a file larger than any of its kind is refused
 *  with nothing more read. */
export async function quickRead(file: Blob, options: QuickReadOptions): Promise<QuickReadResult> {
  const warn = options.warn ?? (() => undefined);
  const head = new Uint8Array(await file.slice(0, 2).arrayBuffer());
  const refusal = openSizeRefusal(file.size, head);
  if (refusal !== null) throw refusal;
  if (isPlainChartFile(head)) {
    const read = await options.readPlainChart(file);
    for (const warning of read.warnings) warn(warning);
    return { kind: 'legacy', chart: read.record, capture: read.capture };
  }
  const entries = await options.readEntries(file, CHART_SECTION_NAME);
  if (entries === null) throw new Error(MISSING_ENTRIES_TEXT);
  for (const warning of entries.warnings) warn(warning);
  const chartSection = entries.sections.get(CHART_SECTION_NAME);
  if (chartSection === undefined) throw new Error(NO_CHART_TEXT);
  const captured = entries.capturedSection?.name === CHART_SECTION_NAME ? entries.capturedSection.capture : null;
  let chart: ChartFileV5 | null = null;
  if (captured === null) {
    const checked = checkChartFile(chartSection.data, { warn });
    if (!checked.ok) throw checked.error;
    chart = checked.value;
  }
  const simSection = entries.sections.get(SIM_SECTION_NAME);
  if (simSection !== undefined) readSimSection(simSection.data, warn);
  return {
    kind: 'archive',
    chart,
    capture: captured,
    sections: entries.sections,
    binaryEntries: entries.binaryEntries,
  };
}
